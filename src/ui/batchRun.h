#pragma once

// The window's batch run: the checked rows convert in the engines of a pool,
// the window's own server the first of them, and the rows are walked in
// order as their results come. What the run shows goes through a BatchView,
// so that the run needs no window.

#include "automation.h"
#include "reportCsv.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EnginePool;
class QObject;

struct BatchRequest
{
    std::string sourceFolder; // ends in "/"
    // Every row's file name, and whether its row is checked.
    std::vector<std::string> names;
    std::vector<bool> checked;
    std::string outputFolder; // ends in "/"
    std::int32_t formatCode = 0;
    std::string extension; // the targets', with its dot
    int engines = 1;
    // The window's server: the first engine, lent to the run, never quit by it.
    automation::Variant word;
    // Every row's source size, for the report; none gives 0.
    std::vector<std::int64_t> sizes;
};

// What a run shows, told on the run's thread.
class BatchView
{
public:
    virtual ~BatchView() = default;
    // The walk reached an unchecked row.
    virtual void showPassedRow(std::size_t row) = 0;
    // A checked row's result: the target's size text ("-" for none), "OK" or
    // "Error", and why it failed (empty when it did not).
    virtual void showRowResult(std::size_t row, const std::string &size, const std::string &status,
                               const std::string &reason) = 0;
    // The status texts of the document the status line follows next, to lay out ahead.
    virtual void prepareStatus(const std::string &source, const std::string &target) = 0;
    // The step the followed document has begun.
    virtual void showStatusSoon(const std::string &text) = 0;
};

class BatchRun
{
public:
    BatchRun();
    // Ends the engines beside the lent one.
    ~BatchRun();
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    struct Outcome
    {
        // A stop came: the rows the walk had not reached were left as they were.
        bool stopped = false;
        // The closing message's details: one line per failed row, "name:
        // reason", then, the first time the engines answer that they cannot
        // be confined to the run's folders, that notice.
        std::string failures;
        std::size_t converted = 0;
        std::size_t failed = 0;
    };

    // Converts the checked rows of request and tells view each row's end, in
    // row order; every engine reads only the source folder and writes only
    // the output folder (besides its own files); while it waits, the automation wait pump runs. The status
    // line follows the first document whose row is not shown yet. The
    // engines stay for the next run with as many. Throws NoEngineError when
    // no engine starts.
    Outcome run(const BatchRequest &request, BatchView &view);

    // During a run: no further document starts; the ones in hand finish and
    // are shown. The next run starts its engines anew.
    void stop();

    // Ends the engines beside the lent one now.
    void endEngines();

    // The last run's report: a row for each document it finished, in row order.
    const std::vector<ReportRow> &report() const { return m_report; }

private:
    EnginePool &poolFor(const BatchRequest &request);
    // A step of the run numbered serial began for its document index.
    void noteStatus(unsigned serial, std::size_t index, const std::string &text);

    // Where the engines' steps are handed over to the run's thread.
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<EnginePool> m_pool;
    int m_poolEngines = 0;
    const automation::Dispatch *m_poolServer = nullptr;
    // The notice that the engines cannot be confined goes out once.
    bool m_noticeShown = false;

    // Runs are numbered: a step of an earlier one that comes late is dropped.
    std::atomic<unsigned> m_serial{0};
    BatchView *m_view = nullptr;
    bool m_stopped = false;
    // The last step each document of the run reported, and the document the
    // status line follows: the first whose row is not shown yet.
    std::vector<std::string> m_jobStatus;
    std::vector<ReportRow> m_report;
    std::size_t m_currentJob = 0;
};
