#pragma once

// Texts too long for their room: shown cut short, and whole in a tool tip.

#include <QFrame>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;

// A one-line label that cuts its text where mode says when it does not fit, and shows the whole text as its
// tool tip only then. It keeps and paints its text itself rather than being a QLabel: a QLabel lays its parent
// out again at every new text, and a status line changes its text several times a document while the window
// waits for the engine, though it is one line high whatever it says.
class ElidedLabel : public QFrame
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Sets the text, painted with the window's next paint; the label's size hint does not depend on it.
    void setText(const QString &text);
    // Left and vertically centred unless set, as a QLabel.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    // Sets the text and paints it now.
    void setTextNow(const QString &text);
    // The same, painted with the window's next paint: texts that follow each other quickly cost one paint.
    void setTextSoon(const QString &text);
    // Lays out texts about to be shown, in the label's present width and font, so that setting one of them
    // later costs only its drawing. A label that paints a text right after a long wait elsewhere finds the
    // processor's caches cold, and shaping then costs several times what it does beside another paint.
    void prepare(const QStringList &texts);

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
    // One text laid out in one width: one shaping both measures the text and gives the glyphs to draw, and
    // shaping costs more than the rest of a paint.
    struct Layout
    {
        QString text;
        int width = -1;
        Qt::Alignment alignment;
        QString shownText;
        QTextLayout layout;
        qreal layoutWidth = 0;
        qreal layoutHeight = 0;
    };

    void store(const QString &text);
    // The text, in the present width and alignment, laid out in m_current.
    void layOut() const;
    void layOut(Layout &into, const QString &text) const;
    // Whether layout is of text in the present width and alignment.
    bool holds(const Layout &layout, const QString &text) const;

    QString m_text;
    Qt::TextElideMode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The last text laid out, kept for the paints that follow.
    mutable std::unique_ptr<Layout> m_current = std::make_unique<Layout>();
    // Texts laid out by prepare, and earlier ones given up for them.
    mutable std::vector<std::unique_ptr<Layout>> m_prepared;
};

// Whether view paints the text of index cut short.
bool isElided(const QAbstractItemView &view, const QModelIndex &index);

// From now on the hovered entry of view has a tool tip: its whole text when the view cuts it short, then
// what note gives for the entry (nothing when note is empty or gives an empty text).
void giveEntriesToolTips(QAbstractItemView *view, std::function<QString(const QModelIndex &)> note = {});
