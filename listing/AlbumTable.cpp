/*
 * Turns albums into table rows, and then orders, filters, totals and charts those rows. TableRows
 * does the costly work once per album: it builds the shown texts, the numbers, the collation keys
 * and the case-folded copies, so that RowLess and RowFilter::matches only compare stored values.
 * RowFilter::Parse turns a filter text into terms, and matches requires a row to meet them all.
 * Overview counts rows into bars and gives each one a filter text in the syntax Parse reads, so
 * its counting rules and those in matches must change together.
 */
#include "listing/AlbumTable.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <map>

#include "listing/LineTexts.h"
#include "platform/CodePage.h"
#include "platform/LineCompare.h"

namespace ploq {
namespace {

// The enumerators run from 0 to 12 and serve directly as indexes into a row's arrays,
// kTableColumns and listTexts in MakeRow. A new or moved column has to be changed in all of these
// at once.
constexpr std::size_t Col(TableColumn column) {
    return static_cast<std::size_t>(column);
}

// The separator depends on whether any text has been gathered yet, not on the position: an empty
// first value leaves no trace, while an empty later one still adds its separator.
template <class Values, class Show>
std::string Joined(const Values& values, Show show, std::string_view separator = ", ") {
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) text += separator;
        text += show(value);
    }
    return text;
}

// The empty case must return first, because min_element on an empty range yields end(), which
// cannot be dereferenced.
std::optional<std::int64_t> LowestOf(const std::vector<std::int64_t>& values) {
    if (values.empty()) return std::nullopt;
    return *std::min_element(values.begin(), values.end());
}

// Touches only the bytes A to Z, so multi-byte UTF-8 sequences pass unchanged and the result does
// not depend on the locale.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Both sides of a text match go through this function, the row's texts in MakeRow and the filter's
// words in Parse. Folding only one side differently would make matches fail silently.
std::string FoldedText(std::string_view utf8) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

// Rates 192, 128 and 320 give "128-320", a single distinct rate gives just that number, and a
// variable-rate file adds ", VBR". With neither kind the text stays empty.
std::string BitRateText(const Album& album) {
    std::string text;
    if (!album.constantRates.empty()) {
        const auto [low, high] = std::minmax_element(album.constantRates.begin(), album.constantRates.end());
        text = std::to_string(*low);
        if (*high != *low) text += "-" + std::to_string(*high);
    }
    if (album.variableRate) text += text.empty() ? "VBR" : ", VBR";
    return text;
}

std::string SampleRateText(const Album& album) {
    return Joined(album.sampleRates, [](std::int64_t rate) { return std::to_string(rate); });
}

std::string FormatsText(const Album& album) {
    return Joined(album.formats, [](const std::string& format) { return format; });
}

// Skips leading spaces, then takes at most nine digits: " 1975-03" gives "1975", and "c. 1975"
// gives an empty text. The limit of nine keeps the std::stoll in MakeRow from overflowing on a
// long run of digits.
std::string YearNumberText(std::string_view year) {
    std::size_t start = 0;
    while (start < year.size() && year[start] == ' ') ++start;
    std::size_t end = start;
    while (end < year.size() && end - start < 9 && year[end] >= '0' && year[end] <= '9') ++end;
    return std::string(year.substr(start, end - start));
}

