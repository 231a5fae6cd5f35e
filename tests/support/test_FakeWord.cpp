/*
 * Drives a fake automation server through the same Variant calls and convertDocument path that
 * real code uses. installFakeWord returns a handle whose call log, counters (instances,
 * openDocuments, quits) and script settings the tests read and change. createOleObject then
 * reaches the fake. Script fields changed through the handle take effect on the very next call, so
 * one installation can be steered case by case. The fixture uninstalls the fake in TearDown, so no
 * installation carries over into the next test.
 */
#include "FakeWord.h"

#include "automation.h"
#include "convertDocument.h"
#include "tempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace automation;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, a source "a.docx" written into it and a target path
// beside it. TearDown removes the fake even when an assertion ends the test early.
class FakeWordTest : public ::testing::Test
{
protected:
    void TearDown() override { uninstallFakeWord(); }

    // Declared first because members initialize in declaration order, and dir, source and target
    // are all derived from it.
    const TempFolder temp;
    const fs::path dir = temp.path();
    const std::string source = temp.writeFile("a.docx", 6);
    const std::string target = temp.folder() + "a.doc";
};

} // namespace

// The expected log shows convertDocument's order. It reads the version, adds a blank document and
// hides the application, opens the source, and saves item 1 as the target with format 16. It then
// closes item 1 and hides the application again.
TEST_F(FakeWordTest, LogsAConversionAndWritesTheTarget)
{
    auto word = installFakeWord();
    Variant app = createOleObject("Word.Application");
    EXPECT_EQ(app.get("version").toText(), "16.0");
    convertDocument(app, source, target, 16);

    // Each "Documents" entry is a fresh read of the collection. The closing steps reach the
    // document through lower-case "item", which ScriptedFailures uses to fail that call alone.
    EXPECT_THAT(word->calls,
                ElementsAre("version", "Documents", "add", "visible false", "Documents", "Open " + source,
                            "Documents", "Item 1", "SaveAs " + target + " 16", "Documents", "item 1", "Close",
                            "visible false"));
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_GT(fs::file_size(target), 0u);
    // The blank document of "add" stays open, as in Word.
    EXPECT_EQ(word->openDocuments, 1);
    EXPECT_EQ(word->instances, 1);

    // Quit closes whatever is still open, here the one blank document, so openDocuments drops from
    // 1 to 0.
    app.call("Quit");
    EXPECT_EQ(word->quits, 1);
    EXPECT_EQ(word->openDocuments, 0);
    EXPECT_EQ(word->calls.back(), "Quit");
}

// Index 1 is the newest document. After add then Open, item 1 is the opened source and item 2 is
// the blank "Document1". The member name is matched whether written "Item" or "item".
TEST_F(FakeWordTest, CollectionIsNewestFirst)
{
    auto word = installFakeWord();
    Variant app = createOleObject("Word.Application");
    Variant documents = app.get("Documents");
    documents.call("add");
    documents.call("Open", {source});
    EXPECT_EQ(documents.call("Item", {1}).get("FullName").toText(), source);
    EXPECT_EQ(documents.call("item", {2}).get("FullName").toText(), "Document1");
    EXPECT_EQ(documents.get("Count").toInt(), 2);
    // With Count at 2, only indexes 1 and 2 exist. Zero, a negative index and Count + 1 all throw
    // with "does not exist" in the message.
    for (std::int32_t bad : {0, 3, -1})
        EXPECT_THAT([&] { documents.call("Item", {bad}); },
                    ::testing::ThrowsMessage<AutomationError>(HasSubstr("does not exist")));

    documents.call("Item", {1}).call("Close");
    // Closing the newest document shifts the blank one down to index 1.
    EXPECT_EQ(documents.call("Item", {1}).get("FullName").toText(), "Document1");
    EXPECT_EQ(word->openDocuments, 1);

    // Three conversions leave the three blank documents open.
    for (int i = 0; i < 3; ++i)
        convertDocument(app, source, target, 0);
    // One blank document remained before the loop, and each of the three conversions adds one: 1 +
    // 3 = 4.
    EXPECT_EQ(word->openDocuments, 4);
}

