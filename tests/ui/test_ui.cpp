/*
 * Tests of the main window on a fake Word server, through UiFixture. createForm1 builds the window
 * against a FakeWordScript and sets shared globals such as WordApp, WordPresent, DocxCapable,
 * FileMask, AppFolder and SourceFolder. The window's message boxes collect in boxes, and help
 * pages it would open collect in opened. The tests cover the start-up cases, the layout and texts,
 * status painting, keys and menus, the radio handlers and a held engine start. They also cover
 * convFile's call order, errors, help, closing, and the settings a new window takes up. Tests that
 * set SourceFolder clear it before they end, so the next window starts without it.
 */
#include "uiFixture.h"

#include "TFiles.h"
#include "TListView.h"
#include "conversionLog.h"
#include "core.h"
#include "elision.h"
#include "fakeLauncher.h"
#include "fileContents.h"
#include "shownToolTip.h"
#include "tempFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <future>
#include <stdexcept>

namespace {

// The exact texts the start-up cases expect in the boxes, compared whole, so a change in the
// window's wording must be made here too.
const std::string noWord = "No MS Word detected, conversion will not run.";
const std::string oldWord = "This tool need Word 2007 to handle docx files.";
const std::string wordFailed = "This tool need MS Word installed.\r\nIt will not work now.";
// Both Label3's text and its tool tip when no version was read; see the tool tip check in the
// start-up test.
const char *const noEngine = "No office engine found";
// The status line after the window shows and after a held engine comes up.
const std::string openingPrompt = "Open a folder containing your Word documents, and Convert them.";

// Turns Qt strings into std::string, so EXPECT_EQ compares against plain literals and prints
// readable failures.
std::string text(const QAbstractButton *button)
{
    return button->text().toStdString();
}

std::string text(const ElidedLabel *label)
{
    return label->text().toStdString();
}

// ---------------------------------------------------------------- start-up

struct StartUp
{
    // Doubles as the generated test name and as what PrintTo shows.
    const char *name;
    FakeWordScript script;
    std::vector<std::string> messages;
    // Compared as ints with the globals WordPresent and DocxCapable.
    int wordPresent;
    int docxCapable;
    // Kept apart from wordAppHoldsReference: in NullReference, WordApp is neither empty nor
    // holding a reference.
    bool wordAppEmpty;
    bool wordAppHoldsReference;
    const char *label3;
};

// Cases print by name, not as bytes.
void PrintTo(const StartUp &c, std::ostream *os)
{
    *os << c.name;
}

// Only the version answer is set; every other field keeps the script's default.
FakeWordScript versionScript(const char *version)
{
    FakeWordScript script;
    script.version = version;
    return script;
}

// Creating the server fails, so WordApp stays empty.
FakeWordScript createFailing()
{
    FakeWordScript script;
    script.failCreate = true;
    return script;
}

// Creation succeeds but yields no reference.
FakeWordScript nullReference()
{
    FakeWordScript script;
    script.nullReference = true;
    return script;
}

// Only calls to the named member fail.
FakeWordScript failingScript(const char *member)
{
    FakeWordScript script;
    script.failing = {member};
    return script;
}

// For example, "OlderThan12" reads 11.0, warns with oldWord and sets WordPresent 1 but DocxCapable
// 0, while "Exactly12" shows no box and sets both to 1. "VersionWithoutPoint" still shows "Office
// 12 detected" on Label3, yet counts as a failure with both flags 0. The "Engine" case adds text
// after the version, and its label shows only the leading "16.0".
const StartUp startUps[] = {
    {"CannotBeCreated", createFailing(), {wordFailed}, 0, 0, true, false, noEngine},
    {"NullReference", nullReference(), {noWord, wordFailed}, 0, 0, false, false, noEngine},
    {"VersionCallFails", failingScript("version"), {wordFailed}, 0, 0, false, true, noEngine},
    {"VersionWithoutPoint", versionScript("12"), {wordFailed}, 0, 0, false, true, "Office 12 detected"},
    {"MajorNotAnInteger", versionScript("x1.0"), {wordFailed}, 0, 0, false, true, "Office x1.0 detected"},
    {"OlderThan12", versionScript("11.0"), {oldWord}, 1, 0, false, true, "Office 11.0 detected"},
    {"Exactly12", versionScript("12.0"), {}, 1, 1, false, true, "Office 12.0 detected"},
    {"Engine", versionScript("16.0 (LibreOffice 7.4.7.2)"), {}, 1, 1, false, true, "Office 16.0 detected"},
};

class StartUpTest : public UiFixture, public ::testing::WithParamInterface<StartUp>
{
};

TEST_P(StartUpTest, SetsFlagsMessagesAndLabelThenQuitsWordOnlyWhenHeld)
{
    const StartUp &expected = GetParam();
    // Set to another mask first, so the check for "*.doc" proves that the start-up sets it in
    // every case.
    FileMask = "*.docx";
    createForm1(expected.script);

    EXPECT_EQ(boxTexts(), expected.messages);
    // Every start-up box is a plain message box with the program's caption, raised before the main
    // window is visible.
    for (const Box &box : boxes) {
        EXPECT_EQ(box.kind, platform::BoxKind::Message);
        EXPECT_EQ(box.caption, "Quillmere");
        EXPECT_FALSE(box.mainWindowVisible);
    }
    EXPECT_EQ(WordPresent, expected.wordPresent);
    EXPECT_EQ(DocxCapable, expected.docxCapable);
    EXPECT_EQ(WordApp.isEmpty(), expected.wordAppEmpty);
    EXPECT_EQ(WordApp.holdsReference(), expected.wordAppHoldsReference);
    EXPECT_EQ(text(Form1->Label3), expected.label3);
    // The tool tip is derived from WordVersion: the full "Office <version> detected" when one was
    // read, otherwise noEngine.
    EXPECT_EQ(Form1->Label3->toolTip().toStdString(),
              !WordVersion.empty() ? "Office " + WordVersion + " detected" : std::string(noEngine));
    EXPECT_EQ(FileMask, "*.doc");
    EXPECT_EQ(AppFolder, QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    EXPECT_EQ(Form1->HelpFile, AppFolder + "/help/index.htm");

    // Cleared, so only what the close itself does is counted.
    boxes.clear();
    fake->calls.clear();
    Form1->close();
    // Quit goes out exactly once, and only when a reference was held; no other call is made, the
    // reference is let go, and no box appears.
    const bool quitSent = std::count(fake->calls.begin(), fake->calls.end(), "Quit") == 1;
    EXPECT_EQ(quitSent, expected.wordAppHoldsReference);
    EXPECT_EQ(fake->calls.size(), quitSent ? 1u : 0u);
    EXPECT_FALSE(WordApp.holdsReference());
    EXPECT_TRUE(boxes.empty());
}

// The case name becomes the test name, so names must stay unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Word, StartUpTest, ::testing::ValuesIn(startUps),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- window

using MainWindowTest = UiFixture;

// Qt geometry is in parent coordinates, so a child's place is relative to its panel; btnHelp at
// -1,-2 pokes out of its parent's top-left corner.
TEST_F(MainWindowTest, ControlsSitWhereDesigned)
{
    createForm1();
    Form1->show();
    const struct { const char *name; int left, top, width, height; } places[] = {
        {"btnOpen", 8, 6, 75, 22},     {"btnSaveto", 8, 32, 75, 22},  {"inSrc", 88, 6, 161, 21},
        {"inDes", 88, 32, 161, 21},    {"btnConv", 452, 6, 78, 22},   {"chkInDX", 256, 10, 49, 17},
        {"chkInDOC", 304, 10, 41, 17}, {"Panel11", 256, 28, 277, 25}, {"chkOut", 0, 8, 47, 17},
        {"chkOutHTM", 48, 8, 49, 17},  {"chkOutRTF", 96, 8, 33, 17},  {"chkOutTxt", 136, 8, 41, 17},
        {"chkOutPDF", 184, 8, 41, 17}, {"chkOutODT", 232, 8, 41, 17},
        {"btnAbout", 112, 8, 47, 22},  {"chkOpen", 0, 32, 153, 25},   {"btnHelp", -1, -2, 22, 22},
        {"Panel12", 0, 0, 705, 4},     {"Panel2", 0, 4, 705, 60},     {"Panel8", 0, 0, 533, 60},
        {"Panel9", 544, 0, 161, 60},   {"List1", 0, 64, 705, 312},    {"Panel1", 0, 376, 705, 22},
        {"Progress1", 0, 3, 161, 19},  {"Panel3", 685, 3, 20, 19},
    };
    for (const auto &place : places) {
        // Looked up by objectName; the ASSERT ends the test at the first missing control rather
        // than dereferencing null.
        const QWidget *widget = Form1->findChild<QWidget *>(QLatin1String(place.name));
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->geometry(), QRect(place.left, place.top, place.width, place.height)) << place.name;
    }
    // The leading space is part of the designed title.
    EXPECT_EQ(Form1->windowTitle().toStdString(), " Quillmere");
    // The double space is part of the designed caption.
    EXPECT_EQ(text(Form1->chkOpen), "Open folder when  finished");
    EXPECT_EQ(Form1->chkOpen->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(Form1->chkOpen->isChecked());
    EXPECT_EQ(Form1->chkInDOC->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(Form1->btnConv->font().bold());
    EXPECT_FALSE(Form1->btnConv->isEnabled());
    EXPECT_FALSE(Form1->inSrc->isEnabled());
    EXPECT_TRUE(Form1->inDes->isEnabled());
    EXPECT_EQ(Form1->Progress1->minimum(), 0);
    EXPECT_EQ(Form1->Progress1->maximum(), 100);
    EXPECT_EQ(Form1->Progress1->value(), 0);
    EXPECT_EQ(Form1->btnHelp->iconSize(), QSize(18, 18));
    EXPECT_FALSE(Form1->btnHelp->icon().isNull());

    // The panels grow with the window; the list takes the extra height.
    Form1->resize(805, 498);
    // Lets the layout apply the resize before geometry is read. Growing by 100 by 100 gives List1
    // 805x412 from 705x312, moves Panel9 from 544 to 644 and moves Panel1 from 376 to 476.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->List1->geometry(), QRect(0, 64, 805, 412));
    EXPECT_EQ(Form1->Panel9->geometry(), QRect(644, 0, 161, 60));
    EXPECT_EQ(Form1->Panel1->geometry(), QRect(0, 476, 805, 22));
}

// With the fonts the machine has, as a desktop user sees them.
TEST_F(MainWindowTest, TextsAreReadableWholeOrWholeInATooltip)
{
    // The longest version text of the start-up cases, so Label3 must fit even this.
    createForm1(versionScript("16.0 (LibreOffice 7.4.7.2)"));
    Form1->show();

    // The first output choice's longer caption fits, within its panel and left of "htm".
    Form1->chkInDOC->click();
    // A click on chkInDOC switches chkOut to "docx", the longer of its two captions.
    ASSERT_EQ(text(Form1->chkOut), "docx");
    for (const QRadioButton *button : {Form1->chkOut, Form1->chkInDX}) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style's contents rectangle is the room left beside the indicator; the caption's
        // advance must fit in its width.
        const QRect room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room.width()) << text(button);
    }
    // QRect::right() is inclusive, so strictly less means the two buttons don't touch.
    EXPECT_LT(Form1->chkOut->geometry().right(), Form1->chkOutHTM->geometry().left());

    const auto *version = Form1->Label3;
    EXPECT_FALSE(version->isElided()) << version->shownText().toStdString();
    EXPECT_LE(Form1->Label3->geometry().right(), Form1->btnAbout->geometry().left());

    // The status line keeps the file name of a long path.
    const std::string path = "Converting /very/long/path/" + std::string(120, 'p') + "/Quarterly report.docx";
    // The elided text keeps both the head and the file name at the tail of a long path.
    Form1->showStatus(path);
    const auto *status = Form1->lblMsg;
    EXPECT_TRUE(status->isElided());
    EXPECT_TRUE(status->shownText().startsWith(QStringLiteral("Converting /very")));
    EXPECT_TRUE(status->shownText().endsWith(QStringLiteral("Quarterly report.docx")));
    // A short text after a long one is no longer elided, so elision is worked out afresh for each
    // text.
    Form1->showStatus("Saving");
    EXPECT_FALSE(status->isElided());

    // A source folder too long for its box is whole in the tool tip; a short one needs none.
    SourceFolder = "/home/user/" + std::string(80, 'd') + "/";
    // showFiles copies SourceFolder into inSrc and gives it a tool tip only when the path does not
    // fit.
    Form1->showFiles();
    EXPECT_EQ(Form1->inSrc->toolTip().toStdString(), SourceFolder);
    SourceFolder = "/tmp/";
    Form1->showFiles();
    EXPECT_TRUE(Form1->inSrc->toolTip().isEmpty());
    // A global: cleared so later tests start without a source folder.
    SourceFolder.clear();
}

// Three status texts a document: each is painted before the engine's call, and none lays the window out again.
TEST_F(MainWindowTest, StatusTextIsPaintedAtOnceWithoutLayingOutTheWindow)
{
    createForm1();
    Form1->show();
    // Counts paints of the label alone, but layout requests on any widget it is installed on; it
    // returns false so every event still reaches its target.
    class Watch : public QObject
    {
    public:
        explicit Watch(QWidget *label) : m_label(label) {}
        int paints = 0;
        int layoutRequests = 0;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == m_label && event->type() == QEvent::Paint)
                ++paints;
            if (event->type() == QEvent::LayoutRequest)
                ++layoutRequests;
            return false;
        }

