#include "listing/ListText.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace ploq {
namespace {

TEST(ListText, RowsAreThePiecesBetweenLineBreaks) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        const ListText list{std::string(c.text)};
        EXPECT_EQ(list.lines(), c.lines) << c.text;
        EXPECT_EQ(list.rowCount(), c.lines.size()) << c.text;
    }
}

TEST(ListText, AppendingALineKeepsOneLineBreakBetweenLines) {
    ListText list;
    list.appendLine("a");
    EXPECT_EQ(list.text(), "a\r\n");
    list.appendLine("");
    EXPECT_EQ(list.text(), "a\r\n\r\n");
    list.setText("x");  // edited by hand, no final line break
    list.appendLine("b");
    list.appendLine("c");
    EXPECT_EQ(list.text(), "x\r\nb\r\nc");
}

// A zero byte (the separator in a comment, for one) would cut the list when it is saved and
// loaded again: it becomes a space. Line breaks inside a line become CR LF, as loading makes them.
TEST(ListText, AppendedLinesHoldNoZeroBytesAndOnlyCrLfBreaks) {
    ListText list;
    list.appendLine(std::string("eng\0comment", 11));
    list.appendLine("one\ntwo\rthree\r\nfour");
    EXPECT_EQ(list.text(), "eng comment\r\none\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_EQ(ListText::FromFileBytes(list.text()), list.text());
}

TEST(ListText, FromFileBytesEndsAtZeroAndMakesEveryBreakCrLf) {
    EXPECT_EQ(ListText::FromFileBytes(std::string("a\nb\rc\r\nd\0e\nf", 13)), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(ListText::FromFileBytes("a\n\n"), "a\r\n\r\n");
    EXPECT_EQ(ListText::FromFileBytes("\r\r\n"), "\r\n\r\n");
}

TEST(ListText, SortIsCaseInsensitiveStableAndPutsEmptyLinesFirst) {
    ListText list("b\r\nA\r\n\r\na\r\nB\r\nzz\r\n\r\nABBA");
    list.sort();
    // Equal lines keep their order: A before a, b before B.
    EXPECT_EQ(list.text(), "\r\n\r\nA\r\na\r\nABBA\r\nb\r\nB\r\nzz\r\n");
    ListText empty;
    empty.sort();
    EXPECT_EQ(empty.text(), "");
}

TEST(ListText, RemoveDuplicatesKeepsTheLastOfEqualLinesAndNoEmptyLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"later copy wins", "x\r\ny\r\nx\r\nz\r\nx\r\n", "y\r\nz\r\nx\r\n"},
        {"case ignored, own case kept", "Abba\r\nABBA\r\n", "ABBA\r\n"},
        {"empty lines go", "a\r\n\r\nb\r\n\r\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"blank lines are lines", " \r\n \r\n", " \r\n"},
        {"nothing to remove", "a\r\nb", "a\r\nb"},
        {"empty list", "", ""},
        {"only empty lines", "\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        ListText list{std::string(c.before)};
        list.removeDuplicates();
        EXPECT_EQ(list.text(), c.after) << c.name;
    }
}

// The unicode list sorts and compares the UTF-8 text with the same collator: letter case and
// what the collator folds at its secondary strength ("ß" is "ss" there) make no difference,
// accents do.
TEST(ListText, TheUnicodeListComparesItsUtf8Text) {
    struct UnicodeText {
        UnicodeText() { SetUnicodeText(true); }
        ~UnicodeText() { SetUnicodeText(false); }
    } unicode;
    ListText dupes{
        std::string("stra\xC3\x9F"
                    "e\r\nSTRASSE\r\nStra\xC3\x9F"
                    "e\r\n\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n"
                    "\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE\r\nc\xC3\xB4te\r\ncote\r\n")};
    dupes.removeDuplicates();
    EXPECT_EQ(dupes.text(),
              "Stra\xC3\x9F"
              "e\r\n\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE\r\nc\xC3\xB4te\r\ncote\r\n");
    ListText sorted{std::string("\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n\xC3\x89t\xC3\xA9\r\nzoo\r\nabc\r\n")};
    sorted.sort();
    EXPECT_EQ(sorted.text(), "abc\r\n\xC3\x89t\xC3\xA9\r\nzoo\r\n\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n");
}

}  // namespace
}  // namespace ploq
