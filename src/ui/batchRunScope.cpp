#include "batchRunScope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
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
bool stopAfterRun = false;
// What the run does at once when a stop or close comes: the window shows it was heard.
std::function<void()> stopHandler;
// A close that came while the window waited on an engine outside a run.
QPointer<QWidget> closeAfterWait;

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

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
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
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
// Convert click held back would start a second run once the first ends. Esc
// and a click on the stop button are the exceptions: they stop the run.
class InputSwallower : public QObject
{
public:
    explicit InputSwallower(QWidget *stopButton) : m_stopButton(stopButton) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()) || belongsToModalBox(watched))
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            requestStop();
        else if (event->type() == QEvent::MouseButtonRelease && hitsStopButton(static_cast<QMouseEvent *>(event)))
            requestStop();
        return true;
    }

private:
    // The window's own window gets the press before any widget: the button is found by where it was.
    bool hitsStopButton(const QMouseEvent *event) const
    {
        if (!m_stopButton || !m_stopButton->isVisible() || event->button() != Qt::LeftButton)
            return false;
        const QPoint at = m_stopButton->mapFromGlobal(event->globalPosition().toPoint());
        return m_stopButton->rect().contains(at);
    }

    QPointer<QWidget> m_stopButton;
};

// The run shows at once that a stop or close was heard, once.
void stopHeard()
{
    if (const std::function<void()> handler = std::exchange(stopHandler, {}))
        handler();
}

} // namespace

BatchRunScope::BatchRunScope(QWidget *window, QWidget *stopButton, std::function<void()> onStop)
    : m_window(window)
    , m_swallower(std::make_unique<InputSwallower>(stopButton))
{
    runInProgress = true;
    closeAfterRun = false;
    stopAfterRun = false;
    stopHandler = std::move(onStop);
    QCoreApplication::instance()->installEventFilter(m_swallower.get());
}

BatchRunScope::~BatchRunScope()
{
    // Input that came since the last pump is dropped as well.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(m_swallower.get());
    runInProgress = false;
    stopAfterRun = false;
    stopHandler = {};
    if (std::exchange(closeAfterRun, false))
        m_window->close();
}

RunControls::RunControls(QAbstractButton *stopButton, std::vector<QWidget *> controls)
    : m_stopButton(stopButton)
    , m_stopButtonText(stopButton->text())
{
    for (QWidget *control : controls)
        m_controls.emplace_back(control, control->isEnabled());
    m_controls.emplace_back(stopButton, stopButton->isEnabled());
    stopButton->setText(QStringLiteral("Stop"));
    stopButton->setEnabled(true);
}

RunControls::~RunControls()
{
    m_stopButton->setText(m_stopButtonText);
    for (const auto &[control, enabled] : m_controls)
        control->setEnabled(enabled);
}

void RunControls::disable()
{
    for (const auto &[control, enabled] : m_controls)
        control->setEnabled(false);
}

bool runMustStop()
{
    return runInProgress && (closeAfterRun || stopAfterRun);
}

bool runEndsWithClose()
{
    return runInProgress && closeAfterRun;
}

bool requestStop()
{
    if (!runInProgress)
        return false;
    stopAfterRun = true;
    stopHeard();
    return true;
}

CloseTiming closeTiming(QWidget *window)
{
    if (runInProgress) {
        closeAfterRun = true;
        stopHeard();
        return CloseTiming::AfterRun;
    }
    if (waitingForEngine) {
        closeAfterWait = window;
        return CloseTiming::AfterWait;
    }
    return CloseTiming::Now;
}

void repaintWhileWaiting()
{
    // Only the window's thread paints; another thread's wait must not make a close look deferred.
    if (waitingForEngine || !onGuiThread())
        return;
    struct Waiting
    {
        Waiting() { waitingForEngine = true; }
        // A handler that throws must not leave every later close deferred.
        ~Waiting() { waitingForEngine = false; }
    } waiting;
    // During a run the input goes through, to be dropped by the run's filter:
    // held back, it would act once the run ends.
    QCoreApplication::processEvents(runInProgress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    lastPump = std::chrono::steady_clock::now();
    waitingForEngine = false;
    // A close that came meanwhile is carried out once the engine's call is back.
    if (QPointer<QWidget> window = std::exchange(closeAfterWait, nullptr))
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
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
