#include "elision.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString shortText = QStringLiteral("Opening /tmp/a.docx");
const QString longText = QStringLiteral("Converting /very/long/path/") + QString(120, QLatin1Char('p'))
                         + QStringLiteral("/Quarterly report.docx");

QImage shown(ElidedLabel &label)
{
    return label.grab().toImage();
}

// A label that lays its texts out ahead shows each exactly as one that lays it out when it paints, and a
// change of room or font since then is not missed.
TEST(ElidedLabelTest, APreparedTextShowsAsOneLaidOutWhenPainted)
{
    ElidedLabel prepared(QString(), Qt::ElideMiddle);
    ElidedLabel plain(QString(), Qt::ElideMiddle);
    for (ElidedLabel *label : {&prepared, &plain}) {
        label->setAutoFillBackground(true);
        label->resize(400, label->sizeHint().height());
        label->show();
    }
    const auto expectSame = [&](const QString &text) {
        SCOPED_TRACE(text.toStdString());
        prepared.setTextNow(text);
        plain.setTextNow(text);
        EXPECT_EQ(prepared.shownText(), plain.shownText());
        EXPECT_EQ(prepared.isElided(), plain.isElided());
        EXPECT_TRUE(shown(prepared) == shown(plain));
    };

    prepared.prepare({shortText, longText});
    expectSame(longText);
    expectSame(shortText);

    // Prepared in one width, shown in another.
    prepared.prepare({longText});
    for (ElidedLabel *label : {&prepared, &plain})
        label->resize(250, label->height());
    expectSame(longText);
    EXPECT_TRUE(prepared.shownText().endsWith(QStringLiteral("report.docx")));
    EXPECT_LT(prepared.fontMetrics().horizontalAdvance(prepared.shownText()), 250);

    // Prepared in one font, shown in another.
    prepared.prepare({shortText});
    QFont bigger = prepared.font();
    bigger.setPointSize(bigger.pointSize() * 2);
    for (ElidedLabel *label : {&prepared, &plain})
        label->setFont(bigger);
    expectSame(shortText);
    expectSame(longText);
}

// The label paints its text itself; a text that fits must look as a QLabel shows it, in the styles the window
// runs under.
TEST(ElidedLabelTest, ATextThatFitsLooksAsInAQLabel)
{
    for (const char *styleName : {"fusion", "windows"}) {
        const std::unique_ptr<QStyle> style(QStyleFactory::create(QLatin1String(styleName)));
        ASSERT_TRUE(style) << styleName;
        for (const Qt::Alignment alignment : {Qt::AlignLeft | Qt::AlignTop, Qt::AlignLeft | Qt::AlignVCenter}) {
            SCOPED_TRACE(styleName);
            SCOPED_TRACE(int(alignment));
            ElidedLabel elided(shortText, Qt::ElideMiddle);
            QLabel label(shortText);
            label.setTextFormat(Qt::PlainText);
            for (QWidget *widget : std::initializer_list<QWidget *>{&elided, &label}) {
                widget->setStyle(style.get());
                widget->setAutoFillBackground(true);
                widget->resize(300, elided.sizeHint().height() + 6);
            }
            elided.setAlignment(alignment);
            label.setAlignment(alignment);
            EXPECT_FALSE(elided.isElided());
            EXPECT_TRUE(elided.grab().toImage() == label.grab().toImage());
        }
    }
}

// A new status text neither lays out the label's row again nor asks for a paint of its own: setTextNow paints
// at once, setTextSoon with the next paint. What the label holds is what the text readers get.
TEST(ElidedLabelTest, ANewTextIsPaintedWithoutLayingOutTheRow)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *label = new ElidedLabel(QStringLiteral("Ready"), Qt::ElideMiddle, &row);
    layout->addWidget(label);
    row.resize(400, 40);
    row.show();
    class Count : public QObject
    {
    public:
        explicit Count(QObject *label) : m_label(label) {}
        int layoutRequests = 0;
        int paints = 0;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            layoutRequests += event->type() == QEvent::LayoutRequest;
            paints += watched == m_label && event->type() == QEvent::Paint;
            return false;
        }

    private:
        QObject *m_label;
    } count(label);
    QCoreApplication::processEvents();
    row.installEventFilter(&count);
    label->installEventFilter(&count);
    const QRect place = label->geometry();

    label->setTextNow(longText);
    EXPECT_EQ(count.paints, 1);
    EXPECT_EQ(label->text(), longText);
    EXPECT_TRUE(label->isElided());
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints, 1);

    label->setTextSoon(shortText);
    label->setText(QStringLiteral("Saving"));
    EXPECT_EQ(count.paints, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints, 2);
    EXPECT_EQ(count.layoutRequests, 0);
    EXPECT_EQ(label->geometry(), place);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Saving"));
}

} // namespace
