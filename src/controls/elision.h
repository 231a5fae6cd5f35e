#pragma once

// Texts too long for their room: shown cut short, and whole in a tool tip.

#include <QLabel>
#include <QTextLayout>

#include <functional>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;

// A one-line label that cuts its text where mode says when it does not fit, and shows the whole text as its
// tool tip only then.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    // Sets the text and paints it now, without laying out the label's row again: a status line changes its text
    // several times a document while the window waits for the engine, and it is one line high whatever it says.
    void setTextNow(const QString &text);
    // The same, painted with the window's next paint: texts that follow each other quickly cost one paint.
    void setTextSoon(const QString &text);

    // The text as painted in the label's present width.
    QString shownText() const;
    bool isElided() const;

    // One line high whatever the text: a new status text must not cost a layout of the whole row.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTextWithoutLayout(const QString &text);
    void layOut() const;

    Qt::TextElideMode m_mode;
    // The last text laid out in the last width, kept for the paints that follow: shaping a text costs more
    // than the rest of a paint, and one shaping both measures the text and gives the glyphs to draw.
    mutable QString m_measuredText;
    mutable int m_measuredWidth = -1;
    mutable Qt::Alignment m_measuredAlignment;
    mutable QString m_shownText;
    mutable QTextLayout m_layout;
    mutable qreal m_layoutWidth = 0;
    mutable qreal m_layoutHeight = 0;
};

// Whether view paints the text of index cut short.
bool isElided(const QAbstractItemView &view, const QModelIndex &index);

// From now on the hovered entry of view has a tool tip: its whole text when the view cuts it short, then
// what note gives for the entry (nothing when note is empty or gives an empty text).
void giveEntriesToolTips(QAbstractItemView *view, std::function<QString(const QModelIndex &)> note = {});