    private:
        QWidget *m_label;
    } watch(Form1->lblMsg);
    // Installed on the label and on each ancestor up to the window, so a relayout anywhere above
    // the label is counted.
    for (QWidget *widget = Form1->lblMsg; widget; widget = widget->parentWidget())
        widget->installEventFilter(&watch);
    // The window's first layout settles a level of panels at a time.
    for (int before = -1; before != watch.layoutRequests;) {
        // Repeated until a pass of the event loop adds no layout request, then the count is reset
        // so only the status changes are measured.
        before = watch.layoutRequests;
        QCoreApplication::processEvents();
    }
    watch.layoutRequests = 0;
    // Kept to prove the label never moves or resizes while texts change.
    const QRect place = Form1->lblMsg->geometry();

    const std::string longPath = "Saving /very/long/path/" + std::string(120, 'p') + "/Quarterly report.doc";
    for (const std::string &status : {std::string("Opening /tmp/a.docx"), longPath, std::string("Saving /tmp/a.doc")}) {
        SCOPED_TRACE(status);
        const int paintsBefore = watch.paints;
        // showStatus must paint synchronously: one paint with no event processing in between.
        Form1->showStatus(status);
        EXPECT_EQ(watch.paints, paintsBefore + 1);
        EXPECT_EQ(text(Form1->lblMsg), status);
        QCoreApplication::processEvents();
        // Whole in the tool tip only when cut short.
        EXPECT_EQ(shownToolTip(Form1->lblMsg, QPoint(5, 5)), status == longPath ? status : "");
    }
    // None of the three texts, long or short, asked for a layout.
    EXPECT_EQ(watch.layoutRequests, 0);
    EXPECT_EQ(Form1->lblMsg->geometry(), place);

    // Steps that come in a burst, as several engines send them, cost one paint, of the last.
    const int paintsBefore = watch.paints;
    // showStatusSoon only schedules; no paint happens until events run, and then a single paint
    // shows the last text.
    for (const char *status : {"Opening /tmp/b.docx", "Converting /tmp/b.docx", "Saving /tmp/b.doc"})
        Form1->showStatusSoon(status);
    EXPECT_EQ(watch.paints, paintsBefore);
    QCoreApplication::processEvents();
    EXPECT_EQ(watch.paints, paintsBefore + 1);
    EXPECT_EQ(text(Form1->lblMsg), "Saving /tmp/b.doc");
    EXPECT_EQ(watch.layoutRequests, 0);
}

