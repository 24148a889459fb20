#include "platform/LineCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ploq {
namespace {

TEST(IcuLocaleFor, MapsPosixNamesToIcuLocales) {
    struct Case {
        const char* posix;
        const char* icu;
    };
    const Case cases[] = {{"C", ""},
                          {"POSIX", ""},
                          {"C.UTF-8", ""},
                          {"", ""},
                          {"cs_CZ.UTF-8", "cs_CZ"},
                          {"de_DE", "de_DE"},
                          {"sr_RS@latin", "sr_Latn_RS"},
                          {"en_US.ISO-8859-1@euro", "en_US"}};
    for (const auto& c : cases) EXPECT_EQ(IcuLocaleFor(c.posix), c.icu) << c.posix;
}

// In the C locale the root order applies: letters alphabetically whatever their case (not
// every capital first), and case alone never makes two lines differ.
TEST(LineComparer, RootOrderIgnoresCaseButNotAccents) {
    const LineComparer c("C.UTF-8");
    EXPECT_EQ(c.compare("abba", "ABBA"), 0);
    EXPECT_LT(c.compare("a", "B"), 0);
    EXPECT_LT(c.compare("B", "c"), 0);
    EXPECT_LT(c.compare("", "a"), 0);
    EXPECT_LT(c.compare("", " "), 0);
    EXPECT_NE(c.compare("e", "\xe9"), 0);  // é in code page 1252: an accent is a secondary difference
    EXPECT_LT(c.compare("e", "\xe9"), 0);
    EXPECT_LT(c.compare("\xe9", "f"), 0);
    EXPECT_EQ(c.sortKey("Some Band"), c.sortKey("SOME band"));
}

TEST(LineComparer, FollowsTheLocalesOwnOrder) {
    // Czech sorts "ch" after "h"; the root order puts it between "c" and "d".
    const LineComparer czech("cs_CZ.UTF-8"), root("C");
    EXPECT_GT(czech.compare("chata", "hora"), 0);
    EXPECT_LT(root.compare("chata", "hora"), 0);
}

// order() compares lines instead of making their keys: it must give the keys' order, equal
// lines (by the collation: case, the same text) in the order given.
TEST(LineComparer, OrderIsTheSortKeysOrder) {
    const std::vector<std::string> lines = {
        "hora", "chata", "Chata", "cz",   "",          " ",        "ABBA",   "abba", "e",
        "\xe9", "f",     "Zebra", "10",   "9",         "a-b",      "ab",     "a b",  "\xe9t\xe9",
        "ete",  "Hora",  "aa",    "\xe5", "Artist 10", "Artist 1", "artist", "\x80", "\xff"};
    for (const char* locale : {"C", "cs_CZ.UTF-8", "da_DK.UTF-8", "de_DE"}) {
        const LineComparer comparer(locale);
        std::vector<std::size_t> expected(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return comparer.sortKey(lines[a]) < comparer.sortKey(lines[b]);
        });
        EXPECT_EQ(comparer.order(lines), expected) << locale;
    }
}

}  // namespace
}  // namespace ploq
