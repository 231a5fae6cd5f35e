// The conversion sequence of the batch run, on the scripted fake Word.

#include "convertDocument.h"

#include "FakeWord.h"
#include "conversionLog.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using automation::AutomationError;
using automation::Variant;

namespace {

// Each test gets a fresh fake Word and a Word.Application object created through the automation
// registry. The calls made while creating it are cleared, so the logs begin at the conversion.
class ConvertDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.makeFolder("out");
        fake = installFakeWord();
        word = automation::createOleObject("Word.Application");
        fake->calls.clear();
    }

    // The fake is uninstalled after each test, so the next test's SetUp starts with a fresh one.
    void TearDown() override { uninstallFakeWord(); }

    // Word's calls with each status between them, as the steps told it.
    std::vector<std::string> convertLogged(std::int32_t format)
    {
        std::vector<std::string> log;
        std::size_t seen = 0;
        // seen is a cursor into the fake's calls. Each status is logged after exactly the calls
        // made before it.
        const auto takeCalls = [&] {
            for (; seen < fake->calls.size(); ++seen)
                log.push_back(fake->calls[seen]);
        };
        try {
            convertDocument(word, source, target, format, [&](const std::string &text) {
                takeCalls();
                log.push_back("status " + text);
            });
        } catch (const AutomationError &error) {
            takeCalls();
            log.push_back(std::string("error ") + error.what());
            return log;
        }
        takeCalls();
        return log;
    }

    const TempFolder temp;
    // Members are initialised in declaration order, so temp exists before writeFile and folder are
    // used here.
    const std::string source = temp.writeFile("a.docx", 8);
    const std::string target = temp.folder() + "out/a.doc";
    std::shared_ptr<FakeWord> fake;
    Variant word;
};

TEST_F(ConvertDocumentTest, CallsWordInOrderAndTellsEachStepBeforeIt)
{
    const std::vector<std::string> expected = conversionLog(source, target, 16);
    EXPECT_EQ(convertLogged(16), expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(target));

    // Without a status the calls are the same.
    fake->calls.clear();
    convertDocument(word, source, target, 16, {});
    std::vector<std::string> calls;
    // Removing the status entries from the expected log leaves the bare call sequence. This shows
    // that passing no status callback changes no call.
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(calls),
                 [](const std::string &entry) { return entry.rfind("status ", 0) != 0; });
    EXPECT_EQ(fake->calls, calls);
}

TEST_F(ConvertDocumentTest, EachCallLeavesTheAddedBlankDocumentOpen)
{
    // Each of the three conversions leaves one more document open in the fake.
    const int before = fake->openDocuments;
    for (int i = 0; i < 3; ++i)
        convertDocument(word, source, target, 0);
    EXPECT_EQ(fake->openDocuments, before + 3);
}

TEST_F(ConvertDocumentTest, FailureClosesTheFirstDocumentThenPassesTheErrorOn)
{
    // When either Open or SaveAs fails, the log ends with the same closing calls and then the
    // error. lastCall is the call just before the closing, and lastStatus is the last status told.
    const struct { const char *failing; const char *lastStatus; const char *lastCall; } cases[] = {
        {"Open", "status Opening ", "Open"},
        {"SaveAs", "status Converting ", "SaveAs"},
    };
    for (const auto &failure : cases) {
        SCOPED_TRACE(failure.failing);
        fake->script.failing = {failure.failing};
        fake->calls.clear();
        const std::vector<std::string> log = convertLogged(0);
        ASSERT_GE(log.size(), 6u);
        EXPECT_EQ(log.back(), std::string("error Command failed (") + failure.failing + ")");
        // The four entries before the error line close the first document and hide Word; the entry
        // before them is the failing call.
        const std::vector<std::string> closing(log.end() - 5, log.end() - 1);
        EXPECT_EQ(closing, (std::vector<std::string>{"Documents", "item 1", "Close", "visible false"}));
        EXPECT_EQ(log[log.size() - 6].rfind(failure.lastCall, 0), 0u);
        const auto lastStatus = std::find_if(log.rbegin(), log.rend(), [](const std::string &entry) {
            return entry.rfind("status ", 0) == 0;
        });
        ASSERT_NE(lastStatus, log.rend());
        EXPECT_EQ(*lastStatus, failure.lastStatus + source);
        // A failing Open must stop the sequence before any SaveAs.
        if (std::string(failure.failing) == "Open") {
            EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                    [](const std::string &entry) { return entry.rfind("SaveAs", 0) == 0; }),
                      0);
        }
    }
}

TEST_F(ConvertDocumentTest, AFailingCloseIsTheErrorThatLeaves)
{
    // When Close fails after Open has already failed, the Close error is the one thrown, and
    // "visible false" is never sent.
    fake->script.failing = {"Open", "Close"};
    try {
        convertDocument(word, source, target, 0);
        FAIL() << "no error";
    } catch (const AutomationError &error) {
        EXPECT_NE(std::string(error.what()).find("Close"), std::string::npos) << error.what();
    }
    EXPECT_EQ(fake->calls.back(), "Close") << "visible is not sent after a failed Close";
}

} // namespace