// Through the window, as the platform delivers keys.
TEST_F(MainWindowTest, TabAndShiftTabMoveBetweenControls)
{
    createForm1();
    Form1->show();
    Form1->activateWindow();
    // The window must be active for the synthetic keys to reach its focus chain.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->btnOpen->setFocus();

    std::vector<QWidget *> visited;
    // Forty presses give the cycle room to pass the list and come back to btnOpen.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(Form1->windowHandle(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // The list must be reached, must not keep focus on the next Tab, and the chain must wrap to
    // btnOpen afterwards.
    const auto first = std::find(visited.begin(), visited.end(), Form1->List1);
    ASSERT_NE(first, visited.end()) << "Tab reaches the list";
    ASSERT_NE(first + 1, visited.end());
    EXPECT_NE(first[1], Form1->List1) << "the next Tab leaves it";
    EXPECT_NE(std::find(first, visited.end(), Form1->btnOpen), visited.end()) << "and goes round";

    Form1->List1->setFocus();
    // Shift+Tab must leave the list as well.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), Form1->List1);
}

TEST_F(MainWindowTest, MenuIsAttachedButOutOfReach)
{
    createForm1();
    Form1->show();
    // The bar is installed as the window's menu bar, yet it and its top entries are hidden.
    EXPECT_EQ(Form1->menuBar(), Form1->MainMenu1);
    EXPECT_FALSE(Form1->MainMenu1->isVisible());
    EXPECT_FALSE(Form1->File1->menuAction()->isVisible());
    EXPECT_FALSE(Form1->Convert1->isVisible());
    EXPECT_FALSE(Form1->Help1->menuAction()->isVisible());

    int triggered = 0;
    const std::pair<QAction *, const char *> entries[] = {
        {Form1->Open1, "&Open"},   {Form1->Exit1, "E&xit"},          {Form1->Convert1, "&Convert"},
        {Form1->About1, "&About"}, {Form1->HelpFile1, "Help File"},
    };
    for (const auto &[action, caption] : entries) {
        EXPECT_EQ(action->text().toStdString(), caption);
        EXPECT_TRUE(action->shortcut().isEmpty()) << caption;
        // Every entry counts its triggers; neither a shortcut nor an Alt letter may fire any of
        // them.
        QObject::connect(action, &QAction::triggered, Form1, [&] { ++triggered; });
    }
    // Alt+O and Alt+C belong to the buttons.
    for (const Qt::Key key : {Qt::Key_F, Qt::Key_X, Qt::Key_H, Qt::Key_A})
        QTest::keyClick(Form1->windowHandle(), key, Qt::AltModifier);
    // Alt+F, X, H and A reach no menu entry and pop no menu.
    EXPECT_EQ(triggered, 0);
    EXPECT_FALSE(Form1->File1->isVisible());
    EXPECT_FALSE(Form1->Help1->isVisible());
}

