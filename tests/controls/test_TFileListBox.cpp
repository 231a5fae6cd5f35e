/*
 * Tests matchesMask, which checks a name against a semicolon-separated list of globs ignoring
 * ASCII case, and TFileListBox, which lists the files of one folder that pass its mask. The
 * fixture's docs folder mixes name cases, a hidden file, other extensions, a name with a trailing
 * ".bak", and a subfolder whose name matches "*.docx". Entering a folder also changes the
 * process's current folder. setMask, applyFilePath and setDirectory re-read only when the mask
 * text or the resolved folder changes, and a folder that cannot be entered throws without touching
 * the list.
 */
#include "TFileListBox.h"

#include "folders.h"
#include "tempFolder.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <tuple>

namespace {

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "sub.docx" is a folder that "*.docx" matches, so the tests can show that folders are
        // never listed and that applyFilePath treats it as a folder.
        for (const char *folder : {"docs", "other", "docs/sub.docx"})
            ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
        for (const char *file : {"b.docx", "A.docx", "c.DOCX", ".hidden.docx", "notes.txt", "README", "old.doc",
                                 "x.docx.bak"})
            std::ofstream(root + "/docs/" + file) << "x";
        std::ofstream(root + "/other/z.docx") << "x";
    }

    const TempCurrentFolder here;
    const std::string root = here.root();
};

std::vector<std::string> shown(const QListWidget &list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.count(); ++row)
        texts.push_back(list.item(row)->text().toStdString());
    return texts;
}

} // namespace

TEST(TFileListBox, MaskMatchesGlobsIgnoringAsciiCase)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"a.docx", "*.docx", true},
        {"A.DOCX", "*.docx", true},
        {"a.docx", "*.DOCX", true},
        {"a.doc", "*.docx", false},
        {"a.docx", "*.doc", false},
        {"a.docx.bak", "*.docx", false},
        {"README", "*.*", true},
        {"a.doc", "*.txt;*.doc", true},
        {"a.rtf", "*.txt;*.doc", false},
        {"report1.doc", "report?.doc", true},
        {"a.docx", "", false},
        {"a.docx", ";", false},
        {"\xc3\x89T\xc3\x89.DOCX", "*.docx", true},
        {"\xe9t\xe9.docx", "*.docx", true},
    };
    for (const auto &[name, mask, matches] : cases)
        EXPECT_EQ(matchesMask(name, mask), matches) << name << " / " << mask;
}

TEST_F(PreviewTest, ListsMatchingFilesSortedWithoutFoldersOrHiddenFiles)
{
    // The preview starts in the process's current folder, so the test moves there first.
    ASSERT_EQ(chdir((root + "/docs").c_str()), 0);
    TFileListBox preview;
    EXPECT_EQ(preview.directory(), root + "/docs");
    EXPECT_EQ(preview.mask(), "*.*");
    // The order ignores case (A, b, c, ... README, x). ".hidden.docx" and the folder "sub.docx"
    // are absent under the default "*.*".
    const std::vector<std::string> everything = {"A.docx", "b.docx", "c.DOCX", "notes.txt", "old.doc", "README",
                                                 "x.docx.bak"};
    EXPECT_EQ(preview.fileNames(), everything);
    EXPECT_EQ(shown(preview), everything);

    preview.setMask("*.docx");
    EXPECT_EQ(preview.fileNames(), (std::vector<std::string>{"A.docx", "b.docx", "c.DOCX"}));
    preview.setMask("*.doc;*.txt");
    EXPECT_EQ(shown(preview), (std::vector<std::string>{"notes.txt", "old.doc"}));
}

TEST_F(PreviewTest, AnEqualMaskOrTheSameFolderDoesNotReRead)
{
    TFileListBox preview;
    preview.setMask("*.docx");
    preview.applyFilePath(root + "/docs");
    ASSERT_EQ(preview.count(), 3);

    // The new file is only seen if the list is read again.
    std::ofstream(root + "/docs/new.docx") << "x";
    // The same mask, the folder with a trailing slash, and a ".." route to the same folder all
    // count as unchanged, so the count stays at 3.
    preview.setMask("*.docx");
    preview.applyFilePath(root + "/docs/");
    preview.setDirectory(root + "/docs/../docs");
    EXPECT_EQ(preview.count(), 3);

    // A mask that differs only in case counts as a change and triggers a re-read, which now finds
    // the new file.
    preview.setMask("*.DOCX");
    EXPECT_EQ(preview.count(), 4);
}

