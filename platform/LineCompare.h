#pragma once
// Comparison of list lines as the user's locale orders text, letter case ignored: an ICU
// collator of the collation locale at secondary strength, applied to the line decoded from
// the ANSI code page. The C and POSIX locales (C.UTF-8 included) use ICU's root order, not
// ICU's own default for them ("en_US_POSIX", which puts every capital first).

#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace ploq {

class LineComparer {
public:
    // localeName: a POSIX locale name such as "cs_CZ.UTF-8"; by default the process's
    // collation locale (LC_ALL, else LC_COLLATE, else LANG).
    LineComparer();
    explicit LineComparer(std::string_view localeName);
    ~LineComparer();
    LineComparer(const LineComparer&) = delete;
    LineComparer& operator=(const LineComparer&) = delete;

    // Below, equal to or above 0 as a orders before, with or after b.
    int compare(std::string_view a, std::string_view b) const;
    // A key whose byte order (std::string's operator<) is the line order: equal keys for
    // equal lines. Cheaper than compare() when one line meets many others.
    std::string sortKey(std::string_view line) const;
    // The lines' indexes in line order, equal lines in the order given: the order of their sort
    // keys, found by comparing the lines (most pairs differ early) rather than making a key of
    // each whole line.
    std::vector<std::size_t> order(const std::vector<std::string>& lines) const;
    // A key that is equal for lines that count as the same line when duplicates are removed:
    // the sort key, and in the unicode list the sort key of the line's full case folding, so
    // that "STRASSE" and "straße" are one line there.
    std::string equalityKey(std::string_view line) const;

private:
    std::string keyOf(const std::u16string& text, std::string_view line) const;
    UCollator* collator_ = nullptr;
};

// The process's collation locale name from the environment; "C" when none is set.
std::string CollationLocaleName();
// The ICU locale for a POSIX locale name: "" (root) for C and POSIX, "cs_CZ" for
// "cs_CZ.UTF-8", "sr_Latn_RS" for "sr_RS@latin".
std::string IcuLocaleFor(std::string_view posixLocale);

}  // namespace ploq
