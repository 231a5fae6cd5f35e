/*
 * Interprets the argument vector in two separate passes. answerCommandLine looks through every
 * argument for a help or version request and writes its text. sourceFolderArgument takes the first
 * argument that does not start with "-" and turns it into an absolute, normalised folder path
 * ending in "/". When that argument is not a folder, the part before its last slash is tried
 * instead.
 */
#include "commandLine.h"

#include "paths.h"

#include <filesystem>
#include <ostream>
#include <string_view>

std::optional<int> answerCommandLine(int argc, const char *const *argv, std::ostream &out)
{
    // Whichever request comes first wins, so "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            out << "Usage: quillmere [Qt options] [FOLDER]\n"
                   "Converts folders of .docx or .doc documents into .doc, .docx, .htm, .rtf or .txt\n"
                   "files through a hidden LibreOffice engine, in a window.\n"
                   "\n"
                   "  FOLDER       open with this folder's documents listed\n"
                   "  -h, --help   show this help and exit\n"
                   "  --version    show the version and exit\n"
                   "\n"
                   "Qt's own options, such as -platform or -display, are also taken.\n"
                   "The window's ? button opens the full help page; see also quillmere(1).\n";
            return 0;
        }
        if (argument == "--version") {
            out << "quillmere " QM_VERSION "\n";
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<std::string> sourceFolderArgument(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        if (path.empty() || path[0] == '-')
            continue;
        // Example: "docs/a.docx" falls back to "docs/", and a bare "a.docx" falls back to "."; if
        // that is no folder either, the next argument is tried.
        if (!isDirectory(path)) {
            const std::size_t slash = path.rfind('/');
            path = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            if (!isDirectory(path))
                continue;
        }
        // Dots are resolved without touching the disk: "/tmp/a/../b" becomes "/tmp/b", and "."
        // becomes the current folder with a trailing "/".
        path = std::filesystem::absolute(path).lexically_normal().string();
        if (path.back() != '/')
            path += '/';
        return path;
    }
    return std::nullopt;
}