namespace {

// Fills the row in dependent steps: the shown texts come first, since the keys and the folded
// copies further down are derived from them.
TableRow MakeRow(const Album& album, const LineComparer& comparer) {
    TableRow row;
    auto& t = row.texts;
    t[Col(TableColumn::artist)] = album.artist.utf8;
    t[Col(TableColumn::album)] = album.album.utf8;
    t[Col(TableColumn::year)] = album.year.utf8;
    t[Col(TableColumn::genre)] = album.genre.utf8;
    t[Col(TableColumn::formats)] = FormatsText(album);
    t[Col(TableColumn::files)] = std::to_string(album.files);
    t[Col(TableColumn::duration)] = DurationText(album.seconds());
    t[Col(TableColumn::size)] = TextToUtf8(SizeText(album.bytes));
    t[Col(TableColumn::bitRate)] = BitRateText(album);
    t[Col(TableColumn::sampleRate)] = SampleRateText(album);
    t[Col(TableColumn::encoder)] = album.encoders.empty()
                                       ? album.encoder.utf8
                                       : Joined(album.encoders, [](const std::string& e) { return e; });
    t[Col(TableColumn::flags)] = Joined(album.flagNames(), [](const std::string& f) { return f; });
    t[Col(TableColumn::folder)] = WellFormedUtf8(album.folder);

    row.files = album.files;
    row.seconds = album.seconds();
    row.milliseconds = album.milliseconds;
    row.bytes = album.bytes;
    // The year text is shown as tagged, but sorts and filters by its leading number. A year
    // without one leaves row.year empty, which also keeps std::stoll from throwing on an empty
    // string.
    const std::string year = YearNumberText(album.year.utf8);
    if (!year.empty()) row.year = std::stoll(year);
    // An album with several rates is represented by its lowest: one with 128 and 320 sorts as 128,
    // meets bitrate:128 and does not meet bitrate:320, though its text shows both.
    row.bitRate = LowestOf(album.constantRates);
    row.variableRate = album.variableRate;
    row.sampleRate = LowestOf(album.sampleRates);
    // Lower case here matches what Parse does to the value of a format: term, as matches compares
    // the two for equality.
    for (const auto& format : album.formats) row.formats.push_back(AsciiLower(format));
    row.flags = album.flags;

    const auto number = [](std::optional<std::int64_t> value) -> std::optional<double> {
        if (!value) return std::nullopt;
        return static_cast<double>(*value);
    };
    // Columns not set here keep an empty number, and RowLess orders them by their key.
    auto& n = row.numbers;
    n[Col(TableColumn::year)] = number(row.year);
    n[Col(TableColumn::files)] = static_cast<double>(row.files);
    n[Col(TableColumn::duration)] = static_cast<double>(row.seconds);
    n[Col(TableColumn::size)] = static_cast<double>(row.bytes);
    n[Col(TableColumn::bitRate)] = number(row.bitRate);
    n[Col(TableColumn::sampleRate)] = number(row.sampleRate);

    // Texts sort as the list sorts its lines: the list's own text of the value.
    const std::array<const std::string*, kTableColumnCount> listTexts = {&album.artist.line,
                                                                         &album.album.line,
                                                                         &album.year.line,
                                                                         &album.genre.line,
                                                                         nullptr,
                                                                         nullptr,
                                                                         nullptr,
                                                                         nullptr,
                                                                         nullptr,
                                                                         nullptr,
                                                                         &album.encoder.line,
                                                                         nullptr,
                                                                         nullptr};
    // listTexts is read by column index, so its entries must stand in the order of TableColumn.
    for (std::size_t i = 0; i < kTableColumnCount; ++i) {
        // Numeric columns get no key, so their equal values tie in RowLess. The year is the
        // exception: it needs a key to order "1975" against "1975-03" and to order years without a
        // number among themselves.
        if (kTableColumns[i].numeric && i != Col(TableColumn::year)) continue;
        // A column without a list text of its own takes its shown text, converted from UTF-8 to
        // the list's text mode so that all keys are made from the same kind of text.
        const std::string text = listTexts[i] != nullptr ? *listTexts[i] : TextFromUtf8(t[i]);
        row.keys[i] = comparer.sortKey(text);
    }
    // The newline after each column keeps a search word from matching across two columns: with
    // artist "Blue" and album "Train", "bluetrain" finds nothing in these two.
    for (std::size_t i = 0; i < kTableColumnCount; ++i) {
        row.folded[i] = FoldedText(t[i]);
        row.foldedAll += row.folded[i];
        row.foldedAll += '\n';
    }
    return row;
}

}  // namespace

