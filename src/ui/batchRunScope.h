#pragma once

// The input guard of a batch run. A run holds the program: while it lasts the
// user's input is dropped instead of kept for later (a Convert click held
// back would start a second run once the first ends), and a close of the
// main window ends the run after the current document, then closes it.

#include <memory>

class QObject;
class QWidget;

class BatchRunScope
{
public:
    // window is the one a close during the run was meant for.
    explicit BatchRunScope(QWidget *window);
    ~BatchRunScope();
    BatchRunScope(const BatchRunScope &) = delete;
    BatchRunScope &operator=(const BatchRunScope &) = delete;

private:
    QWidget *m_window;
    std::unique_ptr<QObject> m_swallower;
};

// Whether a close of the main window must not happen now. During a run it is
// kept, the run stops after the current document and the window closes when
// the run ends; while the wait pump runs, Word is busy with a call and the
// close is refused.
bool closeMustWait();

// Whether a close came during the run: the run walks no further row.
bool runMustStop();

// The automation wait pump: repaints the windows while the engine works,
// without handling input (during a run the input reaches the run's filter).
void repaintWhileWaiting();

// Paints now what the window's widgets have asked to have painted, and
// nothing else: no input, no timers.
void paintPendingNow(QWidget *window);

// The wait pump, when it has not run for a while: a walk through rows that
// call no engine keeps the window answering without pumping at every row.
void pumpWhenDue();
