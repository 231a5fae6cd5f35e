/*
 * Sorts names case-insensitively by the user's locale: each name is lower-cased with towlower
 * under the user's LC_CTYPE and turned into a strxfrm key under its LC_COLLATE, once per name, and
 * the keys are then compared as bytes. UserLocale owns the locale object and ThreadLocaleScope
 * installs it on the calling thread only for the sort, so other threads keep their own.
 */
#include "compareNames.h"

#include "paths.h"

#include <locale.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>

namespace {

// The user's collation and character classes (LC_COLLATE, LC_CTYPE from the
// environment), or the C locale when those cannot be had.
class UserLocale
{
public:
    // The empty name takes the categories from the environment's LC_* and LANG variables.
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
    // uselocale returns the thread's previous locale, which the destructor puts back; with a null
    // locale nothing is switched.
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
bool lowerCaseInLocale(const std::string &name, std::string &folded)
{
    folded.clear();
    folded.reserve(name.size());
    std::mbstate_t in{};
    const char *p = name.data();
    std::size_t left = name.size();
    while (left > 0) {
        wchar_t wc = 0;
        // -1 is an invalid sequence and -2 an incomplete one at the end; either makes the whole
        // name undecodable.
        std::size_t used = std::mbrtowc(&wc, p, left, &in);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2))
            return false;
        // A null byte converts with a return of 0, so it is counted as one byte to keep moving.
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
    // First guess: four bytes per input byte plus 16, so "abc" gets 28.
    std::string key(text.size() * 4 + 16, '\0');
    std::size_t needed = strxfrm_l(key.data(), text.c_str(), key.size(), locale);
    // strxfrm_l returns the key's full length without the terminator, so a result at or over the
    // buffer size means the key was cut and is redone with exactly needed + 1 bytes.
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

} // namespace

// Each key is computed once, not in every comparison.
void sortNamesIgnoringCase(std::vector<std::string> &names)
{
    const UserLocale locale;
    const ThreadLocaleScope scope(locale.get());

    std::vector<SortEntry> entries(names.size());
    std::string folded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SortEntry &entry = entries[i];
        entry.index = i;
        if (locale.get() && lowerCaseInLocale(names[i], folded)) {
            entry.key = collationKey(folded, locale.get());
        } else {
            entry.undecodable = true;
            entry.key = asciiLower(names[i]);
        }
    }
    std::sort(entries.begin(), entries.end(), [&names](const SortEntry &a, const SortEntry &b) {
        if (a.undecodable != b.undecodable)
            return b.undecodable;
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        // Equal keys fall back to the original bytes, making the order total.
        return names[a.index] < names[b.index];
    });

    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const SortEntry &entry : entries)
        sorted.push_back(std::move(names[entry.index]));
    names = std::move(sorted);
}
