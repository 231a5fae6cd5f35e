#pragma once

// Windows open inside the screen: at a large scale factor the designed
// positions lie partly off it.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// The top left of a window whose frame (its client area grown by frame) has its top left at wanted: wanted
// when the whole frame fits in available, else moved the least so that it does, its top left first.
QPoint placeInside(const QRect &client, const QMargins &frame, const QRect &available);

// Moves the top-level window, about to show, into the available area of the screen at its position.
void keepOnScreen(QWidget *window);
