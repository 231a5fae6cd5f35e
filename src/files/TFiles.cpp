#include "TFiles.h"

#include "TFile.h"
#include "uStr.h"

#include <dirent.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string_view>

std::vector<std::string> FileNames;
TIntArray FileSizes;
std::string FileMask;
std::vector<std::string> MaskExtensions;

namespace {

class DirectoryHandle
{
public:
    explicit DirectoryHandle(const std::string &folder) : m_dir(opendir(folder.c_str())) {}
    ~DirectoryHandle()
    {
        if (m_dir)
            closedir(m_dir);
    }
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    int fd() const { return dirfd(m_dir); }
    // The next entry's name, "." and ".." skipped; nullptr at the end.
    const char *nextName()
    {
        while (const dirent *entry = readdir(m_dir)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                return name;
        }
        return nullptr;
    }

private:
    DIR *m_dir;
};

// The user's collation and character classes (LC_COLLATE, LC_CTYPE from the
// environment), or the C locale when those cannot be had.
class UserLocale
{
public:
    UserLocale()
        : m_locale(newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, "", locale_t(nullptr)))
    {
        if (!m_locale)
            m_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }
    ~UserLocale()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    UserLocale(const UserLocale &) = delete;
    UserLocale &operator=(const UserLocale &) = delete;

    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};

// Makes a locale the calling thread's own for one scope.
class ThreadLocaleScope
{
public:
    explicit ThreadLocaleScope(locale_t locale) : m_previous(locale ? uselocale(locale) : nullptr) {}
    ~ThreadLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    ThreadLocaleScope(const ThreadLocaleScope &) = delete;
    ThreadLocaleScope &operator=(const ThreadLocaleScope &) = delete;

private:
    locale_t m_previous;
};

// Lower-cases every character under the thread's LC_CTYPE; false when the name
// is not valid text in that encoding.
bool foldCase(const std::string &name, std::string &folded)
{
    folded.clear();
    folded.reserve(name.size());
    std::mbstate_t in{};
    const char *p = name.data();
    std::size_t left = name.size();
    while (left > 0) {
        wchar_t wc = 0;
        std::size_t used = std::mbrtowc(&wc, p, left, &in);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2))
            return false;
        if (used == 0)
            used = 1;
        char buffer[MB_LEN_MAX];
        std::mbstate_t out{};
        const std::size_t written = std::wcrtomb(buffer, static_cast<wchar_t>(std::towlower(wc)), &out);
        if (written == static_cast<std::size_t>(-1))
            folded.append(p, used);
        else
            folded.append(buffer, written);
        p += used;
        left -= used;
    }
    return true;
}

std::string collationKey(const std::string &text, locale_t locale)
{
    std::string key(text.size() * 4 + 16, '\0');
    std::size_t needed = strxfrm_l(key.data(), text.c_str(), key.size(), locale);
    if (needed >= key.size()) {
        key.resize(needed + 1);
        needed = strxfrm_l(key.data(), text.c_str(), key.size(), locale);
    }
    key.resize(needed);
    return key;
}

struct SortEntry
{
    bool undecodable = false;
    std::string key;
    std::size_t index = 0;
};

// Sorts FileNames case-insensitively in the user's collation. Each key is
// computed once; names that are not valid text in the user's encoding come
// last, ordered by their ASCII-folded bytes; equal keys fall back to the
// names' bytes, so the order is always the same.
void sortByUserCollation()
{
    const UserLocale locale;
    const ThreadLocaleScope scope(locale.get());

    std::vector<SortEntry> entries(FileNames.size());
    std::string folded;
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
        SortEntry &entry = entries[i];
        entry.index = i;
        if (locale.get() && foldCase(FileNames[i], folded)) {
            entry.key = collationKey(folded, locale.get());
        } else {
            entry.undecodable = true;
            entry.key = asciiLower(FileNames[i]);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const SortEntry &a, const SortEntry &b) {
        if (a.undecodable != b.undecodable)
            return b.undecodable;
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        return FileNames[a.index] < FileNames[b.index];
    });

    std::vector<std::string> sorted;
    sorted.reserve(FileNames.size());
    for (const SortEntry &entry : entries)
        sorted.push_back(std::move(FileNames[entry.index]));
    FileNames = std::move(sorted);
}

void emptyLists()
{
    FileNames.clear();
    FileSizes.clear();
}

// How many entries of MaskExtensions the name's extension (from its last ".",
// ASCII-lower-cased) equals.
std::size_t maskMatches(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::size_t matches = 0;
    for (const std::string &wanted : MaskExtensions) {
        if (wanted.size() != extension.size())
            continue;
        bool equal = true;
        for (std::size_t k = 0; k < wanted.size() && equal; ++k) {
            const char c = extension[k];
            equal = ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) == wanted[k];
        }
        matches += equal ? 1 : 0;
    }
    return matches;
}

// The name once for every equal mask entry.
void appendIfMatching(std::string_view name)
{
    for (std::size_t n = maskMatches(name); n > 0; --n)
        FileNames.emplace_back(name);
}

} // namespace

void startTFiles()
{
    emptyLists();
}

void stopTFiles()
{
    emptyLists();
    FileNames.shrink_to_fit();
    MaskExtensions.clear();
    FileMask.clear();
}

void scanFolder(const std::string &folder, const std::string &mask)
{
    if (mask == "*.*") {
        scanAllEntries(folder);
        return;
    }

    DirectoryHandle dir(folder);
    emptyLists();
    if (!dir.isOpen())
        return;

    // A failed scan leaves both lists empty, never a names list without its sizes.
    try {
        parseMask(mask);
        while (const char *name = dir.nextName())
            appendIfMatching(name);
        sortByUserCollation();
        FileSizes.reserve(FileNames.size());
        for (const std::string &name : FileNames)
            FileSizes.append(measureEntry(dir.fd(), name.c_str()));
    } catch (...) {
        emptyLists();
        throw;
    }
}

void scanAllEntries(const std::string &folder)
{
    DirectoryHandle dir(folder);
    emptyLists();
    if (!dir.isOpen())
        return;

    try {
        while (const char *name = dir.nextName()) {
            FileNames.emplace_back(name);
            FileSizes.append(measureEntry(dir.fd(), name));
        }
    } catch (...) {
        emptyLists();
        throw;
    }
}

void parseMask(const std::string &mask)
{
    const std::string m = replaceAll(mask, "*", "", false);
    if (posOf(m, ";") != 0)
        MaskExtensions = splitText(m, ";");
    else if (posOf(m, ",") != 0)
        MaskExtensions = splitText(m, ",");
    else
        MaskExtensions = {m};
}

void filterEntry(const std::string &name)
{
    appendIfMatching(name);
}
