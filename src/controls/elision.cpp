/*
 * Implements ElidedLabel, which lays out its text itself into cached QTextLayouts and paints them,
 * along with helpers that give item views tool tips for cut-short entries. The label keeps the
 * layout in use in m_current and spare ones in m_prepared. layOut() keeps m_current when its text,
 * width and alignment match, swaps in a matching prepared layout, or else shapes the text anew,
 * eliding it once if it overflows. paintEvent, shownText and the tool-tip handling all go through
 * layOut(), and a font change voids every kept layout. For item views, an event filter on the
 * viewport builds each hovered entry's tool tip from its whole text, when isElided says the view
 * cuts it, followed by the caller's note.
 */
#include "elision.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QtMath>

namespace {

#if QT_CONFIG(accessibility)
// Read out as a QLabel is: static text named by what it shows whole.
class AccessibleElidedLabel : public QAccessibleWidget
{
public:
    // Reported with the StaticText role, the role a QLabel has.
    explicit AccessibleElidedLabel(ElidedLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the widget takes precedence; only without one is the label's
        // full text used, never the cut text.
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<const ElidedLabel *>(widget())->text();
        return text;
    }
};

QAccessibleInterface *accessibleElidedLabel(const QString &className, QObject *object)
{
    // Qt passes each installed factory the object's class name; any other class gets nullptr, so
    // other interfaces apply to it.
    if (className == QLatin1String("ElidedLabel") && object && object->isWidgetType())
        return new AccessibleElidedLabel(static_cast<ElidedLabel *>(object));
    return nullptr;
}
#endif

} // namespace

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QFrame(parent)
    , m_text(text)
    , m_mode(mode)
{
#if QT_CONFIG(accessibility)
    // A function-local static, so the factory is installed once per process, by the first label
    // made.
    static const bool installed = (QAccessible::installFactory(accessibleElidedLabel), true);
    Q_UNUSED(installed);
#endif
    // As a QLabel's, which some styles space apart from other controls.
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
}

void ElidedLabel::setText(const QString &text)
{
    setTextSoon(text);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // The kept layout no longer holds, since holds compares alignment, so the next paint lays the
    // text out again.
    update();
}

void ElidedLabel::setTextNow(const QString &text)
{
    store(text);
    // repaint paints before returning, unlike update.
    repaint();
}

void ElidedLabel::setTextSoon(const QString &text)
{
    store(text);
    // update only schedules a paint, and calls made before the event loop runs again merge into
    // one paint.
    update();
}

void ElidedLabel::store(const QString &text)
{
    // No updateGeometry(): the size hint is one line whatever the text, and laying out the label's row anew would
    // lay out every row above it too.
    if (text == m_text)
        return;
    m_text = text;
#if QT_CONFIG(accessibility)
    // The accessible name follows the text only when no explicit name is set, so only then has it
    // changed.
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
#endif
}

void ElidedLabel::prepare(const QStringList &texts)
{
    // The layouts given up are reused: a status line prepares a few texts a document.
    std::vector<std::unique_ptr<Layout>> prepared;
    for (const QString &text : texts) {
        // A text that the current layout already holds needs no spare layout.
        if (holds(*m_current, text))
            continue;
        std::unique_ptr<Layout> layout;
        // Spare layouts are taken from the back and reused; new ones are made only when none
        // remain.
        if (m_prepared.empty()) {
            layout = std::make_unique<Layout>();
        } else {
            layout = std::move(m_prepared.back());
            m_prepared.pop_back();
        }
        layOut(*layout, text);
        prepared.push_back(std::move(layout));
    }
    // The list is replaced: spares left unused are dropped, and the layouts kept are exactly those
    // of the texts just prepared.
    m_prepared = std::move(prepared);
}

QString ElidedLabel::shownText() const
{
    layOut();
    return m_current->shownText;
}

bool ElidedLabel::holds(const Layout &layout, const QString &text) const
{
    // The font is not compared, because changeEvent voids layouts made in another font.
    return layout.width == contentsRect().width() && layout.alignment == alignment() && layout.text == text;
}

void ElidedLabel::layOut() const
{
    if (holds(*m_current, text()))
        return;
    for (std::unique_ptr<Layout> &prepared : m_prepared) {
        if (holds(*prepared, text())) {
            // The swap moves the old current layout into the prepared list, where it is found
            // again if its text comes back and can be reused by a later prepare.
            std::swap(m_current, prepared);
            return;
        }
    }
    layOut(*m_current, text());
}

