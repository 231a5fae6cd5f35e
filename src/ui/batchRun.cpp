#include "batchRun.h"

#include "EnginePool.h"
#include "core.h"
#include "outputNames.h"
#include "scopeGuard.h"

#include <QObject>

#include <algorithm>

namespace {

const char *const unknownFailureText = "Unknown error";

// The folders a run's engines are confined to: its sources are read, its
// targets written.
JobFolders jobFoldersOf(const BatchRequest &request)
{
    const auto folder = [](std::string path) {
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    };
    return {{folder(request.sourceFolder)}, {folder(request.outputFolder)}};
}

} // namespace

BatchRun::BatchRun() : m_receiver(std::make_unique<QObject>()) {}

BatchRun::~BatchRun() = default;

void BatchRun::endEngines()
{
    m_pool.reset();
}

void BatchRun::stop()
{
    if (!m_view)
        return;
    m_stopped = true;
    if (m_pool)
        m_pool->stop();
}

EnginePool &BatchRun::poolFor(const BatchRequest &request)
{
    const automation::DispatchPtr server = request.word.toObject();
    // A pool stopped by a close converts no more.
    if (m_pool && !m_pool->isStopped() && m_poolEngines == request.engines && m_poolServer == server.get())
        return *m_pool;
    m_pool.reset();
    EnginePoolOptions options;
    options.engines = request.engines;
    options.lentServer = server;
    options.createServer = [] { return automation::createOleObject("Word.Application").toObject(); };
    // Engines report on their own threads; the run shows on its own.
    options.onStatus = [this](std::size_t index, const std::string &text) {
        const unsigned serial = m_serial.load();
        QMetaObject::invokeMethod(
            m_receiver.get(), [this, serial, index, text] { noteStatus(serial, index, text); },
            Qt::QueuedConnection);
    };
    m_pool = std::make_unique<EnginePool>(std::move(options));
    m_poolEngines = request.engines;
    m_poolServer = server.get();
    return *m_pool;
}

BatchRun::Outcome BatchRun::run(const BatchRequest &request, BatchView &view)
{
    std::vector<ConversionJob> jobs;
    std::vector<std::size_t> rowOfJob;
    for (std::size_t i = 0; i < request.names.size(); ++i) {
        if (!request.checked[i])
            continue;
        jobs.push_back({request.sourceFolder + request.names[i],
                        request.outputFolder + targetName(request.names[i], request.extension), request.formatCode});
        rowOfJob.push_back(i);
    }
    EnginePool &pool = poolFor(request);
    pool.setJobFolders(jobFoldersOf(request));
    ++m_serial;
    m_view = &view;
    m_stopped = false;
    m_jobStatus.assign(jobs.size(), {});
    m_currentJob = 0;
    const auto endRun = onScopeExit([this] {
        m_view = nullptr;
        m_jobStatus.clear();
    });

    Outcome outcome;
    m_report.clear();
    // Rows are walked in order: a row waits for its own result, and the
    // unchecked rows before it pass as it is reached.
    std::size_t nextRow = 0;
    const auto prepareStatusOf = [&](std::size_t index) {
        if (index < jobs.size())
            view.prepareStatus(jobs[index].source, jobs[index].target);
    };
    prepareStatusOf(0);
    const auto passRowsBefore = [&](std::size_t row) {
        for (; nextRow < row; ++nextRow)
            view.showPassedRow(nextRow);
    };
    pool.run(jobs, [&](std::size_t index, const ConversionResult &result) {
        const std::size_t row = rowOfJob[index];
        // From here on the status line follows the next document; steps
        // that come while this row is shown belong to it.
        m_currentJob = index + 1;
        passRowsBefore(row);
        const bool converted = result.status == ConversionStatus::Converted;
        m_report.push_back({jobs[index].source, jobs[index].target, row < request.sizes.size() ? request.sizes[row] : 0,
                            converted ? result.targetBytes : -1, converted ? "OK" : "Error",
                            converted ? std::string() : result.reason, result.seconds, std::string()});
        ++(converted ? outcome.converted : outcome.failed);
        if (converted) {
            view.showRowResult(row, sizeText(result.targetBytes), "OK", {});
        } else {
            const std::string reason = result.reason.empty() ? unknownFailureText : result.reason;
            std::string line = reason;
            std::replace(line.begin(), line.end(), '\n', ' ');
            outcome.failures += (outcome.failures.empty() ? "" : "\n") + request.names[row] + ": " + line;
            view.showRowResult(row, "-", "Error", reason);
        }
        nextRow = row + 1;
        prepareStatusOf(m_currentJob);
        if (m_currentJob < m_jobStatus.size() && !m_jobStatus[m_currentJob].empty())
            view.showStatusSoon(m_jobStatus[m_currentJob]);
    });
    if (const std::string notice = pool.confinementNotice(); !notice.empty() && !m_noticeShown) {
        outcome.failures += (outcome.failures.empty() ? "" : "\n") + notice;
        m_noticeShown = true;
    }
    outcome.stopped = m_stopped;
    // A stop during the run leaves the rows not reached as they are.
    if (!m_stopped)
        passRowsBefore(request.names.size());
    return outcome;
}

void BatchRun::noteStatus(unsigned serial, std::size_t index, const std::string &text)
{
    // Steps of a run that has ended come too late.
    if (!m_view || serial != m_serial.load() || index >= m_jobStatus.size())
        return;
    m_jobStatus[index] = text;
    if (index == m_currentJob)
        m_view->showStatusSoon(text);
}
