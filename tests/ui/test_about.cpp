/*
 * Checks the About box that createForm1 builds: its four memo lines, its title, size and layout,
 * and its logo and help glyph at scale factors 1 and 2. It also checks how the box is shown: the
 * main window's About button opens it modally, and the menu entry opens it modelessly. The box's
 * page colour must follow the application palette. Every test calls createForm1 first, because
 * memoLines and the checks read the global frmAbout that the call sets up.
 */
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

// Walks the memo's text blocks in document order, one string per block. A QTextDocument always has
// at least one block, so an empty memo still gives one empty line.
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
    // The last line ends in a space, so the exact comparison also pins that trailing character.
    const std::vector<std::string> expected = {
        "####################",
        "Quillmere",
        "Version 1.0 (build 091004)",
        "#################### ",
    };
    EXPECT_EQ(memoLines(), expected);
    EXPECT_EQ(frmAbout->windowTitle().toStdString(), "About");
    EXPECT_EQ(frmAbout->size(), QSize(251, 336));
    // Image1's frame is one pixel wider and taller than the 120x60 pixmap it holds.
    EXPECT_EQ(frmAbout->Image1->geometry(), QRect(60, 16, 121, 61));
    EXPECT_EQ(frmAbout->Image1->pixmap().size(), QSize(120, 60));
    EXPECT_EQ(frmAbout->Memo1->geometry(), QRect(18, 80, 211, 97));
    // The memo is disabled, so its text cannot be edited or focused.
    EXPECT_FALSE(frmAbout->Memo1->isEnabled());
    EXPECT_EQ(frmAbout->btnClose->geometry(), QRect(64, 294, 129, 22));
    EXPECT_EQ(frmAbout->btnClose->text().toStdString(), "Close");
}

// At a scale factor of 2 the pictures come drawn twice as fine, not enlarged.
TEST_F(AboutTest, LogoAndHelpGlyphHaveTwiceAsFineVersions)
{
    createForm1();
    // At scale 2 the pixmap has twice the pixels, 240x120, but its device-independent size stays
    // 120x60, so it lays out as the scale-1 logo does.
    const QPixmap fine = logoPixmap(2);
    EXPECT_EQ(fine.size(), QSize(240, 120));
    EXPECT_EQ(fine.deviceIndependentSize(), QSizeF(120, 60));
    EXPECT_EQ(logoPixmap(1).size(), QSize(120, 60));
    // On failure the message prints only how many sizes the icon offers.
    const QList<QSize> glyphs = Form1->btnHelp->icon().availableSizes();
    EXPECT_TRUE(glyphs.contains(QSize(36, 36))) << glyphs.size();
}

TEST_F(AboutTest, ButtonShowsItModallyUntilAKeyOrCloseEndsIt)
{
    createForm1();
    Form1->show();
    // Escape, either Enter, or the Close button: each ends the modal box.
    const std::pair<Qt::Key, const char *> ways[] = {
        {Qt::Key_Escape, "Escape"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}, {Qt::Key_unknown, "Close"}};
    // The box is opened once for each way. Its modal loop must end every time, or the next click
    // would never return.
    for (const auto &[key, name] : ways) {
        SCOPED_TRACE(name);
        bool wasModal = false;
        bool closedByIt = false;
        // The timer is queued before the click, so it fires inside the modal event loop that the
        // About button's click enters. Key_unknown marks the case that clicks Close instead of
        // sending a key.
        QTimer::singleShot(0, frmAbout, [&, key = key] {
            wasModal = QApplication::activeModalWidget() == frmAbout;
            if (key == Qt::Key_unknown) {
                frmAbout->btnClose->click();
            } else {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(frmAbout, &press);
            }
            // The result is recorded before any cleanup click, so only the way under test can make
            // it true.
            closedByIt = !frmAbout->isVisible();
            // If the way under test left the box open, Close is clicked anyway. This ends the
            // modal loop so that the click below returns instead of hanging the test.
            if (frmAbout->isVisible())
                frmAbout->btnClose->click();
        });
        Form1->btnAbout->click();
        EXPECT_TRUE(wasModal);
        EXPECT_TRUE(closedByIt);
        EXPECT_FALSE(frmAbout->isVisible());
    }
    // None of the four showings raised a message box.
    EXPECT_TRUE(boxes.empty());
}

// The box takes its page colour from the palette: white under a light one, as designed, and dark under a
// dark one, behind the text as well as around it.
TEST_F(AboutTest, FollowsTheApplicationPalette)
{
    // The application palette is saved here and restored at the end, so later tests run under the
    // palette they expect.
    const QPalette saved = QApplication::palette();
    QPalette dark;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::Text, group == QPalette::Disabled ? QColor(0xa0, 0xa0, 0xa0) : Qt::white);
        dark.setColor(group, QPalette::ButtonText, Qt::white);
    }
    // The light palette starts as a copy of the dark one, so only Window, Base and Text differ.
    // Button, WindowText and ButtonText keep their dark values.
    QPalette light = dark;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        light.setColor(group, QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
        light.setColor(group, QPalette::Base, Qt::white);
        light.setColor(group, QPalette::Text, group == QPalette::Disabled ? Qt::gray : Qt::black);
    }
    // The expected page colour in each case is that palette's Base colour.
    const std::pair<const QPalette *, QColor> cases[] = {{&light, Qt::white}, {&dark, QColor(0x20, 0x20, 0x20)}};
    createForm1();
    for (const auto &[palette, page] : cases) {
        QApplication::setPalette(*palette);
        // Posted palette-change events are delivered first, so the grab shows the box repainted
        // under the new palette.
        QCoreApplication::sendPostedEvents();
        const QImage shot = frmAbout->grab().toImage();
        // Beside the logo, and inside the text's frame below its last line.
        for (const QPoint at : {QPoint(5, 5), QPoint(20, 170), QPoint(220, 250)})
            EXPECT_EQ(shot.pixelColor(at), page) << page.name().toStdString() << " at " << at.x() << "," << at.y();
    }
    QApplication::setPalette(saved);
}

TEST_F(AboutTest, MenuEntryShowsItModelessAndItStaysTheSame)
{
    createForm1();
    Form1->show();
    // The pointer is kept to prove that the second showing reuses this same object.
    TfrmAbout *const box = frmAbout;
    Form1->About1->trigger();
    EXPECT_TRUE(frmAbout->isVisible());
    EXPECT_FALSE(frmAbout->isModal());
    // No modal widget is active, so the main window stays usable while the box is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    frmAbout->close();
    EXPECT_FALSE(frmAbout->isVisible());
    Form1->About1->trigger();
    EXPECT_EQ(frmAbout, box) << "hidden between showings, never destroyed";
    EXPECT_TRUE(frmAbout->isVisible());
    // The reshown box still holds its four lines.
    EXPECT_EQ(memoLines().size(), 4u);
    frmAbout->btnClose->click();
    EXPECT_FALSE(frmAbout->isVisible());
}

} // namespace
