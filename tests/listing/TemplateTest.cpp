/*
 * Checks how a line template becomes a line of text. The expansion works in steps, one placeholder
 * after another, each replacing its placeholder throughout the text that the steps before have
 * made; a value can thus bring in placeholders that later steps still fill, and the order of the
 * steps shows in the result. Sized values are cut or padded to their width before they go in.
 * Album lines and sample lines share this but treat titles, file names and underscores
 * differently. Field widths and line length are both bounded, and a caller can ask whether its
 * line was cut.
 */
#include <gtest/gtest.h>

#include "listing/Sample.h"
#include "listing/Template.h"

namespace {

using namespace ploq;

TEST(FitToWidth, CutsOrPadsToExactlyTheWidth) {
    EXPECT_EQ(FitToWidth("Joint Stereo", 5), "Joint");
    EXPECT_EQ(FitToWidth("192", 5), "192  ");
    EXPECT_EQ(FitToWidth("44100", 5), "44100");
    EXPECT_EQ(FitToWidth("", 2), "  ");
}

// One step finds its placeholder left to right, without overlaps, letter case ignored, and never
// searches the text it inserted again.
TEST(TemplateStep, FindsLeftToRightWithoutOverlapsAndNeverRescansInsertedText) {
    // Zero widths switch fitting off, so the results below show the replacement alone.
    WidthTexts none;
    none.fill("0");
    const auto line = [&none](std::string_view lineTemplate, Field field, std::string value) {
        TemplateValues values;
        values.sized[static_cast<std::size_t>(field)] = std::move(value);
        return ExpandAlbumLine(lineTemplate, values, none);
    };
    // The first "%" is followed by another "%" and so is plain text; the match starts at the
    // second one.
    EXPECT_EQ(line("%%E", Field::encoder, "LAME"), "%LAME");
    EXPECT_EQ(line("%e-%E", Field::encoder, "x"), "x-x");
    // The inserted text holds the very placeholder being replaced. Searching it again would never
    // come to an end.
    EXPECT_EQ(line("%I", Field::artist, "%I%I"), "%I%I");
    EXPECT_EQ(line("", Field::artist, "x"), "");
    EXPECT_EQ(line("M\xe9%m", Field::chanelmode, "Mono"), "M\xe9Mono");  // other bytes keep their case
}

TEST(WidthFromText, NotAWholeNumberCountsAsZero) {
    EXPECT_EQ(WidthFromText("31"), 31);
    // A negative number is returned as it is; the line functions then treat it like 0 and leave
    // the value unfitted.
    EXPECT_EQ(WidthFromText("-4"), -4);
    for (const char* t : {"", "-", "1.5", "abc", "1,5"}) EXPECT_EQ(WidthFromText(t), 0) << t;
}

// One album line's values; widths given as texts as the width fields hold them.
TemplateValues album() {
    TemplateValues v;
    // Listed in the order of Field, since the steps find a value by its field's number.
    v.sized = {"Some Band", "Some Album", "1999",         "Rock",  "fine",       "0:45:00",
               "192",       "45.0",       "Joint Stereo", "44100", "LAME 3.100", "MUSIC"};
    // Title and file name have no width. Despite this text, sample lines do show them; album lines
    // do not.
    v.title = "never shown";
    v.fileName = "never shown";
    return v;
}

WidthTexts widths(std::initializer_list<std::pair<Field, const char*>> set) {
    WidthTexts w;
    // Starts each field at "0", meaning no fitting, so a case names just the widths it is about.
    for (auto& t : w) t = "0";
    for (auto [f, text] : set) w[static_cast<std::size_t>(f)] = text;
    return w;
}

struct LineCase {
    const char* name;
    // Chooses ExpandAlbumLine when true and ExpandSampleLine when false.
    bool albumLine;
    const char* lineTemplate;
    std::vector<std::pair<std::size_t, const char*>> values;  // overrides of album() by field index
    WidthTexts widths;
    const char* expected;
};

class TemplateLines : public testing::TestWithParam<LineCase> {};

TEST_P(TemplateLines, Expand) {
    const auto& c = GetParam();
    auto v = album();
    for (auto [i, text] : c.values) v.sized[i] = text;
    const std::string line = c.albumLine ? ExpandAlbumLine(c.lineTemplate, v, c.widths)
                                         : ExpandSampleLine(c.lineTemplate, v, c.widths);
    EXPECT_EQ(line, c.expected);
}

constexpr std::size_t kArtist = static_cast<std::size_t>(Field::artist);

// The cases with placeholders inside the artist pin the order of steps. "A%YB" becomes "A1999B"
// because the year comes after the artist, while "A%EB" stays because the encoder's step is
// already over. In the fitted case "ab%A" fills its width of 4 exactly, and the album step then
// makes it "abSome Album", 12 characters: widths hold for the value going in, not for the finished
// column. In album lines "%N" vanishes but "%L" is left standing, and underscores turn into spaces
// whether they come from the template or from a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateLines,
    testing::Values(
        LineCase{"LowerCasePlaceholders", true, "%i %a", {}, widths({}), "Some Band Some Album"},
        LineCase{"PercentBeforeE", true, "%%E", {}, widths({}), "%LAME 3.100"},
        LineCase{"ArtistHoldingYearGetsTheYear", true, "%I", {{kArtist, "A%YB"}}, widths({}), "A1999B"},
        LineCase{"ArtistHoldingEKeepsIt", true, "%I", {{kArtist, "A%EB"}}, widths({}), "A%EB"},
        LineCase{
            "TitleRemovedAndFileNameKeptInAlbumLines", true, "[%N|%n|%L|%l]", {}, widths({}), "[||%L|%l]"},
        LineCase{
            "TitleAndFileNameInSampleLines", false, "[%N|%L]", {}, widths({}), "[never shown|never shown]"},
        LineCase{
            "UnderscoresBecomeSpacesInAlbumLines", true, "a_b %I", {{kArtist, "x_y"}}, widths({}), "a b x y"},
        LineCase{"UnderscoresStayInSampleLines", false, "a_b %I", {{kArtist, "x_y"}}, widths({}), "a_b x_y"},
        LineCase{"FittedValueMadeLongerByALaterStep",
                 true,
                 "%I|",
                 {{kArtist, "ab%A"}},
                 widths({{Field::artist, "4"}}),
                 "abSome Album|"},
        LineCase{"WidthsCutAndPad",
                 true,
                 "%M|%B|%S",
                 {},
                 widths({{Field::chanelmode, "5"}, {Field::bitrate, "5"}, {Field::samplerate, "5"}}),
                 "Joint|192  |44100"},
        LineCase{"ZeroNegativeAndNonNumericWidthsLeaveValues",
                 true,
                 "%M|%B|%S",
                 {},
                 widths({{Field::chanelmode, "-4"}, {Field::bitrate, "1.5"}, {Field::samplerate, "-"}}),
                 "Joint Stereo|192|44100"},
        LineCase{"EmptyTemplate", true, "", {}, widths({}), ""},
        LineCase{"NoPlaceholders", false, "plain_text", {}, widths({}), "plain_text"}),
    [](const testing::TestParamInfo<LineCase>& p) { return p.param.name; });

