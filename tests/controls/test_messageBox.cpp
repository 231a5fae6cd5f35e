/*
 * Tests the message-box layer: showMessage and showError, the full-stop rule in withFullStop, the
 * caption set by setApplicationTitle, runGuarded and the two observers. BoxRecorder installs a box
 * observer that collects each box's kind, caption and final text, and clears it on destruction, so
 * one recorder serves one test. Where a box really appears, answerNextBox must be called before
 * the show call: its zero-delay timer fires inside the box's modal loop, copies what the box shows
 * into a ShownBox and clicks OK so the show call returns.
 */
#include "messageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// One box as the observer hands it over, with the caption and the text after any full stop was
// added.
struct Box
{
    BoxKind kind;
    std::string caption;
    std::string text;
};

// Records every box instead of showing it.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        // The recorder's vector is captured through this, so a recorder must stay alive while any
        // box can still be shown.
        setBoxObserver([this](BoxKind kind, const std::string &caption, const std::string &text) {
            boxes.push_back({kind, caption, text});
        });
    }
    // An empty function clears the observer, so a later test does not write into this destroyed
    // recorder's vector.
    ~BoxRecorder() { setBoxObserver({}); }

    std::vector<Box> boxes;
};

// What a box shown on the screen looked like; the box is answered with OK.
struct ShownBox
{
    // Stays false when no QMessageBox was the active modal widget as the timer fired, so
    // ASSERT_TRUE(seen) catches a box that never appeared.
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    int buttons = 0;
    QPoint centre;
    QString details;
};

void answerNextBox(ShownBox &shown)
{
    // A zero-delay timer runs at the next event loop, which for a modal box is the box's own loop;
    // shown is captured by reference and must outlive the show call.
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.seen = true;
        shown.icon = box->icon();
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.format = box->textFormat();
        // Counts every button in the box, including one the box adds itself when there are
        // details, which is why the detailed case expects 2.
        shown.buttons = int(box->buttons().size());
        shown.centre = box->frameGeometry().center();
        shown.details = box->detailedText();
        // Clicking OK ends the modal loop, so showMessage or showError returns to the test.
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

// A full stop is added only when the last byte, taken as unsigned, sorts after '.'; empty text
// stays empty. Example: "Ready?" ends in '?', which sorts after '.', so it becomes "Ready?.";
// "Stop!" ends in '!', which sorts before it, so it is left alone.
TEST(messageBox, FullStopIsAppendedAfterBytesThatSortAfterIt)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Folder not found", "Folder not found."},
        {"Error 5", "Error 5."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see help)", "(see help)"},
        {"Ready?", "Ready?."},       // '?' sorts after '.'
        {"a/b/", "a/b/."},           // so does '/'
        {"a-", "a-"},                // '-' and ',' sort before it
        {"a,", "a,"},
        {"trailing ", "trailing "},
        {"two lines\r\n", "two lines\r\n"},
        {"caf\xc3\xa9", "caf\xc3\xa9."}, // a byte above 0x7f sorts after it
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(withFullStop(text), expected) << text;
}

// Both box kinds take the title set here as their caption, but only showError applies the
// full-stop rule.
TEST(messageBox, ObserverReceivesCaptionAndFinalText)
{
    // Until a title is set the caption is the application's name.
    EXPECT_EQ(applicationTitle(), QApplication::applicationDisplayName().toStdString());

    setApplicationTitle("Quillmere");
    BoxRecorder recorder;
    showMessage("This tool need MS Word installed.\r\nIt will not work now.");
    // This text ends in 's', which withFullStop would extend, so its arriving unchanged shows
    // showMessage leaves messages as given.
    showMessage("No full stop for messages");
    showError("Cannot create the folder /out");
    ASSERT_EQ(recorder.boxes.size(), 3u);
    EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Message);
    EXPECT_EQ(recorder.boxes[0].caption, "Quillmere");
    EXPECT_EQ(recorder.boxes[0].text, "This tool need MS Word installed.\r\nIt will not work now.");
    EXPECT_EQ(recorder.boxes[1].text, "No full stop for messages");
    EXPECT_EQ(recorder.boxes[2].kind, BoxKind::Error);
    EXPECT_EQ(recorder.boxes[2].caption, "Quillmere");
    EXPECT_EQ(recorder.boxes[2].text, "Cannot create the folder /out.");
}