// Alt and the underlined letter press the button; the caption reads as designed.
TEST_F(MainWindowTest, ButtonsAnswerTheirAltLetters)
{
    createForm1();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    const struct { QPushButton *button; Qt::Key key; const char *caption; } cases[] = {
        {Form1->btnOpen, Qt::Key_O, "Open"},
        {Form1->btnSaveto, Qt::Key_S, "Save to"},
        {Form1->btnConv, Qt::Key_C, "Convert"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        // The '&' marks the Alt letter and is dropped before comparing the caption.
        EXPECT_EQ(c.button->text().remove(QLatin1Char('&')).toStdString(), c.caption);
        // Counted instead of run: the choosers would wait for the user.
        QObject::disconnect(c.button, &QPushButton::clicked, nullptr, nullptr);
        // The original handlers were disconnected above, so this counter is the only thing a click
        // does.
        int clicks = 0;
        QObject::connect(c.button, &QPushButton::clicked, Form1, [&clicks] { ++clicks; });
        // btnConv starts disabled, so it is enabled for its Alt letter to work.
        c.button->setEnabled(true);
        QTest::keyClick(Form1->windowHandle(), c.key, Qt::AltModifier);
        // The button shows itself pressed for a moment before it clicks.
        EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks > 0; }, 5000));
        // Exactly one click per Alt press.
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(MainWindowTest, ListHasTheFourDesignedColumns)
{
    createForm1();
    const QAbstractItemModel *model = Form1->List1->model();
    // ASSERT so the loop below indexes only existing columns.
    ASSERT_EQ(model->columnCount(), 4);
    const char *captions[] = {"File Name", "Source Size", "Target Size", "Status"};
    const int widths[] = {240, 80, 80, 140};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), captions[c]);
        EXPECT_EQ(Form1->List1->columnWidth(c), widths[c]);
    }
}

