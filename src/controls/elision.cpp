#include "elision.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QtMath>

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(text, parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setTextNow(const QString &text)
{
    setTextWithoutLayout(text);
    repaint();
}

void ElidedLabel::setTextSoon(const QString &text)
{
    setTextWithoutLayout(text);
    update();
}

void ElidedLabel::setTextWithoutLayout(const QString &text)
{
    // updateGeometry() does nothing for a hidden widget: hidden for the moment of the change, the label does not
    // make its parent lay out the row, and every row above it, anew.
    const bool visible = !isHidden();
    if (visible)
        setAttribute(Qt::WA_WState_Hidden, true);
    setText(text);
    if (visible)
        setAttribute(Qt::WA_WState_Hidden, false);
}

QString ElidedLabel::shownText() const
{
    layOut();
    return m_shownText;
}

void ElidedLabel::layOut() const
{
    const int width = contentsRect().width();
    if (width == m_measuredWidth && alignment() == m_measuredAlignment && text() == m_measuredText)
        return;
    m_measuredText = text();
    m_measuredWidth = width;
    m_measuredAlignment = alignment();
    m_shownText = m_measuredText;
    // As QPainter::drawText lays out an unwrapped text: a line feed starts a line, spaces at the end count, and
    // left to right (a painter does not take its widget's direction).
    QTextOption option(QStyle::visualAlignment(Qt::LeftToRight, alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    m_layout.setFont(QFont(font(), this));
    m_layout.setTextOption(option);
    // Kept shaped for the paints that follow.
    m_layout.setCacheEnabled(true);
    const qreal leading = fontMetrics().leading();
    for (;;) {
        m_layout.setText(QString(m_shownText).replace(QLatin1Char('\n'), QChar::LineSeparator));
        m_layout.beginLayout();
        qreal height = -leading;
        qreal widest = 0;
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            height = qCeil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.height();
            widest = qMax(widest, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_layoutWidth = widest;
        m_layoutHeight = qMax<qreal>(height, 0);
        // Most texts fit: they are shaped once, to measure and to draw.
        if (widest <= width || m_shownText != m_measuredText)
            return;
        m_shownText = fontMetrics().elidedText(m_measuredText, m_mode, width);
        if (m_shownText == m_measuredText)
            return;
    }
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().averageCharWidth() * 10 + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

bool ElidedLabel::isElided() const
{
    return shownText() != text();
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_measuredWidth = -1;
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // An opaque label fills its own background: Qt would open a painter for that alone.
    if (autoFillBackground()) {
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    layOut();
    const QRect room = contentsRect();
    int top = room.top();
    if (alignment() & Qt::AlignBottom)
        top += int(room.height() - m_layoutHeight);
    else if (alignment() & Qt::AlignVCenter)
        top += int((room.height() - m_layoutHeight) / 2);
    if (m_layoutWidth > room.width() || m_layoutHeight > room.height())
        painter.setClipRect(room, Qt::IntersectClip);
    m_layout.draw(&painter, QPointF(room.left(), top));
}

bool isElided(const QAbstractItemView &view, const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
    // A list's entry is as wide as its text; the viewport is what cuts it.
    return needed > view.visualRect(index).intersected(view.viewport()->rect()).width();
}

namespace {

class EntryToolTips : public QObject
{
public:
    EntryToolTips(QAbstractItemView *view, std::function<QString(const QModelIndex &)> note)
        : QObject(view)
        , m_view(view)
        , m_note(std::move(note))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        QStringList parts;
        if (isElided(*m_view, index))
            parts.append(index.data(Qt::DisplayRole).toString().trimmed());
        if (index.isValid() && m_note) {
            const QString note = m_note(index);
            if (!note.isEmpty())
                parts.append(note);
        }
        if (parts.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // As rich text, which the tool tip wraps: a long reason would run off the screen in one line.
        for (QString &part : parts)
            part = part.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        QToolTip::showText(help->globalPos(), QStringLiteral("<qt>") + parts.join(QStringLiteral("<br>")),
                           m_view->viewport(), m_view->visualRect(index));
        return true;
    }

private:
    QAbstractItemView *m_view;
    std::function<QString(const QModelIndex &)> m_note;
};

} // namespace

void giveEntriesToolTips(QAbstractItemView *view, std::function<QString(const QModelIndex &)> note)
{
    view->viewport()->installEventFilter(new EntryToolTips(view, std::move(note)));
}
