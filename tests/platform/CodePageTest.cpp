#include <gtest/gtest.h>

#include <cctype>

#include "platform/CodePage.h"

namespace {

using ploq::AnsiToUtf8;
using ploq::CodePageForLocale;
using ploq::Utf16ToAnsi;
using ploq::Utf8ToAnsi;

struct LocaleCase {
    const char* locale;
    int codePage;
};

class LocaleTable : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTable, ChoosesTheWindowsCodePage) {
    EXPECT_EQ(CodePageForLocale(GetParam().locale), GetParam().codePage) << GetParam().locale;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTable,
    testing::Values(LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"C.UTF-8", 1252},
                    LocaleCase{"", 1252}, LocaleCase{"en_US.UTF-8", 1252}, LocaleCase{"de_DE@euro", 1252},
                    LocaleCase{"cs_CZ.UTF-8", 1250}, LocaleCase{"sk_SK", 1250},
                    LocaleCase{"pl_PL.UTF-8", 1250}, LocaleCase{"hu_HU", 1250}, LocaleCase{"sl_SI", 1250},
                    LocaleCase{"hr_HR", 1250}, LocaleCase{"ro_RO", 1250}, LocaleCase{"sq_AL", 1250},
                    LocaleCase{"bs_BA", 1250}, LocaleCase{"sr_RS@latin", 1250},
                    LocaleCase{"sr_Latn_RS", 1250}, LocaleCase{"sr_RS", 1251},
                    LocaleCase{"ru_RU.KOI8-R", 1251}, LocaleCase{"uk_UA", 1251}, LocaleCase{"bg_BG", 1251},
                    LocaleCase{"be_BY", 1251}, LocaleCase{"mk_MK", 1251}, LocaleCase{"el_GR", 1253},
                    LocaleCase{"tr_TR", 1254}, LocaleCase{"az_AZ", 1254}, LocaleCase{"he_IL", 1255},
                    LocaleCase{"ar_EG", 1256}, LocaleCase{"fa_IR", 1256}, LocaleCase{"ur_PK", 1256},
                    LocaleCase{"et_EE", 1257}, LocaleCase{"lv_LV", 1257}, LocaleCase{"lt_LT", 1257},
                    LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH", 874}, LocaleCase{"ja_JP.UTF-8", 932},
                    LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_SG", 936}, LocaleCase{"ko_KR", 949},
                    LocaleCase{"zh_TW", 950}, LocaleCase{"zh_HK", 950}),
    [](const testing::TestParamInfo<LocaleCase>& p) {
        std::string name = std::string("L_") + p.param.locale;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name + "_" + std::to_string(p.index);
    });

struct ByteCase {
    int codePage;
    std::string ansi;
    std::string utf8;
};

class ByteTable : public testing::TestWithParam<ByteCase> {};

TEST_P(ByteTable, DecodesAndEncodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(AnsiToUtf8(c.ansi, c.codePage), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, c.codePage), c.ansi);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ByteTable,
    testing::Values(ByteCase{1252, "abc", "abc"}, ByteCase{1252, "\x80", "\u20ac"},  // euro sign
                    ByteCase{1252, "\xe9\xdf", "\u00e9\u00df"},                      // é ß
                    ByteCase{1252, "\x81\x8d\x8f\x90\x9d",
                             "\u0081\u008d\u008f\u0090\u009d"},                      // undefined: C1
                    ByteCase{1250, "\x8a\x9e\xe8\xf8", "\u0160\u017e\u010d\u0159"},  // Š ž č ř
                    ByteCase{1250, "\x81\x83", "\u0081\u0083"},
                    ByteCase{1251, "\xc0\xff\xa8", "\u0410\u044f\u0401"},  // А я Ё
                    ByteCase{1251, "\x98", "\u0098"}, ByteCase{1253, "\xc1\xf9", "\u0391\u03c9"},
                    ByteCase{874, "\xa1", "\u0e01"}),
    [](const testing::TestParamInfo<ByteCase>& p) {
        return "cp" + std::to_string(p.param.codePage) + "_" + std::to_string(p.index);
    });

TEST(CodePage, EveryByteOfEverySingleByteCodePageSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (int cp : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        const std::string utf8 = AnsiToUtf8(all, cp);
        EXPECT_EQ(Utf8ToAnsi(utf8, cp), all) << "code page " << cp;
    }
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
    EXPECT_EQ(Utf8ToAnsi("a\u0141b\u4e00", 1252), "a?b?");  // Ł and a CJK character
    EXPECT_EQ(Utf8ToAnsi("\u0141", 1250), "\xa3");          // Ł is in 1250
    EXPECT_EQ(Utf8ToAnsi("x\xff\xfe"
                         "y",
                         1252),
              "x??y");  // broken UTF-8
    EXPECT_EQ(Utf16ToAnsi(u"Caf\u00e9 \u0416", 1252), "Caf\xe9 ?");
    EXPECT_EQ(Utf16ToAnsi(std::u16string(1, u'\xd800'), 1252), "?");  // lone surrogate
}

TEST(CodePage, MultiByteCodePagesGoThroughTheirTables) {
    const std::string sjis = "\x93\xfa\x96\x7b";  // 日本 in code page 932
    EXPECT_EQ(AnsiToUtf8(sjis, 932), "\u65e5\u672c");
    EXPECT_EQ(Utf8ToAnsi("\u65e5\u672c", 932), sjis);
    EXPECT_EQ(Utf8ToAnsi("\u0416", 936).size(), 2u);  // Cyrillic is in GBK
}

// Any bytes survive the way through Unicode and back in the double-byte code pages too: bytes
// that form no character, and pairs whose character encodes to other bytes (932 has two codes
// for several hundred characters), decode to escapes that encode back to the same bytes.
TEST(CodePage, AnyBytesOfTheDoubleByteCodePagesSurviveTheRoundTrip) {
    std::string lines;
    for (int b = 1; b < 256; ++b) lines += std::string(1, static_cast<char>(b)) + "\r\n";
    std::string pairs;  // every lead byte with a spread of second bytes, and lone bytes between
    for (int lead = 0x80; lead < 0x100; ++lead)
        for (int trail = 0x30; trail < 0x100; trail += 7)
            pairs += {static_cast<char>(lead), static_cast<char>(trail)};
    std::uint32_t seed = 12345;
    std::string noise;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(1 + (seed >> 16) % 255);
    }
    for (int cp : {932, 936, 949, 950})
        for (const std::string* bytes : {&lines, &pairs, &noise})
            EXPECT_TRUE(Utf8ToAnsi(AnsiToUtf8(*bytes, cp), cp) == *bytes) << "code page " << cp;

    // 0xED 0x40 is the second code of U+7E8A in 932, which encodes as 0xFA 0x5C: it is kept as
    // its two bytes. So is a lead byte at the end, and a byte that is no character.
    EXPECT_EQ(AnsiToUtf8("\xfa\x5c", 932), "\u7e8a");
    EXPECT_EQ(AnsiToUtf8("\xed\x40", 932), "\U000f00ed\U000f0040");
    EXPECT_EQ(AnsiToUtf8("a\x93", 932), "a\U000f0093");
    EXPECT_EQ(AnsiToUtf8("\xa0\xfd", 932), "\U000f00a0\U000f00fd");
    EXPECT_EQ(Utf8ToAnsi("\u0e01\u7e8a", 932), "?\xfa\x5c");  // Thai is not in 932
}

}  // namespace
