#include "platform/DisplayWidth.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "listing/Template.h"

namespace ploq {
namespace {

struct FitCase {
    const char* name;
    std::string text;
    int columns;  // DisplayWidth(text)
    int width;
    std::string fitted;
};

class FitTable : public testing::TestWithParam<FitCase> {};

TEST_P(FitTable, MeasuresAndFits) {
    const auto& c = GetParam();
    EXPECT_EQ(DisplayWidth(c.text), c.columns);
    const std::string fitted = FitToColumns(c.text, c.width);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(DisplayWidth(fitted), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FitTable,
    testing::Values(
        FitCase{"AsciiCut", "Pink Floyd", 10, 4, "Pink"}, FitCase{"AsciiPad", "Yes", 3, 6, "Yes   "},
        // A decomposed accent stays with its letter; a byte cut would drop it.
        FitCase{"DecomposedAccent", "Cafe\u0301 Tacvba", 11, 4, "Cafe\u0301"},
        FitCase{"PrecomposedAccent", "Caf\u00e9 Tacvba", 11, 6, "Caf\u00e9 T"},
        // "—" is East Asian Ambiguous: one column.
        FitCase{"Cyrillic", "Кино — Группа крови", 19, 8, "Кино — Г"},
        FitCase{"Greek", "Ελληνικά", 8, 10, "Ελληνικά  "},
        FitCase{"KanjiExactFit", "坂本龍一", 8, 8, "坂本龍一"},
        // A 2-column character that meets the last free column leaves a space there.
        FitCase{"KanaWideAtTheCut", "ゆらゆら帝国", 12, 7, "ゆらゆ "},
        FitCase{"WideIntoOneColumn", "坂本", 4, 1, " "},
        // The voiced sound mark joins its letter's cluster but has a column of its own.
        FitCase{"HalfwidthKatakana", "ｼﾞｬｽﾞ", 5, 4, "ｼﾞｬ "},
        FitCase{"HangulSyllables", "한국어", 6, 5, "한국 "},
        // The same two syllables as conjoining jamo: leading, vowel and final jamo are one cluster.
        FitCase{"HangulJamo", "\u1112\u1161\u11ab\u1100\u116e\u11a8", 4, 3, "\u1112\u1161\u11ab "},
        FitCase{"FullwidthLatin", "ＡＢＣ", 6, 5, "ＡＢ "},
        FitCase{"EmojiZwjSequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467!", 3, 2,
                "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        FitCase{"EmojiZwjSequenceAtTheCut", "a\U0001F468\u200D\U0001F469\u200D\U0001F467", 3, 2, "a "},
        // U+FE0F asks for the picture (2 columns); the same heart without it is text (1).
        FitCase{"EmojiPresentationSelector", "\u2764\uFE0F\u2764", 3, 2, "\u2764\uFE0F"},
        FitCase{"SoftHyphen", "Ab\u00ADcd", 4, 3, "Ab\u00ADc"},
        FitCase{"ZeroWidthSpace", "a\u200Bbc", 3, 2, "a\u200Bb"},
        FitCase{"MixedExactFit", "Björk – 坂本龍一", 16, 16, "Björk – 坂本龍一"},
        // Invalid bytes are one column each and are kept as they are.
        FitCase{"InvalidBytes", "a\xFF\xFEz", 4, 3, "a\xFF\xFE"},
        FitCase{"TruncatedSequence", "\xE3\x81x", 3, 4, "\xE3\x81x "},
        FitCase{"InvalidByteWithMark", "\xFF\u0301z", 2, 1, "\xFF\u0301"},
        FitCase{"CrLfIsOneCluster", "a\r\nb", 3, 2, "a\r\n"}),
    [](const testing::TestParamInfo<FitCase>& p) { return std::string(p.param.name); });

TEST(DisplayWidth, CountsColumnsByTheWidthRules) {
    struct Case {
        const char* text;
        int columns;
    };
    const Case cases[] = {
        {"", 0},
        {"±½×", 3},                   // East Asian Ambiguous: narrow
        {"\u263A", 1},                // an emoji whose default is text
        {"\u263A\uFE0F", 2},          // ... shown as a picture
        {"\u00A9\uFE0F", 2},          // the same for a Latin-1 character
        {"1\uFE0F\u20E3", 2},         // keycap
        {"\U0001F1E8\U0001F1FF", 2},  // a flag: two regional indicators
        {"\U0001F44D\U0001F3FD", 2},  // with a skin-tone modifier
        {"\u00AD\u2060\uFE00", 0},    // soft hyphen, word joiner, a lone variation selector
        {"\u1161\u11A8", 0},          // vowel and final jamo without a leading consonant
        {"Bj\xF6rk", 5},              // code page 1252 text taken for UTF-8
        {"\xED\xA0\x80", 3},          // an encoded surrogate: three invalid bytes
        {"\xF0\x9F\x98", 3},          // a 4-byte sequence cut short
        {"\tx", 2},                   // a tab is one column, as in a byte width
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;
}

TEST(FitToColumns, PrintableAsciiFitsAsBytesDo) {
    for (const std::string_view text : {"", "A", "The Wall", "~!@#$%^&*()_+{}|:<>?`-=[]\\;',./ 0123456789"})
        for (int width = 1; width <= static_cast<int>(text.size()) + 2; ++width)
            EXPECT_EQ(FitToColumns(text, width), FitToWidth(text, width)) << text << " / " << width;
}

// Long texts are decoded a window at a time. Where a window ends inside a cluster (a base with
// many marks, an emoji sequence, a flag whose pairs count from the start of the run), the
// cluster must still be measured and kept whole. The different lengths move the window's end
// to different places within a cluster.
TEST(FitToColumns, ClustersStayWholeAcrossDecodingWindows) {
    std::string marks;
    for (int i = 0; i < 500; ++i) marks += "\u0301";
    EXPECT_EQ(FitToColumns("a" + marks + "b", 1), "a" + marks);
    EXPECT_EQ(DisplayWidth("a" + marks + "b"), 2);

    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string families;
    for (int i = 0; i < 2000; ++i) families += family;
    for (int width : {3999, 3000, 2001}) {
        std::string expected;
        for (int i = 0; i < width / 2; ++i) expected += family;
        if (width % 2 != 0) expected += " ";
        EXPECT_TRUE(FitToColumns(families, width) == expected) << width;  // too long to print
    }

    std::string flags;
    for (int i = 0; i < 20000; ++i) flags += "\U0001F1E8\U0001F1FF";
    for (const char* lead : {"\u00e9", "\u20AC", "\U0001D11E", "\u00e9\u20AC"})
        EXPECT_EQ(DisplayWidth(lead + flags), DisplayWidth(lead) + 2 * 20000) << lead;

    std::string accents;  // 5 bytes a column
    for (int i = 0; i < 30000; ++i) accents += "e\u0301\u0302";
    EXPECT_EQ(DisplayWidth(accents), 30000);
    EXPECT_TRUE(FitToColumns(accents + "!", 30000) == accents);
}

TEST(FitToColumns, ThreadsFitAtTheSameTime) {
    const std::string text = "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 坂本龍一 ｼﾞｬｽﾞ";
    const std::string expected = FitToColumns(text, 12);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                if (FitToColumns(text, 12) != expected || DisplayWidth(text) != 22) ++wrong[t];
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(expected, "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 坂本");
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace ploq
