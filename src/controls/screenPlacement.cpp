/*
 * Moves a window about to show so its whole frame lies in its screen's available area.
 * keepOnScreen measures the frame, assuming one when none exists yet, picks a screen and lets
 * placeInside clamp the top left.
 */
#include "screenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Before its first showing a window has no frame yet: room for a title bar and borders.
const QMargins assumedFrame(4, 30, 4, 4);

} // namespace

QPoint placeInside(const QRect &client, const QMargins &frame, const QRect &available)
{
    const QRect outer = client.marginsAdded(frame);
    // The min uses right()+1 because QRect's right is the last pixel. With available 0..1919, a
    // 300-wide frame at x 1800 gives max(0, min(1800, 1620)) = 1620. A frame wider than the area
    // stays at available.left().
    const int left = std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width()));
    const int top = std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height()));
    return QPoint(left, top);
}

void keepOnScreen(QWidget *window)
{
    const QRect frameRect = window->frameGeometry();
    const QRect client = window->geometry();
    QMargins frame(client.left() - frameRect.left(), client.top() - frameRect.top(),
                   frameRect.right() - client.right(), frameRect.bottom() - client.bottom());
    if (frame.isNull())
        frame = assumedFrame;
    QScreen *screen = QGuiApplication::screenAt(window->pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame's top left.
    const QPoint place = placeInside(QRect(window->pos() + QPoint(frame.left(), frame.top()), client.size()), frame,
                                     screen->availableGeometry());
    if (place != window->pos())
        window->move(place);
}