TEST_F(PreviewTest, ApplyingAPathEntersItsFolder)
{
    TFileListBox preview;
    preview.setMask("*.docx");
    preview.applyFilePath(root + "/other");
    EXPECT_EQ(preview.directory(), root + "/other");
    EXPECT_EQ(currentFolder(), root + "/other");
    EXPECT_EQ(shown(preview), std::vector<std::string>{"z.docx"});

    // A folder whose name looks like a pattern stays a folder; a last part with a wildcard is a mask.
    preview.applyFilePath(root + "/docs/sub.docx");
    EXPECT_EQ(preview.directory(), root + "/docs/sub.docx");
    EXPECT_EQ(preview.mask(), "*.docx");
    preview.applyFilePath(root + "/docs/*.txt");
    EXPECT_EQ(preview.directory(), root + "/docs");
    EXPECT_EQ(preview.mask(), "*.txt");
    EXPECT_EQ(shown(preview), std::vector<std::string>{"notes.txt"});
}

TEST_F(PreviewTest, AFolderThatCannotBeEnteredThrowsAndKeepsThePreview)
{
    TFileListBox preview;
    preview.applyFilePath(root + "/docs");
    const std::vector<std::string> before = shown(preview);
    // README is a file, so "README/x" cannot be entered, and "missing" does not exist.
    for (const std::string &path : {root + "/docs/README/x", root + "/missing/"}) {
        EXPECT_THROW(preview.setDirectory(path), std::runtime_error) << path;
        EXPECT_EQ(preview.directory(), root + "/docs");
        EXPECT_EQ(currentFolder(), root + "/docs");
        EXPECT_EQ(shown(preview), before);
    }
}

TEST_F(PreviewTest, ItemHeightIsFixed)
{
    TFileListBox preview;
    preview.applyFilePath(root + "/docs");
    preview.setItemHeight(13);
    preview.show();
    EXPECT_EQ(preview.visualItemRect(preview.item(1)).height(), 13);
    // Rows step by exactly the set height, so neither the font nor the style can change it.
    EXPECT_EQ(preview.visualItemRect(preview.item(1)).top() - preview.visualItemRect(preview.item(0)).top(), 13);
}

TEST_F(PreviewTest, ANameTooLongForThePreviewIsWholeInItsToolTip)
{
    // The name is far wider than the 185-pixel list, so its text must be cut short in the row and
    // given whole in the tip.
    const std::string longName = "Minutes of the annual general meeting " + std::string(40, 'x') + ".docx";
    std::ofstream(root + "/docs/" + longName) << "x";
    TFileListBox preview;
    preview.setMask("*.docx");
    preview.applyFilePath(root + "/docs");
    preview.resize(185, 209);
    preview.show();
    const auto toolTipOf = [&preview](const std::string &name) {
        const QList<QListWidgetItem *> found = preview.findItems(QString::fromStdString(name), Qt::MatchExactly);
        if (found.isEmpty())
            return std::string("(no entry)");
        const QPoint at = preview.visualItemRect(found.front()).center();
        // Item views handle tool-tip events on the viewport, so the event is sent there at the
        // item's centre.
        QHelpEvent help(QEvent::ToolTip, at, preview.viewport()->mapToGlobal(at));
        QApplication::sendEvent(preview.viewport(), &help);
        // Shown as rich text: what the user reads.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        // When no tip is visible, the result is empty, whatever text QToolTip last held.
        const std::string text = QToolTip::isVisible() ? shown.toPlainText().toStdString() : "";
        QToolTip::hideText();
        // Waits until the tip has gone, so the next query cannot read the previous tip.
        QTest::qWaitFor([] { return !QToolTip::isVisible(); });
        return text;
    };
    EXPECT_EQ(toolTipOf(longName), longName);
    // A name that fits gets no tip.
    EXPECT_EQ(toolTipOf("b.docx"), "");
}