// One comparer makes the keys of all rows, since keys can be compared byte by byte only when the
// same collation produced them.
std::vector<TableRow> TableRows(const std::vector<Album>& albums) {
    const LineComparer comparer;
    std::vector<TableRow> rows;
    rows.reserve(albums.size());
    for (const auto& album : albums) rows.push_back(MakeRow(album, comparer));
    return rows;
}

// For example, 1969 sorts before 1975, and both sort before a row without a year. Two rows that
// tie return false whichever way round they are passed, as a sort's comparison must.
bool RowLess(const TableRow& a, const TableRow& b, TableColumn column) {
    const std::size_t i = Col(column);
    const auto& x = a.numbers[i];
    const auto& y = b.numbers[i];
    if (kTableColumns[i].numeric) {
        if (x && y && *x != *y) return *x < *y;
        if (x.has_value() != y.has_value()) return x.has_value();
    }
    // Equal numbers (and a year that is no number) go by their text.
    return a.keys[i] < b.keys[i];
}

// --- The filter ---

namespace {

// The words of a filter text: spaces separate them, double quotes hold spaces in one.
std::vector<std::string> FilterWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // any records that a word has begun, even an empty one, so "" in quotes yields an empty word
    // while a run of spaces yields none.
    bool quoted = false, any = false;
    for (const char c : text) {
        // Quotes switch the mode anywhere in a word and are dropped: artist:"Pink Floyd" becomes
        // the single word artist:Pink Floyd. A quote left open runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // starts.
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(std::move(word));
    return words;
}

// Accepts plain digits only, with no sign, decimal point or spaces. Fifteen digits stay below
// 2^53, so a double holds each accepted number exactly.
std::optional<double> NumberIn(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    double value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The fields a word may name, and the column each one reads.
struct FieldName {
    std::string_view name;
    TableColumn column;
    // The kind decides which branch of Parse reads the value, and only number fields accept
    // operators other than the colon.
    enum { text, number, flag, format } kind;
};
// Names are in lower case because Parse lowers the typed name before comparing. A word naming
// anything else, such as size:5, is searched for as plain text.
constexpr FieldName kFieldNames[] = {
    {"artist", TableColumn::artist, FieldName::text},
    {"album", TableColumn::album, FieldName::text},
    {"genre", TableColumn::genre, FieldName::text},
    {"encoder", TableColumn::encoder, FieldName::text},
    {"folder", TableColumn::folder, FieldName::text},
    {"year", TableColumn::year, FieldName::number},
    {"bitrate", TableColumn::bitRate, FieldName::number},
    {"samplerate", TableColumn::sampleRate, FieldName::number},
    {"files", TableColumn::files, FieldName::number},
    {"flag", TableColumn::flags, FieldName::flag},
    {"format", TableColumn::formats, FieldName::format},
};

// Gives a number only for the columns that kFieldNames marks as number. A new number field needs a
// case here, or its comparisons would find no value in any row.
std::optional<double> RowNumber(const TableRow& row, TableColumn column) {
    switch (column) {
        case TableColumn::year:
            return row.year ? std::optional<double>(static_cast<double>(*row.year)) : std::nullopt;
        case TableColumn::bitRate:
            return row.bitRate ? std::optional<double>(static_cast<double>(*row.bitRate)) : std::nullopt;
        case TableColumn::sampleRate:
            return row.sampleRate ? std::optional<double>(static_cast<double>(*row.sampleRate))
                                  : std::nullopt;
        case TableColumn::files:
            return static_cast<double>(row.files);
        default:
            return std::nullopt;
    }
}

}  // namespace

// Works word by word: strip a leading minus, look for a field name followed by an operator, then
// read the value by the field's kind. For example, -bitrate<192 becomes a negated number term on
// the bit rate column with an open low end and a high bound of 191.5.
RowFilter RowFilter::Parse(std::string_view text) {
    RowFilter filter;
    // Messages pile up, separated by "; ". Each call is followed by a continue, which leaves the
    // switch as well and goes on to the next word, so the faulty term is never stored while the
    // others still apply.
    const auto fail = [&filter](const std::string& word, const std::string& why) {
        if (!filter.error_.empty()) filter.error_ += "; ";
        filter.error_ += "\"" + word + "\": " + why;
    };
    for (std::string word : FilterWords(text)) {
        // Kept with its minus sign, so that an error quotes the word as FilterWords delivered it.
        const std::string original = word;
        Term term;
        // A minus on its own is not a negation but a search for that character.
        if (word.size() > 1 && word.front() == '-') {
            term.negated = true;
            word.erase(0, 1);
        }
        std::size_t nameEnd = 0;
        while (nameEnd < word.size() && ((word[nameEnd] >= 'a' && word[nameEnd] <= 'z') ||
                                         (word[nameEnd] >= 'A' && word[nameEnd] <= 'Z')))
            ++nameEnd;
        const FieldName* field = nullptr;
        // The name must be followed directly by an operator. "artist" alone, "12:30" and an
        // unknown name such as "re:load" all fall through to the free text search.
        if (nameEnd > 0 && nameEnd < word.size() &&
            std::string_view(":<>=").find(word[nameEnd]) != std::string_view::npos) {
            const std::string name = AsciiLower(word.substr(0, nameEnd));
            for (const auto& known : kFieldNames)
                if (known.name == name) field = &known;
        }
        if (field == nullptr) {
            term.kind = Term::text;
            term.value = FoldedText(word);
            filter.terms_.push_back(std::move(term));
            continue;
        }
        term.column = field->column;
        std::string op(1, word[nameEnd]);
        std::size_t valueStart = nameEnd + 1;
        // Only < and > combine with a following equals sign. In "year:=1975" the value is "=1975",
        // which is then rejected as not a whole number.
        if ((op == "<" || op == ">") && valueStart < word.size() && word[valueStart] == '=') {
            op += '=';
            ++valueStart;
        }
        const std::string value = word.substr(valueStart);
        if (field->kind != FieldName::number && op != ":") {
            fail(original, "only " + std::string(field->name) + ":... compares that field");
            continue;
        }
        switch (field->kind) {
            case FieldName::text:
                term.kind = Term::fieldText;
                term.value = FoldedText(value);
                break;
            case FieldName::flag: {
                term.kind = Term::flag;
                term.value = AsciiLower(value);
                // Flags come from a fixed list, so a misspelt name is reported instead of quietly
                // matching no row. Formats have no such check: an unknown one is accepted and
                // finds nothing.
                const bool known = std::find(kAlbumFlagNames.begin(), kAlbumFlagNames.end(), term.value) !=
                                   kAlbumFlagNames.end();
                if (!known) {
                    fail(original, "no such flag (" + Joined(kAlbumFlagNames, [](std::string_view f) {
                                       return std::string(f);
                                   }) + ")");
                    continue;
                }
                break;
            }
            case FieldName::format:
                term.kind = Term::format;
                term.value = AsciiLower(value);
                if (term.value.empty()) {
                    fail(original, "a format is missing (format:flac)");
                    continue;
                }
                break;
            case FieldName::number: {
                const std::string lower = AsciiLower(value);
                if (op == ":" && lower == "none") {
                    term.kind = Term::noNumber;
                    break;
                }
                if (op == ":" && lower == "vbr" && field->column == TableColumn::bitRate) {
                    term.kind = Term::vbr;
                    break;
                }
                term.kind = Term::number;
                // Both ends of a range are required and inclusive, so "1970.." is an error. A
                // reversed range such as 1979..1970 is accepted but matches no row.
                const auto dots = value.find("..");
                std::optional<double> low, high;
                if (op == ":" && dots != std::string::npos) {
                    low = NumberIn(value.substr(0, dots));
                    high = NumberIn(value.substr(dots + 2));
                    if (!low || !high) {
                        fail(original, "a range is two whole numbers (1970..1979)");
                        continue;
                    }
                    term.low = *low;
                    term.high = *high;
                    break;
                }
                const auto number = NumberIn(value);
                if (!number) {
                    fail(original, "not a whole number");
                    continue;
                }
                // The row values are whole numbers, so half a step turns a strict comparison into
                // an inclusive bound: <192 gives a high of 191.5, which admits 191 but not 192.
                // The opposite bound still holds the number, but its open flag makes matches
                // ignore it.
                term.low = term.high = *number;
                if (op == "<" || op == "<=") term.lowOpen = true;
                if (op == ">" || op == ">=") term.highOpen = true;
                if (op == "<") term.high = *number - 0.5;
                if (op == ">") term.low = *number + 0.5;
                break;
            }
        }
        filter.terms_.push_back(std::move(term));
    }
    return filter;
}

// The first failing term decides, and a filter without terms matches every row.
bool RowFilter::matches(const TableRow& row) const {
    for (const Term& term : terms_) {
        bool hit = false;
        switch (term.kind) {
            case Term::text:
                // An empty value is found in any string, so the word "" or a bare artist: matches
                // every row.
                hit = row.foldedAll.find(term.value) != std::string::npos;
                break;
            case Term::fieldText:
                hit = row.folded[Col(term.column)].find(term.value) != std::string::npos;
                break;
            case Term::flag:
                for (std::size_t i = 0; i < kAlbumFlagCount; ++i)
                    if (row.flags[i] && kAlbumFlagNames[i] == term.value) hit = true;
                break;
            case Term::format:
                hit = term.value == "none" ? row.formats.empty()
                                           : std::find(row.formats.begin(), row.formats.end(), term.value) !=
                                                 row.formats.end();
                break;
            case Term::vbr:
                // True only for albums without any constant rate. One with both kinds has a
                // bitRate and counts under that number, as in Overview.
                hit = row.variableRate && !row.bitRate;
                break;
            case Term::noNumber:
                // A missing bit rate can also mean variable rate only, so that case is excluded
                // and bitrate:none is left with albums that have neither kind.
                hit = !RowNumber(row, term.column) &&
                      !(term.column == TableColumn::bitRate && row.variableRate);
                break;
            case Term::number: {
                const auto value = RowNumber(row, term.column);
                // A row without a number misses every comparison, even one with an open end. The
                // negated form therefore keeps it: -year:1975 also shows albums without a year.
                hit = value && (term.lowOpen || *value >= term.low) && (term.highOpen || *value <= term.high);
                break;
            }
        }
        // Equality covers both ways to fail: a plain term that missed and a negated term that hit.
        if (hit == term.negated) return false;
    }
    return true;
}

// --- Totals ---

void AddToTotals(RunTotals& totals, const TableRow& row) {
    ++totals.albums;
    totals.entries += row.files;
    totals.files += row.files;
    // Sums milliseconds, not the whole seconds of each row, so that fractions dropped per album do
    // not add up over a long list.
    totals.milliseconds += row.milliseconds;
    totals.bytes += row.bytes;
}

// --- The overview ---

namespace {

// The bounds drive the counting and the filter text drives the selection, so the two must describe
// the same range.
struct Band {
    const char* label;
    std::int64_t low, high;  // kbit/s, inclusive
    const char* filter;
};
// The bands meet without gap or overlap, so a non-negative rate falls into exactly one. Whole
// rates make the bound 127 and the filter bitrate<128 equivalent.
constexpr Band kBands[] = {
    {"under 128", 0, 127, "bitrate<128"},
    {"128-191", 128, 191, "bitrate:128..191"},
    {"192-255", 192, 255, "bitrate:192..255"},
    {"256-319", 256, 319, "bitrate:256..319"},
    {"320 and more", 320, INT64_MAX, "bitrate>=320"},
};

}  // namespace

// Builds the charts in a fixed order: formats, bit rates, decades, flags.
std::vector<OverviewChart> Overview(const std::vector<TableRow>& rows) {
    std::vector<OverviewChart> charts;

    // Formats, in the order first met; albums without audio have none.
    OverviewChart formats{"Albums by format", {}};
    std::int64_t noFormat = 0;
    for (const auto& row : rows) {
        if (row.formats.empty()) ++noFormat;
        // An album with MP3 and FLAC files adds to both bars, so the counts of this chart can
        // exceed the number of albums.
        for (const auto& format : row.formats) {
            // Bars are looked up by their filter text, since the label is in upper case while the
            // row's format is in lower case.
            auto bar =
                std::find_if(formats.bars.begin(), formats.bars.end(),
                             [&format](const OverviewBar& b) { return b.filter == "format:" + format; });
            if (bar == formats.bars.end()) {
                std::string label = format;
                for (char& c : label)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                formats.bars.push_back({label, 0, "format:" + format});
                // push_back can reallocate the bars and invalidate the iterator, so it is taken
                // afresh before the count goes up.
                bar = formats.bars.end() - 1;
            }
            ++bar->count;
        }
    }
    if (noFormat > 0) formats.bars.push_back({"none", noFormat, "format:none"});
    charts.push_back(std::move(formats));

    OverviewChart bands{"Albums by bit rate (kbit/s, the lowest of the album)", {}};
    // One bar per band, added before anything else, so that index i below means the same band in
    // kBands and in bands.bars.
    for (const auto& band : kBands) bands.bars.push_back({band.label, 0, band.filter});
    // Held apart until the counting is done, then placed after the bands. The VBR bar appears even
    // at zero, the other only when it has albums.
    OverviewBar vbr{"VBR", 0, "bitrate:vbr"}, noRate{"no audio", 0, "bitrate:none"};
    for (const auto& row : rows) {
        // The constant rate is tested first: an album with 128 and VBR files belongs to "128-191"
        // and not to "VBR", just as the term bitrate:vbr leaves it out.
        if (row.bitRate) {
            for (std::size_t i = 0; i < std::size(kBands); ++i)
                if (*row.bitRate >= kBands[i].low && *row.bitRate <= kBands[i].high) ++bands.bars[i].count;
        } else if (row.variableRate) {
            ++vbr.count;
        } else {
            ++noRate.count;
        }
    }
    bands.bars.push_back(vbr);
    if (noRate.count > 0) bands.bars.push_back(noRate);
    charts.push_back(std::move(bands));

    OverviewChart decades{"Albums by decade", {}};
    // The map keeps the decades in ascending order, whatever the order of the rows.
    std::map<std::int64_t, std::int64_t> byDecade;
    std::int64_t noYear = 0;
    for (const auto& row : rows) {
        // Integer division drops the last digit: 1975 / 10 * 10 is 1970, shown as "1970s" with the
        // filter year:1970..1979.
        if (row.year)
            ++byDecade[*row.year / 10 * 10];
        else
            ++noYear;
    }
    for (const auto& [decade, count] : byDecade)
        decades.bars.push_back({std::to_string(decade) + "s", count,
                                "year:" + std::to_string(decade) + ".." + std::to_string(decade + 9)});
    if (noYear > 0) decades.bars.push_back({"no year", noYear, "year:none"});
    charts.push_back(std::move(decades));

    OverviewChart flags{"Albums by flag", {}};
    // Each flag gets a bar even at zero, in the order of kAlbumFlagNames, and an album with
    // several flags counts in each of them.
    for (std::size_t i = 0; i < kAlbumFlagCount; ++i) {
        OverviewBar bar{std::string(kAlbumFlagNames[i]), 0, "flag:" + std::string(kAlbumFlagNames[i])};
        for (const auto& row : rows)
            if (row.flags[i]) ++bar.count;
        flags.bars.push_back(std::move(bar));
    }
    charts.push_back(std::move(flags));
    return charts;
}

}  // namespace ploq