// ---------------------------------------------------------------- FormShow

TEST_F(MainWindowTest, TheChoicesNarrowWithoutDocxCapableWord)
{
    // Word 11.0 is not docx capable: the docx input is disabled and unchecked, doc input is
    // forced, and the first output turns "docx" but is disabled, leaving htm checked.
    createForm1(versionScript("11.0"));
    Form1->show();

    EXPECT_FALSE(Form1->chkInDX->isEnabled());
    EXPECT_FALSE(Form1->chkInDX->isChecked());
    EXPECT_TRUE(Form1->chkInDOC->isChecked());
    EXPECT_FALSE(Form1->chkOut->isEnabled());
    EXPECT_FALSE(Form1->chkOut->isChecked());
    EXPECT_EQ(text(Form1->chkOut), "docx");
    EXPECT_TRUE(Form1->chkOutHTM->isChecked());
    EXPECT_EQ(text(Form1->lblMsg), openingPrompt);
}

TEST_F(MainWindowTest, TheChoicesStayWithDocxCapableWord)
{
    // With the fixture's default fake the docx choices stay on, and the first output reads "doc".
    createForm1();
    Form1->show();

    EXPECT_TRUE(Form1->chkInDX->isEnabled());
    EXPECT_TRUE(Form1->chkInDX->isChecked());
    EXPECT_FALSE(Form1->chkInDOC->isChecked());
    EXPECT_TRUE(Form1->chkOut->isEnabled());
    EXPECT_TRUE(Form1->chkOut->isChecked());
    EXPECT_EQ(text(Form1->chkOut), "doc");
    EXPECT_EQ(text(Form1->lblMsg), openingPrompt);
}

// A new account's first start: the office lays out its profile for many seconds.
struct HeldStart
{
    // onCreate blocks the fake's creation on this future, standing in for a slow first start;
    // set_value lets it go on.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    FakeWordScript script(const char *version)
    {
        FakeWordScript held = versionScript(version);
        // The lambda keeps its own copy of the shared_future, so it waits on the same state the
        // promise later sets.
        held.onCreate = [released = released] { released.wait(); };
        return held;
    }
};

TEST_F(MainWindowTest, TheWindowShowsWhileTheEngineStartsAndConvertWaitsForIt)
{
    TempFolder root;
    writeFile(root / "a.docx", "document");
    writeFile(root / "b.doc", "document");
    HeldStart start;
    fake = installFakeWord(start.script("11.0"));
    // Built by hand with FormCreate and show, so the held start is still pending when the window
    // shows.
    Form1 = new TForm1;
    Form1->FormCreate();
    Form1->show();
    // Listed while the engine starts, only a.docx appears; after an engine without docx comes up,
    // the same folder lists b.doc instead.
    Form1->openSource(root.folder());

    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(Form1->engineStarting());
    EXPECT_EQ(text(Form1->lblMsg), "Starting the office engine...");
    ASSERT_EQ(Form1->List1->rowCount(), 1u);
    EXPECT_EQ(Form1->List1->caption(0), "  a.docx");
    // Nothing is convertible yet, and triggering Convert1 raises no box.
    EXPECT_FALSE(Form1->btnConv->isEnabled()) << "nothing to convert in yet";
    Form1->Convert1->trigger();
    EXPECT_TRUE(boxes.empty());

    start.release.set_value();
    // Blocks until the start has finished and its results are applied to the window.
    Form1->waitForEngine();
    EXPECT_FALSE(Form1->engineStarting());
    EXPECT_TRUE(Form1->btnConv->isEnabled());
    EXPECT_EQ(text(Form1->lblMsg), openingPrompt);
    EXPECT_EQ(text(Form1->Label3), "Office 11.0 detected");
    // An engine without docx narrows the choices now, over the window, and the listed folder follows.
    ASSERT_EQ(boxTexts(), std::vector<std::string>{oldWord});
    // Unlike the start-up boxes, this one comes while the main window is visible.
    EXPECT_TRUE(boxes[0].mainWindowVisible);
    EXPECT_FALSE(Form1->chkInDX->isEnabled());
    EXPECT_TRUE(Form1->chkInDOC->isChecked());
    ASSERT_EQ(Form1->List1->rowCount(), 1u);
    EXPECT_EQ(Form1->List1->caption(0), "  b.doc");
}

