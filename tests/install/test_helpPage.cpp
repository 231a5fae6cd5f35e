// The help page in the layout the install rules make (the program in the
// binary folder, the pages in the data folder) and in a build tree, where the
// pages sit beside the program.

#include "helpPage.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

enum class Beside { Nothing, Page, FolderNamedLikeThePage };

struct Case {
    const char *name;
    Beside beside;
    bool installed;
    bool expectBeside;
};

TEST(helpPage, TheBuildTreesPageWinsAndTheInstalledOneIsTheFallback)
{
    const Case cases[] = {
        {"a page beside and an installed one", Beside::Page, true, true},
        {"a page beside only", Beside::Page, false, true},
        {"an installed page only", Beside::Nothing, true, false},
        {"a folder named help.htm beside", Beside::FolderNamedLikeThePage, true, false},
        {"no page anywhere", Beside::Nothing, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder prefix;
        const std::filesystem::path bin = prefix.folder() + QM_INSTALL_BINDIR;
        const std::filesystem::path data = prefix.folder() + QM_INSTALL_DATADIR;
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(data);
        if (c.beside == Beside::Page)
            std::ofstream(bin / "help.htm") << "<html></html>";
        if (c.beside == Beside::FolderNamedLikeThePage)
            std::filesystem::create_directory(bin / "help.htm");
        if (c.installed)
            std::ofstream(data / "help.htm") << "<html></html>";

        const std::filesystem::path expected = c.expectBeside ? bin / "help.htm" : data / "help.htm";
        // The installed page is reached through "..": compare the places, not the spellings.
        EXPECT_EQ(std::filesystem::weakly_canonical(helpPage(bin.string())),
                  std::filesystem::weakly_canonical(expected));
    }
}

} // namespace
