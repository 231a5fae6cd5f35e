#pragma once

// The input guard of a batch run. A run holds the program: while it lasts the
// user's input is dropped instead of kept for later (a Convert click held
// back would start a second run once the first ends), and a close of the
// main window ends the run after the current document, then closes it. Esc,
// or a click on the run's stop button, ends the run the same way and keeps
// the window.

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QObject;
class QWidget;

class BatchRunScope
{
public:
    // window is the one a close during the run was meant for; stopButton,
    // when given, takes its clicks during the run, and onStop runs once when
    // a stop or a close is asked for.
    explicit BatchRunScope(QWidget *window, QWidget *stopButton = nullptr, std::function<void()> onStop = {});
    ~BatchRunScope();
    BatchRunScope(const BatchRunScope &) = delete;
    BatchRunScope &operator=(const BatchRunScope &) = delete;

private:
    QWidget *m_window;
    std::unique_ptr<QObject> m_swallower;
};

// The window's controls for the length of a run: the stop button reads
// "Stop", and once a stop or close is heard every control looks disabled.
// The end of the run gives each back its text and state.
class RunControls
{
public:
    RunControls(QAbstractButton *stopButton, std::vector<QWidget *> controls);
    ~RunControls();
    RunControls(const RunControls &) = delete;
    RunControls &operator=(const RunControls &) = delete;
    void disable();

private:
    QAbstractButton *m_stopButton;
    QString m_stopButtonText;
    std::vector<std::pair<QWidget *, bool>> m_controls;
};

// What a close of the main window does when it comes.
enum class CloseTiming {
    Now,
    // During a run: the run stops after the documents in hand and the window
    // closes when it ends.
    AfterRun,
    // While the wait pump runs, Word is busy with a call: the close is
    // carried out as soon as the wait ends.
    AfterWait,
};
// Answers a close of window and remembers a deferred one.
CloseTiming closeTiming(QWidget *window);

// Asks the run in progress to stop after the documents in hand, the window
// staying; false outside a run.
bool requestStop();

// Whether a close or a stop came during the run: the run walks no further row.
bool runMustStop();
// Whether the run's stop came with a close: the window closes when it ends.
bool runEndsWithClose();

// The automation wait pump: repaints the windows while the engine works,
// without handling input (during a run the input reaches the run's filter).
void repaintWhileWaiting();

// Paints now what the window's widgets have asked to have painted, and
// nothing else: no input, no timers.
void paintPendingNow(QWidget *window);

// The wait pump, when it has not run for a while: a walk through rows that
// call no engine keeps the window answering without pumping at every row.
void pumpWhenDue();