TEST(TemplateLines, HugeWidthsArePaddedOnlyWhereUsedAndAtMostToTheLimit) {
    auto w = widths({});
    // The largest 32-bit number; padding even one value to it would take 2 GB.
    for (auto& t : w) t = "2147483647";
    EXPECT_EQ(ExpandSampleLine("%N", album(), w), "never shown");
    const std::string line = ExpandAlbumLine("%Y|", album(), w);
    // The year padded to the limit, plus one for the "|".
    EXPECT_EQ(line.size(), static_cast<std::size_t>(kMaxFieldWidth) + 1);
    EXPECT_EQ(line.substr(0, 5), "1999 ");
}

// Values holding the placeholders of later steps multiply a line at every step: 125 "%A" in
// the artist, 125 "%Y" in the album, ... would make gigabytes. Every text of the expansion
// stops at the bound instead, and the caller learns that the line was cut.
TEST(TemplateLines, AmplifyingValuesStopAtTheLineBound) {
    auto v = album();
    const auto repeat = [](const char* placeholder) {
        std::string text;
        for (int i = 0; i < 125; ++i) text += placeholder;
        return text;
    };
    // Without a bound, a single "%I" would grow to 125 "%A", then 15625 "%Y", 1953125 "%G" and
    // 244140625 "%C", each of which becomes the four bytes of "fine": nearly a gigabyte.
    v.sized[kArtist] = repeat("%A");
    v.sized[static_cast<std::size_t>(Field::album)] = repeat("%Y");
    v.sized[static_cast<std::size_t>(Field::year)] = repeat("%G");
    v.sized[static_cast<std::size_t>(Field::genre)] = repeat("%C");
    // With the default widths the values are cut before they go in and grow less, yet the line
    // must still reach the bound.
    for (const auto& w : {widths({}), DefaultWidthTexts()}) {
        bool cut = false;
        const std::string line = ExpandAlbumLine(DefaultTemplate, v, w, &cut);
        EXPECT_TRUE(cut);
        EXPECT_LE(line.size(), kMaxLineLength);
        // Cleared so that the next check cannot pass on the first call's answer.
        cut = false;
        EXPECT_LE(ExpandSampleLine(std::string(10000, 'x') + "%A%A%A%A%A%A%A%A", v, w, &cut).size(),
                  kMaxLineLength);
        EXPECT_TRUE(cut);
    }
    // With no widths every step fills the line: it ends exactly at the bound, made of the
    // comment that the last steps put in place of the genre's "%C".
    bool cut = false;
    const std::string line = ExpandAlbumLine("%I", v, widths({}), &cut);
    ASSERT_EQ(line.size(), kMaxLineLength);
    EXPECT_EQ(line.substr(0, 8), "finefine");
}

