#pragma once

// The tool tip a user would read when resting the pointer at a spot of a
// widget: its plain text, or "" when none shows.

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <string>

inline std::string shownToolTip(QWidget *widget, const QPoint &at)
{
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    // Shown as rich text: what the user reads.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    const std::string text = QToolTip::isVisible() ? shown.toPlainText().toStdString() : "";
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return "(the tool tip stayed up)";
    return text;
}