TEST_F(MainWindowTest, ACloseWhileTheEngineStartsClosesAtOnceAndLetsTheLateEngineGo)
{
    HeldStart start;
    fake = installFakeWord(start.script("16.0"));
    Form1 = new TForm1;
    Form1->FormCreate();
    Form1->show();

    // The close succeeds at once although the engine start is still held.
    EXPECT_TRUE(Form1->close());
    EXPECT_FALSE(Form1->isVisible());
    start.release.set_value();
    // The program's end waits for the start; the server it made is let go unused.
    delete Form1;
    Form1 = nullptr;
    // One server was made and released once; only its version was asked for, and no Quit was sent
    // since the window was gone.
    EXPECT_EQ(fake->instances, 1);
    EXPECT_EQ(fake->released, 1);
    EXPECT_EQ(fake->calls, std::vector<std::string>{"version"}) << "no Quit: the window was gone";
    EXPECT_FALSE(WordApp.holdsReference());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, InputButtonsSwitchTheFirstOutputCaption)
{
    createForm1();
    Form1->show();

    // Inputs and outputs are separate groups: switching input changes chkOut's caption but not its
    // check, and checking txt unchecks only chkOut.
    Form1->chkInDOC->click();
    EXPECT_EQ(text(Form1->chkOut), "docx");
    EXPECT_FALSE(Form1->chkInDX->isChecked());
    EXPECT_TRUE(Form1->chkOut->isChecked()) << "the two groups are independent";
    Form1->chkOutTxt->click();
    EXPECT_FALSE(Form1->chkOut->isChecked());
    EXPECT_TRUE(Form1->chkInDOC->isChecked());
    Form1->chkOut->click();
    Form1->chkInDX->click();
    EXPECT_EQ(text(Form1->chkOut), "doc");

    // A click on the checked button runs its handler again.
    Form1->chkOut->setText(QStringLiteral("?"));
    // A click on the already checked chkInDX runs its handler again, putting back "doc" over "?".
    Form1->chkInDX->click();
    EXPECT_EQ(text(Form1->chkOut), "doc");
    EXPECT_TRUE(Form1->chkInDX->isChecked());

    // Checking from code is a click, but only when the button was unchecked.
    TForm1::checkRadio(Form1->chkInDOC);
    // checkRadio on an unchecked button acts as a click and runs the caption handler.
    EXPECT_EQ(text(Form1->chkOut), "docx");
    EXPECT_FALSE(Form1->chkInDX->isChecked());
    Form1->chkOut->setText(QStringLiteral("?"));
    // On a button already checked it does nothing, so "?" stays.
    TForm1::checkRadio(Form1->chkInDOC);
    EXPECT_EQ(text(Form1->chkOut), "?");
}

// ---------------------------------------------------------------- convFile

// The sequence itself is tested in test_convertDocument; here, that the
// window paints each step at once and sends its own format.

// Word's calls with the status line's paints between them: every paint is
// logged after the calls that came before it.
class CallAndPaintLog : public QObject
{
public:
    // Filters the label's events: each paint first appends the fake's calls made since the last
    // paint, then "status <text>", skipping a repeat of the same text.
    CallAndPaintLog(ElidedLabel *label, const FakeWord &fake)
        : m_label(label)
        , m_fake(fake)
    {
        label->installEventFilter(this);
    }

    // Appends the calls made after the last paint and hands the log over.
    std::vector<std::string> take()
    {
        takeCalls();
        return std::move(m_log);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            takeCalls();
            const std::string shown = "status " + m_label->text().toStdString();
            if (m_log.empty() || m_log.back() != shown)
                m_log.push_back(shown);
        }
        return false;
    }

private:
    void takeCalls()
    {
        // m_seen indexes fake.calls, so the calls must not be cleared while a log is recording.
        for (; m_seen < m_fake.calls.size(); ++m_seen)
            m_log.push_back(m_fake.calls[m_seen]);
    }

    ElidedLabel *m_label;
    const FakeWord &m_fake;
    std::vector<std::string> m_log;
    std::size_t m_seen = 0;
};

