#include "elision.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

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

} // namespace
