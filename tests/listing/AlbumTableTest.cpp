/*
 * Tests what becomes of finished albums: table rows that are sorted, filtered, totalled and
 * charted, and an HTML page. Most tests describe albums with chained setters, have MakeAlbum turn
 * them into records and TableRows into rows, and then identify the rows by artist name, so the
 * artist names within one set must differ. The filter and overview tests share the five rows of
 * FilterRows, and their expected lists and counts depend on every value there. One test takes its
 * albums from a real AlbumLister run over MP3 files instead.
 */
#include "listing/AlbumTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fixtures/Mp3Files.h"
#include "fixtures/TempDir.h"
#include "listing/AlbumLister.h"
#include "listing/Records.h"
#include "platform/CodePage.h"

namespace ploq {
namespace {

using namespace test;

// An album as the fold would make it, with only what the table reads.
struct Made {
    explicit Made(std::string name) : artist(std::move(name)) {}
    // Each setter assigns first and then yields *this through the comma operator, so calls chain
    // on a temporary. That temporary lives until the end of the full expression, which is enough
    // because MakeAlbum copies what it needs.
    Made& Year(std::string v) { return year = std::move(v), *this; }
    Made& Genre(std::string v) { return genre = std::move(v), *this; }
    Made& Files(std::int64_t v) { return files = v, *this; }
    Made& Seconds(std::int64_t v) { return seconds = v, *this; }
    Made& Bytes(std::uint64_t v) { return bytes = v, *this; }
    Made& Rates(std::vector<std::int64_t> v) { return rates = std::move(v), *this; }
    Made& Vbr() { return vbr = true, *this; }
    Made& Formats(std::vector<std::string> v) { return formats = std::move(v), *this; }
    Made& Flag(AlbumFlag v) { return flags.push_back(v), *this; }
    std::string artist, year, genre;
    // Tests rely on these defaults without naming them: "files=1" in the filter test, and "1.0 MB"
    // and "0:01:00" in the page test, come from here.
    std::int64_t files = 1, seconds = 60;
    std::uint64_t bytes = 1048576;
    std::vector<std::int64_t> rates = {192};
    bool vbr = false;
    std::vector<std::string> formats = {"MP3"};
    std::vector<AlbumFlag> flags;
};
Album MakeAlbum(const Made& m) {
    Album a;
    a.folder = "/music/" + m.artist;
    // Both halves of every text pair get the same string, so no expectation depends on which half
    // the table reads.
    a.artist = {m.artist, m.artist};
    a.album = {"Album", "Album"};
    a.year = {m.year, m.year};
    a.genre = {m.genre, m.genre};
    a.files = m.files;
    a.milliseconds = m.seconds * 1000;
    a.bytes = m.bytes;
    // Derived from the same byte count as a.bytes, so the two sizes cannot disagree: the default
    // 1048576 bytes give 1.0.
    a.sizeMB = static_cast<long double>(m.bytes) / 1048576.0L;
    a.constantRates = m.rates;
    a.variableRate = m.vbr;
    // An album with neither a constant nor a variable rate stands for one without audio, so it
    // gets no sample rate either.
    if (!m.rates.empty() || m.vbr) a.sampleRates = {44100};
    a.formats = m.formats;
    // The flag's enum value is its index in a.flags.
    for (const auto flag : m.flags) a.flags[static_cast<std::size_t>(flag)] = true;
    return a;
}

std::vector<std::string> Artists(const std::vector<TableRow>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.texts[0]);
    return names;
}

// Takes the rows by value, so the caller's order survives and one set can be sorted by several
// columns. The sort is stable: rows that RowLess finds equal stay in the order they came in.
std::vector<std::string> Sorted(std::vector<TableRow> rows, TableColumn column) {
    std::stable_sort(rows.begin(), rows.end(),
                     [column](const TableRow& a, const TableRow& b) { return RowLess(a, b, column); });
    return Artists(rows);
}

// Numbers sort as numbers, texts as the list collates them (accents and case secondary), years
// by their number with the albums that have none last, bit rates with VBR after the numbers.
TEST(AlbumTable, SortsEachKindOfColumn) {
    SetUnicodeText(true);
    const std::vector<TableRow> rows = TableRows({
        MakeAlbum(Made("Zoe").Year("1999").Files(10).Rates({320})),
        MakeAlbum(Made("\xC3\x89mile").Year("").Files(9).Rates({}).Vbr()),
        MakeAlbum(Made("eve").Year("1975").Files(2).Rates({128, 256})),
        MakeAlbum(Made("Adam").Year("2001-05-02").Files(100).Rates({64})),
        MakeAlbum(Made("\xC3\xA9mile").Year("abc").Files(1).Rates({192})),
    });
    // The mode is needed only while the rows are built. It is not tied to an object and would
    // outlast this test, so it is switched back before the first check.
    SetUnicodeText(false);
    using V = std::vector<std::string>;
    EXPECT_EQ(Sorted(rows, TableColumn::artist), (V{"Adam", "\xC3\x89mile", "\xC3\xA9mile", "eve", "Zoe"}));
    // As text, 1, 2, 9, 10, 100 would come out as 1, 10, 100, 2, 9.
    EXPECT_EQ(Sorted(rows, TableColumn::files), (V{"\xC3\xA9mile", "eve", "\xC3\x89mile", "Zoe", "Adam"}));
    // "2001-05-02" counts as 2001 and follows 1999; the empty year and "abc" have no number and go
    // last.
    EXPECT_EQ(Sorted(rows, TableColumn::year), (V{"eve", "Zoe", "Adam", "\xC3\x89mile", "\xC3\xA9mile"}));
    // An album with several rates sorts by its lowest: 128-256 stands before 192, which it would
    // follow if 256 counted. As text, 64 would come after 320.
    EXPECT_EQ(Sorted(rows, TableColumn::bitRate), (V{"Adam", "eve", "\xC3\xA9mile", "Zoe", "\xC3\x89mile"}));
    // The sorts worked on copies, so index 2 is still "eve" and index 1 the VBR album.
    EXPECT_EQ(rows[2].texts[static_cast<std::size_t>(TableColumn::bitRate)], "128-256");
    EXPECT_EQ(rows[1].texts[static_cast<std::size_t>(TableColumn::bitRate)], "VBR");
}

std::vector<TableRow> FilterRows() {
    // The years 1970 and 1979 sit on the borders of the range the filter test asks for. The genre
    // literal is split before its last "e" because a hex escape takes in every hex digit that
    // follows, and "e" is one.
    return TableRows({
        MakeAlbum(Made("Low").Year("1972").Rates({128}).Flag(AlbumFlag::untagged)),
        MakeAlbum(Made("High").Year("1979").Rates({320}).Formats({"FLAC"})),
        MakeAlbum(Made("Mixed")
                      .Year("1985")
                      .Rates({128, 320})
                      .Formats({"MP3", "FLAC"})
                      .Flag(AlbumFlag::mixedBitrate)),
        MakeAlbum(Made("Vari").Year("").Rates({}).Vbr().Genre("Stra\xC3\x9F"
                                                              "e")),
        MakeAlbum(Made("Empty").Year("1970").Rates({}).Formats({}).Flag(AlbumFlag::noAudio)),
    });
}

std::vector<std::string> Matching(const std::vector<TableRow>& rows, std::string_view text) {
    const RowFilter filter = RowFilter::Parse(text);
    // A filter that parses with an error could still show the expected rows, so the error text is
    // checked as well.
    EXPECT_EQ(filter.error(), "") << text;
    std::vector<std::string> names;
    for (const auto& row : rows)
        if (filter.matches(row)) names.push_back(row.texts[0]);
    return names;
}

TEST(AlbumTable, FilterTermsAndTheirCombination) {
    const std::vector<TableRow> rows = FilterRows();
    using V = std::vector<std::string>;
    // Terms are combined with "and": "files=1" keeps all five rows, the year range leaves Low,
    // High and Empty, and "-flag:untagged" removes Low. Number comparisons pass over albums
    // without a number: "bitrate<192" leaves out Vari and Empty. "bitrate>=320" leaves out Mixed,
    // whose lowest rate is 128 although it also has 320.
    const struct {
        const char* filter;
        V artists;
    } cases[] = {
        {"", {"Low", "High", "Mixed", "Vari", "Empty"}},
        {"hig", {"High"}},      // text anywhere, case ignored
        {"STRASSE", {"Vari"}},  // full case folding
        {"flag:untagged", {"Low"}},
        {"flag:mixed-bitrate", {"Mixed"}},
        {"-flag:no-audio", {"Low", "High", "Mixed", "Vari"}},
        {"bitrate<192", {"Low", "Mixed"}},  // the lowest rate of the album
        {"bitrate>=320", {"High"}},
        {"bitrate:vbr", {"Vari"}},
        {"bitrate:none", {"Empty"}},
        {"year:1970..1979", {"Low", "High", "Empty"}},
        {"year:none", {"Vari"}},
        {"year>1979", {"Mixed"}},
        {"format:flac", {"High", "Mixed"}},
        {"format:none", {"Empty"}},
        {"artist:\"i\"", {"High", "Mixed", "Vari"}},
        {"files=1 year:1970..1979 -flag:untagged", {"High", "Empty"}},
        {"format:flac bitrate<192", {"Mixed"}},
        {"no:such", {}},  // an unknown field is text
    };
    for (const auto& c : cases) EXPECT_EQ(Matching(rows, c.filter), c.artists) << c.filter;
}

TEST(AlbumTable, AFieldWordWithABadValueIsNamedAndLeftOut) {
    const std::vector<TableRow> rows = FilterRows();
    for (const char* bad : {"flag:nonsense", "bitrate<fast", "year:1970..", "format:", "flag<3"}) {
        // The good word "high" after the bad one shows that parsing goes on.
        const RowFilter filter = RowFilter::Parse(std::string(bad) + " high");
        EXPECT_NE(filter.error().find(bad), std::string::npos) << bad << ": " << filter.error();
        const auto shown =
            std::count_if(rows.begin(), rows.end(), [&](const TableRow& r) { return filter.matches(r); });
        // Only High may remain. Dropping the whole filter would show five rows, and looking for
        // the bad word as text would show none.
        EXPECT_EQ(shown, 1) << bad;
    }
}

TEST(AlbumTable, TotalsOfTheRowsShown) {
    std::vector<Album> albums;
    for (int i = 0; i < 4; ++i)
        albums.push_back(MakeAlbum(Made("A" + std::to_string(i))
                                       .Files(10 + i)
                                       .Seconds(3600)
                                       .Bytes(600ull * 1048576)
                                       .Rates({i < 2 ? 128 : 320})));
    // The files number 10, 11, 12 and 13, and the first two albums have 128 kbit/s, so the filter
    // keeps 10 + 11 = 21 of 46 files.
    const std::vector<TableRow> rows = TableRows(albums);
    const RowFilter filter = RowFilter::Parse("bitrate<192");
    RunTotals shown, all;
    for (const auto& row : rows) {
        AddToTotals(all, row);
        if (filter.matches(row)) AddToTotals(shown, row);
    }
    // Gigabytes are counted in steps of 1024: 1200 MB are 1.17 and shown as 1.2, 2400 MB are 2.34
    // and shown as 2.3.
    EXPECT_EQ(RunTotalsText(shown), "2 albums, 21 files, 2:00:00, 1.2 GB");
    EXPECT_EQ(RunTotalsText(all), "4 albums, 46 files, 4:00:00, 2.3 GB");
}

// Every bar counts exactly the albums its filter word shows, so a click on it shows its count.
TEST(AlbumTable, EachOverviewBarCountsWhatItsFilterShows) {
    const std::vector<TableRow> rows = FilterRows();
    const auto charts = Overview(rows);
    // Stops the test here if the number differs, because the checks below index charts 0 to 3.
    ASSERT_EQ(charts.size(), 4u);
    for (const auto& chart : charts) {
        for (const auto& bar : chart.bars) {
            const RowFilter filter = RowFilter::Parse(bar.filter);
            ASSERT_EQ(filter.error(), "") << bar.filter;
            EXPECT_EQ(
                std::count_if(rows.begin(), rows.end(), [&](const TableRow& r) { return filter.matches(r); }),
                bar.count)
                << chart.title << ": " << bar.label;
        }
    }
    const auto count = [&](std::size_t chart, std::string_view label) {
        for (const auto& bar : charts[chart].bars)
            if (bar.label == label) return bar.count;
        // Tells a missing bar from an empty one: "unreadable" must be there with the count 0.
        return std::int64_t{-1};
    };
    // Low, Mixed and Vari, which has the default format. Mixed counts under FLAC too, so the bars
    // of this chart add up to more than the five albums.
    EXPECT_EQ(count(0, "MP3"), 3);
    EXPECT_EQ(count(0, "FLAC"), 2);
    EXPECT_EQ(count(0, "none"), 1);
    // Low and Mixed: an album with several rates is counted once, in the band of its lowest.
    EXPECT_EQ(count(1, "128-191"), 2);
    EXPECT_EQ(count(1, "VBR"), 1);
    EXPECT_EQ(count(2, "1970s"), 3);
    EXPECT_EQ(count(2, "no year"), 1);
    EXPECT_EQ(count(3, "untagged"), 1);
    EXPECT_EQ(count(3, "unreadable"), 0);
}

// A real run over three bit-rate bands: the overview counts what the records say.
TEST(AlbumTable, OverviewCountsEqualTheRunsRecords) {
    TempDir dir;
    const char* rates[] = {"-b 96", "-b 192", "-b 320", "-b 192", "-V 2"};
    for (int i = 0; i < 5; ++i) {
        LameJob job;
        job.seconds = 1;
        job.args = rates[i];
        job.artist = "Artist " + std::to_string(i);
        job.album = "Album";
        // Each file gets a folder of its own, so five files make five albums.
        PlaceMp3(job, dir / ("a" + std::to_string(i)) / "01.mp3");
    }
    ListText list;
    ListerOptions options;
    options.searchPath = dir.path().string();
    options.lineTemplate = "%A";
    options.widths.fill("0");
    struct : ListerSink {
        void status(const std::string&) override {}
    } quiet;
    AlbumLister lister(list, quiet);
    // Has to come before run, so that takeAlbums has albums to hand over afterwards.
    lister.keepAlbums(true);
    lister.run(options);
    const std::vector<Album> albums = lister.takeAlbums();
    ASSERT_EQ(albums.size(), 5u);
    // auto makes a copy of the bars, so nothing below refers to the temporaries of this statement.
    const auto bands = Overview(TableRows(albums))[1].bars;
    std::map<std::string, std::int64_t> counted;
    for (const auto& bar : bands) counted[bar.label] = bar.count;
    std::map<std::string, std::int64_t> fromRecords;
    for (const auto& album : albums) {
        // Without a value for the VBR file, so that case is tested before the rate is read. The
        // branches cover only the rates encoded above: 96, 192 and 320. A rate between 256 and 319
        // would fall into the last one, so a file with such a rate needs its own branch.
        const auto rate = album.bitRateIfConstant();
        fromRecords[!rate         ? "VBR"
                    : *rate < 128 ? "under 128"
                    : *rate < 192 ? "128-191"
                    : *rate < 256 ? "192-255"
                                  : "320 and more"]++;
    }
    // A label that no bar carries reads as 0 here and fails, since every count taken from the
    // records is at least 1.
    for (const auto& [label, n] : fromRecords) EXPECT_EQ(counted[label], n) << label;
    // Fixed numbers, so the comparison above cannot pass with both sides wrong in the same way.
    EXPECT_EQ(counted["192-255"], 2);
    EXPECT_EQ(counted["VBR"], 1);
}

// The page: one file that asks nothing of the network, with date, folders, totals, charts and
// badges, and every tag text as text.
TEST(CataloguePage, IsSelfContainedAndShowsTagsAsText) {
    Album hostile = MakeAlbum(Made("<script>alert(1)</script>").Flag(AlbumFlag::untagged));
    // A quote in a text could end an attribute value, so it must come out as an entity as well.
    hostile.album = {"\" onmouseover=\"x", "\" onmouseover=\"x"};
    // The shift needs the unsigned 64-bit literal: 3 << 30 does not fit a 32-bit int. With the
    // other album's 1 MB the total still rounds to 3.0 GB.
    const std::string page = RecordsHtml({hostile, MakeAlbum(Made("B").Bytes(3ull << 30))},
                                         PageSource{"2026-12-17 20:52", {"/music/a&b", "/more"}});
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>&quot; onmouseover=&quot;x</td>"), std::string::npos);
    EXPECT_NE(page.find("<time>2026-12-17 20:52</time>"), std::string::npos);
    EXPECT_NE(page.find("/music/a&amp;b</span>; <span class=\"source\">/more</span>"), std::string::npos);
    EXPECT_NE(page.find(">2 albums, 2 files, 0:02:00, 3.0 GB<"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"badge b-untagged\">untagged</span>"), std::string::npos);
    EXPECT_NE(page.find("<td>1.0 MB</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>0:01:00</td>"), std::string::npos);
    std::size_t charts = 0;
    for (auto at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++charts;
    EXPECT_EQ(charts, 4u);
    for (const char* request : {"src=", "href=", "url(", "@import", "http://", "https://"}) {
        std::string rest = page;
        // The SVG namespace is a name, not a request.
        for (std::size_t at; (at = rest.find("http://www.w3.org/2000/svg")) != std::string::npos;)
            rest.erase(at, 26);
        EXPECT_EQ(rest.find(request), std::string::npos) << request;
    }
    // The page's own content policy, which tells a browser to load nothing that is not expressly
    // allowed.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace ploq