void ElidedLabel::layOut(Layout &into, const QString &text) const
{
    const int width = contentsRect().width();
    into.text = text;
    into.width = width;
    into.alignment = alignment();
    into.shownText = text;
    // As QPainter::drawText lays out an unwrapped text: a line feed starts a line, spaces at the end count, and
    // left to right (a painter does not take its widget's direction).
    QTextOption option(QStyle::visualAlignment(Qt::LeftToRight, alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    QTextLayout &layout = into.layout;
    // QFont(font(), this) resolves the font for the widget as paint device, so its metrics match
    // those of a painter on the widget.
    layout.setFont(QFont(font(), this));
    layout.setTextOption(option);
    // Kept shaped for the paints that follow.
    layout.setCacheEnabled(true);
    const qreal leading = fontMetrics().leading();
    for (;;) {
        // Line feeds become line separators, at which QTextLayout starts a new line within one
        // paragraph.
        layout.setText(QString(into.shownText).replace(QLatin1Char('\n'), QChar::LineSeparator));
        layout.beginLayout();
        qreal height = -leading;
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height = qCeil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.height();
            widest = qMax(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        into.layoutWidth = widest;
        // Kept from going negative, as happens when no line is created.
        into.layoutHeight = qMax<qreal>(height, 0);
        // Most texts fit: they are shaped once, to measure and to draw.
        if (widest <= width || into.shownText != text)
            return;
        // Eliding happens at most once, because the second pass has shownText differing from text
        // and returns. If elidedText gives the text back unchanged, as ElideNone does, the
        // over-wide layout stays and paintEvent clips it.
        into.shownText = fontMetrics().elidedText(text, m_mode, width);
        if (into.shownText == text)
            return;
    }
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Ten average characters wide and one line high, plus margins, whatever the text: with 7-pixel
    // characters and no margins the hint is 70 pixels wide.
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
    // Only when no tool tip is set; an explicit one is left to QFrame.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event is taken in both cases, so a whole-text tool tip shown earlier goes away once
        // the text fits.
        return true;
    }
    return QFrame::event(event);
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Width -1 stops holds from matching the current layout, so the next use shapes the text
        // in the new font. Prepared layouts are dropped for the same reason.
        m_current->width = -1;
        m_prepared.clear();
    }
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // An opaque label fills its own background: Qt would open a painter for that alone.
    if (autoFillBackground()) {
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
        // Once the label fills its own background, Qt is told not to erase it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    if (frameShape() != QFrame::NoFrame)
        drawFrame(&painter);
    layOut();
    const QRect room = contentsRect();
    int top = room.top();
    if (alignment() & Qt::AlignBottom)
        top += int(room.height() - m_current->layoutHeight);
    else if (alignment() & Qt::AlignVCenter)
        top += int((room.height() - m_current->layoutHeight) / 2);
    if (m_current->layoutWidth > room.width() || m_current->layoutHeight > room.height())
        painter.setClipRect(room, Qt::IntersectClip);
    m_current->layout.draw(&painter, QPointF(room.left(), top));
}

bool isElided(const QAbstractItemView &view, const QModelIndex &index)
{
    if (!index.isValid())
        return false;
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    // A 16 by 16 decoration stands in when the view has no valid icon size.
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(16, 16);
    // The delegate's size hint gives the width the entry needs to show whole.
    const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
    // A list's entry is as wide as its text; the viewport is what cuts it.
    return needed > view.visualRect(index).intersected(view.viewport()->rect()).width();
}

namespace {

class EntryToolTips : public QObject
{
public:
    // Parented to the view, so the filter is deleted along with it.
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
        // The entry's whole text comes first, trimmed, and only when the view cuts it.
        if (isElided(*m_view, index))
            parts.append(index.data(Qt::DisplayRole).toString().trimmed());
        if (index.isValid() && m_note) {
            const QString note = m_note(index);
            if (!note.isEmpty())
                parts.append(note);
        }
        if (parts.isEmpty()) {
            // With nothing to show, any tool tip left from another entry is hidden, and the event
            // is taken so that the view shows none of its own.
            QToolTip::hideText();
            return true;
        }
        // As rich text, which the tool tip wraps: a long reason would run off the screen in one line.
        for (QString &part : parts)
            part = part.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // The <qt> prefix makes QToolTip treat the text as rich text. Passing the entry's
        // rectangle makes the tool tip close when the pointer leaves that entry.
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
    // An item view's tool tip events reach its viewport, so the filter is installed there.
    view->viewport()->installEventFilter(new EntryToolTips(view, std::move(note)));
}
