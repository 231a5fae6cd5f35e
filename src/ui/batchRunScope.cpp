#include "batchRunScope.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <utility>

namespace {

bool waitingForEngine = false;
// The window answers within this time even while no engine call lasts long enough to pump.
constexpr std::chrono::milliseconds PumpInterval{20};
std::chrono::steady_clock::time_point lastPump;
// A batch run holds the program; a close that came meanwhile stops it and waits for its end.
bool runInProgress = false;
bool closeAfterRun = false;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// A box the run shows itself (the closing message) is the one window that
// still takes input.
bool belongsToModalBox(QObject *receiver)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (const auto *widget = qobject_cast<QWidget *>(receiver))
        return widget->window() == modal;
    if (const auto *window = qobject_cast<QWindow *>(receiver))
        return window == modal->windowHandle();
    return false;
}

// Drops the user's input during a run instead of keeping it for later: a
// Convert click held back would start a second run once the first ends.
class InputSwallower : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return isUserInput(event->type()) && !belongsToModalBox(watched);
    }
};

} // namespace

BatchRunScope::BatchRunScope(QWidget *window)
    : m_window(window)
    , m_swallower(std::make_unique<InputSwallower>())
{
    runInProgress = true;
    closeAfterRun = false;
    QCoreApplication::instance()->installEventFilter(m_swallower.get());
}

BatchRunScope::~BatchRunScope()
{
    // Input that came since the last pump is dropped as well.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(m_swallower.get());
    runInProgress = false;
    if (std::exchange(closeAfterRun, false))
        m_window->close();
}

bool runMustStop()
{
    return runInProgress && closeAfterRun;
}

bool closeMustWait()
{
    if (runInProgress) {
        closeAfterRun = true;
        return true;
    }
    return waitingForEngine;
}

void repaintWhileWaiting()
{
    if (waitingForEngine)
        return;
    waitingForEngine = true;
    // During a run the input goes through, to be dropped by the run's filter:
    // held back, it would act once the run ends.
    QCoreApplication::processEvents(runInProgress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    lastPump = std::chrono::steady_clock::now();
    waitingForEngine = false;
}

void paintPendingNow(QWidget *window)
{
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

void pumpWhenDue()
{
    if (std::chrono::steady_clock::now() - lastPump >= PumpInterval)
        repaintWhileWaiting();
}