class ConvFileTest : public UiFixture
{
protected:
    // The source file and out folder are made first; events are processed so the window's first
    // paints come before any log, and calls are cleared so only convFile's calls are counted.
    void SetUp() override
    {
        UiFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        source = folder.filePath(QStringLiteral("a.docx")).toStdString();
        target = folder.filePath(QStringLiteral("out/a.doc")).toStdString();
        QDir(folder.path()).mkdir(QStringLiteral("out"));
        writeFile(source, "document");
        createForm1();
        Form1->show();
        QCoreApplication::processEvents();
        fake->calls.clear();
    }

    std::vector<std::string> convertLogged()
    {
        // The log lives only for the one convFile call.
        CallAndPaintLog log(Form1->lblMsg, *fake);
        Form1->convFile(source, target);
        return log.take();
    }

    QTemporaryDir folder;
    std::string source;
    std::string target;
};

TEST_F(ConvFileTest, CallsWordInOrderAndShowsEachStepAtOnce)
{
    // conversionLog gives the expected interleaving of calls and status paints for format 16.
    OutputFormat = 16;
    EXPECT_EQ(convertLogged(), conversionLog(source, target, 16));
    // The last step's text stays on the status line.
    EXPECT_EQ(text(Form1->lblMsg), "Saving " + target);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(target)));
}

TEST_F(ConvFileTest, SendsTheFormatHeldWhenTheCallBegins)
{
    // For each code, the SaveAs call carries that code: for example, 6 gives "SaveAs <target> 6".
    for (const std::uint8_t code : {0, 3, 6, 10, 16}) {
        OutputFormat = code;
        fake->calls.clear();
        Form1->convFile(source, target);
        EXPECT_NE(std::find(fake->calls.begin(), fake->calls.end(), "SaveAs " + target + " " + std::to_string(code)),
                  fake->calls.end());
    }
}

// ---------------------------------------------------------------- errors, help, closing

TEST_F(MainWindowTest, ErrorLeavingAHandlerGoesToTheErrorBox)
{
    createForm1();
    QTemporaryDir folder;
    AppFolder = folder.path().toStdString();
    // The page exists, so a help click reaches the shell open that the observer makes throw.
    writeFile(AppFolder + "/help.htm", "<html></html>");
    // A message ending in a letter gains a full stop; the ones ending in ")" or "!" are shown as
    // thrown.
    const std::pair<const char *, const char *> cases[] = {
        {"No application is registered for this file", "No application is registered for this file."},
        {"Access denied (13)", "Access denied (13)"},
        {"Done!", "Done!"},
    };
    for (const auto &[thrown, shown] : cases) {
        boxes.clear();
        // The exception leaves the click handler and is shown in a single Error box with the
        // program's caption.
        setShellOpenObserver([message = std::string(thrown)](const std::string &) {
            throw std::runtime_error(message);
        });
        Form1->btnHelp->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
        EXPECT_EQ(boxes[0].caption, "Quillmere");
        EXPECT_EQ(boxes[0].text, shown);
    }
}

TEST_F(MainWindowTest, HelpOpensHelpPageOnlyWhenItIsAFile)
{
    createForm1();
    QTemporaryDir folder;
    AppFolder = folder.path().toStdString();
    const std::string page = AppFolder + "/help.htm";
    // The button and the menu entry each open the page once.
    const auto clickBoth = [] {
        Form1->btnHelp->click();
        Form1->HelpFile1->trigger();
    };

    // Without the page nothing is opened and no box appears.
    clickBoth();
    EXPECT_TRUE(opened.empty());
    QDir().mkdir(QString::fromStdString(page));
    clickBoth();
    EXPECT_TRUE(opened.empty()) << "a folder named help.htm is not opened";
    QDir().rmdir(QString::fromStdString(page));
    writeFile(page, "<html></html>");
    clickBoth();
    // With the page in place, each of the two paths opens it once.
    EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, HelpIsNamedAndOnF1AndShowsItselfWhenNothingCanOpenIt)
{
    createForm1();
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_FALSE(Form1->btnHelp->toolTip().isEmpty());
    EXPECT_EQ(Form1->btnHelp->accessibleName().toStdString(), "Help");
    QTemporaryDir folder;
    AppFolder = folder.path().toStdString();
    const std::string page = AppFolder + "/help.htm";
    writeFile(page, "<html></html>");

    // F1 reaches the same help as the button.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_F1);
    EXPECT_EQ(opened, std::vector<std::string>{page});

    // The real launch, with a launcher that finds no application: the program's own help window.
    const FakeLauncher launcher("exit 3");
    // Clearing the observer lets the real launch run with the launcher set up above; the window
    // then shows the page in its own help window, waited for up to 20 s.
    setShellOpenObserver({});
    Form1->btnHelp->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return helpWindow() && helpWindow()->isVisible(); }, 20000));
    EXPECT_EQ(helpWindow()->source(), localFileUrl(page));
    EXPECT_TRUE(boxes.empty());
    // Closed, so the help window does not outlive the test.
    helpWindow()->close();
}

