#pragma once
// The catalogue as a table: the album table's rows (shown texts and sort keys), the filter that
// picks rows, the totals of a set of rows and the overview's counts. The window's table and the
// catalogue page both read these, so that a filter or a count means the same in both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/Album.h"
#include "listing/RunTotals.h"

namespace ploq {

enum class TableColumn : std::size_t {
    artist,
    album,
    year,
    genre,
    formats,
    files,
    duration,
    size,
    bitRate,
    sampleRate,
    encoder,
    flags,
    folder
};
inline constexpr std::size_t kTableColumnCount = 13;

struct TableColumnInfo {
    std::string_view title;  // the header's text
    std::string_view key;    // the column's name in filter terms and settings
    bool numeric;            // sorted by number (right-aligned)
};
inline constexpr std::array<TableColumnInfo, kTableColumnCount> kTableColumns = {{
    {"artist", "artist", false},
    {"album", "album", false},
    {"year", "year", true},
    {"genre", "genre", false},
    {"formats", "format", false},
    {"files", "files", true},
    {"duration", "duration", true},
    {"size", "size", true},
    {"bit rate", "bitrate", true},
    {"sample rate", "samplerate", true},
    {"encoder", "encoder", false},
    {"flags", "flag", false},
    {"folder", "folder", false},
}};

// One album as the table shows it. Texts are UTF-8.
struct TableRow {
    std::array<std::string, kTableColumnCount> texts;
    // The order of each column: numbers where the column has one (none sorts after every
    // number), else the collation key of the list's text of the value.
    std::array<std::optional<double>, kTableColumnCount> numbers;
    std::array<std::string, kTableColumnCount> keys;
    // What the filter and the totals read.
    std::int64_t files = 0;
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    std::uint64_t bytes = 0;
    std::optional<std::int64_t> year;     // the year tag's leading number
    std::optional<std::int64_t> bitRate;  // the lowest constant rate; none for VBR only or no audio
    bool variableRate = false;
    std::optional<std::int64_t> sampleRate;  // the lowest
    std::vector<std::string> formats;        // folded to lower case
    std::array<bool, kAlbumFlagCount> flags{};
    std::array<std::string, kTableColumnCount> folded;  // each text, case folded
    std::string foldedAll;                              // all of them, one per line: free text
};

// The rows of albums, in their order. Collation keys come from the list's comparison.
std::vector<TableRow> TableRows(const std::vector<Album>& albums);

// Whether row a sorts before row b by the column, ascending: numbers as numbers (rows without
// one after those with one), texts in the list's collation; ties are left to a stable sort.
bool RowLess(const TableRow& a, const TableRow& b, TableColumn column);

// Texts shared by the table, the totals and the page.
std::string BitRateText(const Album& album);        // "192", "128-320", "VBR", "128-320, VBR"
std::string SampleRateText(const Album& album);     // "44100", "44100, 48000"
std::string FormatsText(const Album& album);        // "MP3, FLAC"
std::string YearNumberText(std::string_view year);  // the leading digits of a year tag

// --- The filter ---
//
// Words separated by spaces, each of which a row must match (text in double quotes is one word;
// a leading "-" turns a word round):
//   any text            found in any column, letter case ignored
//   flag:NAME           the album has the flag (untagged, mixed-bitrate, tags-differ, no-audio, ...)
//   format:NAME         the album has files of the format (flac, mp3, ...); format:none none with audio
//   artist:T album:T genre:T encoder:T folder:T   T found in that column
//   year bitrate samplerate files   numbers: year:1975  year:1970..1979  bitrate<192  files>=10
//                       (< <= > >= =); bitrate:vbr an album of variable rate; year:none no year
class RowFilter {
public:
    RowFilter() = default;
    // An empty text matches every row. A word that names a known field with a value it cannot
    // take is not applied: error() says which.
    static RowFilter Parse(std::string_view text);
    bool matches(const TableRow& row) const;
    bool empty() const { return terms_.empty(); }
    const std::string& error() const { return error_; }

    struct Term {
        enum Kind { text, fieldText, flag, format, number, vbr, noNumber } kind = text;
        bool negated = false;
        TableColumn column = TableColumn::artist;
        std::string value;         // folded text, flag name or format
        double low = 0, high = 0;  // number: inclusive bounds
        bool lowOpen = false, highOpen = false;
    };

private:
    std::vector<Term> terms_;
    std::string error_;
};

// Letter case folded for matching (full case folding: "STRASSE" finds "straße").
std::string FoldedText(std::string_view utf8);

// --- Totals ---

// Rows add up as a run adds up its albums, so that the totals of an unfiltered table are the
// run's (RunTotalsText says them: "33 albums, 121 files, 2:31:02, 1.2 GB").
void AddToTotals(RunTotals& totals, const TableRow& row);

// --- The overview ---

// One bar: its label, how many albums it counts and the filter word that shows them.
struct OverviewBar {
    std::string label;
    std::int64_t count = 0;
    std::string filter;
};
struct OverviewChart {
    std::string title;
    std::vector<OverviewBar> bars;
};
// Albums by format (an album with several formats in each), by bit-rate band, by decade and by
// flag; a bar for every value met and, for the bands, every band. Each bar's filter matches
// exactly the albums it counts.
std::vector<OverviewChart> Overview(const std::vector<TableRow>& rows);

}  // namespace ploq