TEST(TemplateLines, LinesUpToTheBoundAreWhole) {
    // Starts as true, so the check for false proves that the function also writes the flag when
    // nothing was cut.
    bool cut = true;
    const std::string exact(kMaxLineLength, 'a');
    EXPECT_EQ(ExpandAlbumLine(exact, album(), widths({}), &cut), exact);
    EXPECT_FALSE(cut);
    // "%Y" becomes "1999": two bytes more, one byte past the bound.
    const std::string longer = std::string(kMaxLineLength - 3, 'a') + "%Y";
    EXPECT_EQ(ExpandAlbumLine(longer, album(), widths({}), &cut),
              std::string(kMaxLineLength - 3, 'a') + "199");
    EXPECT_TRUE(cut);
    // The template alone is one byte too long here, so the bound holds even where no placeholder
    // is replaced.
    EXPECT_EQ(ExpandAlbumLine(exact + "b", album(), widths({}), &cut), exact);
    EXPECT_TRUE(cut);
}

TEST(SampleLines, DefaultTemplateAndWidths) {
    const std::string preview = PreviewLine(DefaultTemplate, DefaultWidthTexts());
    EXPECT_EQ(preview,
              "Smashing Pumpkins               Greatest Hits                         2001 MP3#07 192/6     "
              "0:04:23  Lame 3.89");
    // The lengths differ by 2 because the encoder stands last and is not padded: "Lame 3.89" has 9
    // characters and "encoder" has 7. The columns before it take the same room in both lines,
    // which keeps the header above its values.
    EXPECT_EQ(preview.size(), 110u);
    const std::string header = HeaderLine(DefaultTemplate, DefaultWidthTexts());
    EXPECT_EQ(header,
              "artist                          album                                 year MP3#07 bit/file  "
              "duration encoder");
    EXPECT_EQ(header.size(), 108u);
}

TEST(SampleLines, UnsizedAndNarrowedFields) {
    auto w = DefaultWidthTexts();
    // Keeps its underscores, as the preview is a sample line.
    EXPECT_EQ(PreviewLine("%l", w), "Smashing_Pumpkins_-_01_-_Shiva.mp3");
    EXPECT_EQ(PreviewLine("%N", w), "Shiva");
    EXPECT_EQ(PreviewLine("%C", w), "check out " + std::string(kLyricsSite) + " for lyrics");
    // The width cuts the preview's value and the header's word alike, so a narrowed column stays
    // aligned.
    w[static_cast<std::size_t>(Field::drive)] = "3";
    EXPECT_EQ(PreviewLine("%R", w), "MP3");
    EXPECT_EQ(HeaderLine("%R", w), "lab");
}

}  // namespace
