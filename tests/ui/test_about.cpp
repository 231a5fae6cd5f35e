#include "uiFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

using AboutTest = UiFixture;

std::vector<std::string> memoLines()
{
    std::vector<std::string> lines;
    for (QTextBlock block = frmAbout->Memo1->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

TEST_F(AboutTest, ShowsLogoAndTheFourLines)
{
    createForm1();
    const std::vector<std::string> expected = {
        "####################",
        "Quillmere",
        "Version 1.0 (build 091004)",
        "#################### ",
    };
    EXPECT_EQ(memoLines(), expected);
    EXPECT_EQ(frmAbout->windowTitle().toStdString(), "About");
    EXPECT_EQ(frmAbout->size(), QSize(251, 336));
    EXPECT_EQ(frmAbout->Image1->geometry(), QRect(60, 16, 121, 61));
    EXPECT_EQ(frmAbout->Image1->pixmap().size(), QSize(120, 60));
    EXPECT_EQ(frmAbout->Memo1->geometry(), QRect(18, 80, 211, 97));
    EXPECT_FALSE(frmAbout->Memo1->isEnabled());
    EXPECT_EQ(frmAbout->btnClose->geometry(), QRect(64, 294, 129, 22));
    EXPECT_EQ(frmAbout->btnClose->text().toStdString(), "Close");
}

// At a scale factor of 2 the pictures come drawn twice as fine, not enlarged.
TEST_F(AboutTest, LogoAndHelpGlyphHaveTwiceAsFineVersions)
{
    createForm1();
    const QPixmap fine = logoPixmap(2);
    EXPECT_EQ(fine.size(), QSize(240, 120));
    EXPECT_EQ(fine.deviceIndependentSize(), QSizeF(120, 60));
    EXPECT_EQ(logoPixmap(1).size(), QSize(120, 60));
    const QList<QSize> glyphs = Form1->btnHelp->icon().availableSizes();
    EXPECT_TRUE(glyphs.contains(QSize(36, 36))) << glyphs.size();
}

TEST_F(AboutTest, ButtonShowsItModallyUntilClosed)
{
    createForm1();
    Form1->show();
    bool wasModal = false;
    QTimer::singleShot(0, frmAbout, [&] {
        wasModal = QApplication::activeModalWidget() == frmAbout;
        // Escape is no way out.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(frmAbout, &escape);
        if (frmAbout->isVisible())
            frmAbout->btnClose->click();
    });
    Form1->btnAbout->click();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(frmAbout->isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AboutTest, MenuEntryShowsItModelessAndItStaysTheSame)
{
    createForm1();
    Form1->show();
    TfrmAbout *const box = frmAbout;
    Form1->About1->trigger();
    EXPECT_TRUE(frmAbout->isVisible());
    EXPECT_FALSE(frmAbout->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    frmAbout->close();
    EXPECT_FALSE(frmAbout->isVisible());
    Form1->About1->trigger();
    EXPECT_EQ(frmAbout, box) << "hidden between showings, never destroyed";
    EXPECT_TRUE(frmAbout->isVisible());
    EXPECT_EQ(memoLines().size(), 4u);
    frmAbout->btnClose->click();
    EXPECT_FALSE(frmAbout->isVisible());
}

} // namespace