// runGuarded catches what the callable throws, reports it as an error box and returns, so step 2
// is skipped while the next runGuarded still runs.
TEST(messageBox, RunGuardedShowsTheErrorAndGoesOn)
{
    BoxRecorder recorder;
    setApplicationTitle("Quillmere");
    std::vector<int> steps;
    runGuarded([&] {
        steps.push_back(1);
        throw std::runtime_error("Out of memory while expanding memory stream");
        steps.push_back(2);
    });
    runGuarded([&] { steps.push_back(3); });
    // A thrown int carries no message, so only the kind of its box is checked, not its text.
    runGuarded([&] { throw 42; });

    EXPECT_EQ(steps, (std::vector<int>{1, 3}));
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(recorder.boxes[0].text, "Out of memory while expanding memory stream.");
    EXPECT_EQ(recorder.boxes[1].kind, BoxKind::Error);
}

// With no recorder installed the boxes really appear, and answerNextBox answers each one.
TEST(messageBox, ShownBoxesAreModalPlainAndCentred)
{
    setApplicationTitle("Quillmere");
    const std::string markup = "<b>a.docx</b>\r\nsecond line";

    ShownBox message;
    answerNextBox(message);
    showMessage(markup);
    ASSERT_TRUE(message.seen);
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.caption, QStringLiteral("Quillmere"));
    // The markup stays literal because the box's format is plain text, and the CR LF comes back as
    // a single LF.
    EXPECT_EQ(message.text, QStringLiteral("<b>a.docx</b>\nsecond line"));
    EXPECT_EQ(message.format, Qt::PlainText);
    EXPECT_EQ(message.buttons, 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The box's frame centre must lie within 4 pixels, in Manhattan distance, of the centre of the
    // primary screen's available area.
    EXPECT_LE((message.centre - screen.center()).manhattanLength(), 4);

    ShownBox error;
    answerNextBox(error);
    showError("Access denied");
    ASSERT_TRUE(error.seen);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text, QStringLiteral("Access denied."));
    EXPECT_EQ(error.buttons, 1);
    EXPECT_TRUE(error.details.isEmpty());

    // Details go below the text, behind the box's own button; OK stays the one answer.
    ShownBox detailed;
    answerNextBox(detailed);
    // The second argument becomes the box's detailed text, where CR LF is also turned into LF.
    showMessage("Files Conversion Finished.", "a.docx: <broken>\r\nb.docx: No space left on device");
    ASSERT_TRUE(detailed.seen);
    EXPECT_EQ(detailed.text, QStringLiteral("Files Conversion Finished."));
    EXPECT_EQ(detailed.details, QStringLiteral("a.docx: <broken>\nb.docx: No space left on device"));
    EXPECT_EQ(detailed.icon, QMessageBox::NoIcon);
    EXPECT_EQ(detailed.buttons, 2) << "OK and the box's own Show Details";
}

// The details observer is called once for every box, errors included, with an empty string when a
// box has no details; the recorder keeps the boxes from showing.
TEST(messageBox, DetailsObserverSeesEveryBoxInOrder)
{
    BoxRecorder recorder;
    std::vector<std::string> details;
    setDetailsObserver([&details](const std::string &text) { details.push_back(text); });
    showMessage("plain");
    showMessage("with", "the details");
    showError("error");
    // Cleared before details goes out of scope, since the observer holds a reference to it.
    setDetailsObserver({});
    EXPECT_EQ(details, (std::vector<std::string>{"", "the details", ""}));
    EXPECT_EQ(recorder.boxes.size(), 3u);
}