TEST_F(MainWindowTest, AFailingQuitIsShownAndTheWindowStillCloses)
{
    // The failing Quit is reported as a single Error box, and the window still closes.
    createForm1(failingScript("Quit"));
    Form1->show();
    Form1->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes[0].text, "Command failed (Quit)");
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(WordApp.holdsReference()) << "the reference is released at shutdown";
}

TEST_F(MainWindowTest, ANewWindowTakesUpTheFoldersFormatsAndPlaceTheLastOneLeft)
{
    TempFolder root;
    // Folder names are bytes: this one is no valid UTF-8.
    const std::string source = root / "caf\xe9/";
    // Checked through inSrc's pathBytes property rather than its text, so the exact bytes are
    // compared.
    std::filesystem::create_directory(source);
    writeFile(source + "a.doc", "document");
    // Typed over the proposed one, which a restored source folder would bring back.
    const std::string output = root / "out/";
    // As a new start: nothing of the last window but what it remembered.
    const auto reopen = [this](const std::string &named = {}) {
        // Everything is torn down and SourceFolder cleared, so the new window gets only what the
        // last one remembered.
        Form1->close();
        delete frmAbout;
        delete Form1;
        stopUi();
        uninstallFakeWord();
        SourceFolder.clear();
        createForm1();
        if (!named.empty())
            Form1->setStartFolder(named);
        Form1->show();
    };
    const auto sourceBytes = [] { return Form1->inSrc->property("pathBytes").toByteArray().toStdString(); };

    createForm1();
    Form1->show();
    // Each change here, from the checked formats through the folders to the size, must come back
    // after reopening.
    Form1->chkInDOC->click();
    Form1->chkOutRTF->click();
    Form1->openSource(source);
    Form1->inDes->setText(QString::fromStdString(output));
    Form1->resize(820, 470);
    reopen();
    EXPECT_TRUE(Form1->chkInDOC->isChecked());
    EXPECT_TRUE(Form1->chkOutRTF->isChecked());
    EXPECT_EQ(sourceBytes(), source);
    ASSERT_EQ(Form1->List1->rowCount(), 1u);
    EXPECT_EQ(Form1->List1->caption(0), "  a.doc");
    EXPECT_EQ(Form1->inDes->text().toStdString(), output);
    EXPECT_EQ(Form1->size(), QSize(820, 470));

    // A folder named at the start is listed alone, in place of the remembered one, with its own output folder.
    const std::string named = root / "named/";
    std::filesystem::create_directory(named);
    writeFile(named + "b.doc", "document");
    // Starting with a named folder scans exactly once, so the remembered folder is not listed as
    // well.
    const unsigned scans = scanCount();
    reopen(named);
    EXPECT_EQ(scanCount(), scans + 1) << "the remembered folder was listed too";
    EXPECT_EQ(sourceBytes(), named);
    ASSERT_EQ(Form1->List1->rowCount(), 1u);
    EXPECT_EQ(Form1->List1->caption(0), "  b.doc");
    // The named folder brings its own proposed output folder, "output/" inside it, in place of the
    // remembered one.
    EXPECT_EQ(Form1->inDes->text().toStdString(), named + "output/");

    // A source folder gone since is forgotten; the rest stays.
    std::filesystem::remove_all(named);
    // The named folder was removed, so the source is forgotten and the list is empty, while the
    // rtf choice stays.
    reopen();
    EXPECT_EQ(sourceBytes(), "");
    EXPECT_EQ(Form1->List1->rowCount(), 0u);
    EXPECT_TRUE(Form1->chkOutRTF->isChecked());
    EXPECT_EQ(text(Form1->lblMsg), openingPrompt);
    EXPECT_TRUE(boxes.empty());
    // A global: cleared so later tests start without it.
    SourceFolder.clear();
}

TEST_F(MainWindowTest, ExitEndsWithoutAskingWordToQuit)
{
    createForm1();
    Form1->show();
    fake->calls.clear();
    // Exit leaves the window visible and calls nothing on Word; after stopUi, WordApp is empty and
    // no Quit was counted.
    Form1->Exit1->trigger();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(fake->calls.empty());
    stopUi();
    EXPECT_TRUE(WordApp.isEmpty());
    EXPECT_EQ(fake->quits, 0);
}

TEST_F(MainWindowTest, CloseWhileWaitingForWordIsRefused)
{
    createForm1();
    Form1->show();
    fake->calls.clear();
    // The close event arrives while the window waits in repaintWhileWaiting and is refused: the
    // window stays and Word gets no call.
    QCoreApplication::postEvent(Form1, new QCloseEvent);
    repaintWhileWaiting();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(fake->calls.empty());
    Form1->close();
    // A close outside the wait goes through and quits Word once.
    EXPECT_EQ(fake->quits, 1);
}

TEST_F(MainWindowTest, DestroyingTheWindowEmptiesTheFileList)
{
    createForm1();
    // The global list is emptied when the window is destroyed.
    FileNames = {"a.doc", "b.doc"};
    delete Form1;
    Form1 = nullptr;
    EXPECT_TRUE(FileNames.empty());
}

} // namespace
