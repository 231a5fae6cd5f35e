#include "helpPage.h"

#include <filesystem>
#include <system_error>

std::string helpPage(const std::string &appFolder)
{
    const std::string beside = appFolder + "/help.htm";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    // Relative, so that an install under DESTDIR or an unpacked package finds
    // its own pages rather than those of another copy at the final prefix;
    // normal, so that the browser shows no "bin/..".
    return (std::filesystem::path(appFolder) / QM_DATA_FROM_BIN / "help.htm").lexically_normal().string();
}