TEST_F(FakeWordTest, ScriptedFailures)
{
    auto word = installFakeWord();
    Variant app = createOleObject("Word.Application");

    // Every scripted member fails; the error a caller sees may come from its closing block.
    const std::vector<std::string> members = {"version", "Documents", "add", "visible", "Open", "SaveAs", "Close"};
    for (const std::string &member : members) {
        SCOPED_TRACE(member);
        // Only calls to the named member fail. The log is cleared each round so the check looks at
        // this round's calls alone.
        word->script.failing = {member};
        word->calls.clear();
        EXPECT_THROW(
            {
                app.get("version");
                convertDocument(app, source, target, 16);
            },
            AutomationError);
        // A failing call is still logged before it throws, as an entry that begins with the member
        // name, such as "visible false" or "Open " plus the path.
        EXPECT_THAT(word->calls, ::testing::Contains(::testing::StartsWith(member)));
    }
    word->script.failing = {"Open"};
    // The message of a scripted failure names the member that failed.
    EXPECT_THAT([&] { app.get("Documents").call("Open", {source}); },
                ::testing::ThrowsMessage<AutomationError>(HasSubstr("Open")));

    // A failed "Open" sends no "SaveAs"; the closing block closes the blank document.
    word->script.failing.clear();
    // Removed so the final existence check shows that the failed run wrote nothing.
    fs::remove(target);
    word->calls.clear();
    // Earlier rounds may have left blank documents open, so the check compares against this count
    // rather than a fixed number.
    const int before = word->openDocuments;
    EXPECT_THROW(convertDocument(app, (dir / "missing.docx").string(), target, 16), AutomationError);
    EXPECT_THAT(word->calls, ::testing::Not(::testing::Contains(HasSubstr("SaveAs"))));
    // The log ends with the closing block's hide, not with the failed "Open".
    EXPECT_EQ(word->calls.back(), "visible false");
    EXPECT_EQ(word->openDocuments, before);
    EXPECT_FALSE(fs::exists(target));

    // Only the lower-case "item" of the closing block fails.
    word->script.failing = {"item"};
    // SaveAs already ran, so the target exists. The log ends at the failing "item 1", so nothing
    // after it ran.
    EXPECT_THROW(convertDocument(app, source, target, 16), AutomationError);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(word->calls.back(), "item 1");

    word->script.failing = {"Quit"};
    EXPECT_THROW(app.call("Quit"), AutomationError);
    // A Quit that throws is not counted.
    EXPECT_EQ(word->quits, 0);
    word->script.failing.clear();
    app.call("Quit");
    EXPECT_EQ(word->quits, 1);
    // The server is gone: later calls are logged and fail.
    EXPECT_THROW(app.get("version"), AutomationError);
    EXPECT_EQ(word->calls.back(), "version");
}

// With writeOnSave off, SaveAs is logged but no file is created, which lets argument checks run
// without touching the disk.
TEST_F(FakeWordTest, SaveAsArguments)
{
    FakeWordScript script;
    script.writeOnSave = false;
    auto word = installFakeWord(script);
    Variant app = createOleObject("Word.Application");
    Variant documents = app.get("Documents");
    documents.call("Open", {source});
    Variant document = documents.call("Item", {1});

    document.call("SaveAs", {target, 8}); // a plain integer is accepted too
    EXPECT_EQ(word->calls.back(), "SaveAs " + target + " 8");
    EXPECT_FALSE(fs::exists(target));

    // Arguments in the wrong order, missing arguments and an unknown member each throw rather than
    // being ignored.
    EXPECT_THROW(document.call("SaveAs", {8, target}), AutomationError);
    EXPECT_THROW(document.call("SaveAs"), AutomationError);
    EXPECT_THROW(app.call("Frobnicate"), AutomationError);

    word->script.writeOnSave = true;
    // Once writing is on again, saving into folders that do not exist throws.
    EXPECT_THROW(document.call("SaveAs", {(dir / "no" / "such" / "a.doc").string(), 0}), AutomationError);
}

// Creation can fail outright or return an Object-typed Variant with no reference. Neither counts
// as an instance. The scripted version string comes back as written, so "12" stays "12".
TEST_F(FakeWordTest, CreationOutcomes)
{
    FakeWordScript script;
    script.version = "12";
    script.failCreate = true;
    auto word = installFakeWord(script);
    EXPECT_THROW(createOleObject("Word.Application"), AutomationError);
    EXPECT_EQ(word->instances, 0);

    word->script.failCreate = false;
    word->script.nullReference = true;
    Variant null = createOleObject("Word.Application");
    EXPECT_EQ(null.type(), Variant::Type::Object);
    EXPECT_FALSE(null.holdsReference());
    EXPECT_EQ(word->instances, 0);

    word->script.nullReference = false;
    EXPECT_EQ(createOleObject("Word.Application").get("version").toText(), "12");
    EXPECT_EQ(word->instances, 1);

    // A new installation replaces the previous one.
    script.version = "11.0";
    // The local script still holds failCreate true from the start, because the later changes went
    // through word->script, so it is reset before the second install.
    script.failCreate = false;
    auto other = installFakeWord(script);
    EXPECT_EQ(createOleObject("Word.Application").get("version").toText(), "11.0");
    // The new installation counts the new instance. The old handle keeps its count of 1.
    EXPECT_EQ(word->instances, 1);
    EXPECT_EQ(other->instances, 1);

    uninstallFakeWord();
    // With no fake installed, creation throws.
    EXPECT_THROW(createOleObject("Word.Application"), AutomationError);
}
