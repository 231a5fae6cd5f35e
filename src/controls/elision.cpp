#include "elision.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(text, parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::shownText() const
{
    const int width = contentsRect().width();
    if (width != m_measuredWidth || text() != m_measuredText) {
        m_measuredText = text();
        m_measuredWidth = width;
        m_shownText = fontMetrics().elidedText(m_measuredText, m_mode, width);
    }
    return m_shownText;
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

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawText(contentsRect(), int(alignment()), shownText());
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
