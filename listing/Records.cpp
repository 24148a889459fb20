/*
 * Turns albums into whole UTF-8 texts: CSV, TSV, JSON Lines, and a plain HTML table for lists that
 * have only lines. The two flat formats share one path: an album becomes a vector of strings, each
 * value passes the formula guard unless raw is asked for, then the format's own escaping, and is
 * joined into a row. JSON Lines reads the album directly, so numbers, arrays and nulls keep their
 * kinds. The flat columns are matched to their header by position alone, so the keys and the
 * values must change together.
 */
#include "listing/Records.h"

#include <optional>

#include "listing/LineTexts.h"
#include "platform/CodePage.h"
#include "platform/Json.h"

namespace ploq {
namespace {

// The folder's path as UTF-8 (bytes that are no UTF-8 as U+FFFD), and its own bytes when the
// path had to replace some of them.
struct FolderName {
    std::string utf8;
    std::optional<std::string> bytes;
};

// bytes is set only when utf8 is not the exact path. A folder "caf" followed by the single byte
// 0xE9 gives "caf" plus U+FFFD, and the four original bytes beside it.
FolderName FolderOf(const Album& album) {
    if (IsValidUtf8(album.folder)) return {album.folder, std::nullopt};
    return {WellFormedUtf8(album.folder), album.folder};
}

}  // namespace

// --- Formats ---

namespace {

// A record's fields as the flat formats show them: arrays joined with ";", none empty.
std::vector<std::string> FlatFields(const Album& r, bool allFormats) {
    const auto join = [](const auto& values) {
        std::string text;
        for (const auto& value : values) {
            if (!text.empty()) text += ';';
            // Chosen at compile time because std::to_string has no overload for a string; decay
            // strips the const reference from the element's type before the comparison.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                text += value;
            else
                text += std::to_string(value);
        }
        return text;
    };
    const FolderName folder = FolderOf(r);
    std::string bytes;
    if (folder.bytes) {
        for (const char c : *folder.bytes) {
            if (!bytes.empty()) bytes += ';';
            // char may be signed, so without the cast byte 0xE9 could come out as -23 instead of
            // 233. "caf" and that byte give "99;97;102;233".
            bytes += std::to_string(static_cast<unsigned char>(c));
        }
    }
    const auto bitrate = r.bitRateIfConstant();
    // These 17 values stand in the order of kRecordKeys. Nothing checks this, so a key added there
    // needs its value at the same place here.
    std::vector<std::string> fields = {folder.utf8,
                                       bytes,
                                       r.artist.utf8,
                                       r.album.utf8,
                                       r.year.utf8,
                                       r.genre.utf8,
                                       r.comment.utf8,
                                       std::to_string(r.files),
                                       std::to_string(r.seconds()),
                                       std::to_string(r.bytes),
                                       bitrate ? std::to_string(*bitrate) : std::string(),
                                       r.variableRate ? "true" : "false",
                                       join(r.sampleRates),
                                       join(r.channelModes),
                                       join(r.encoders),
                                       r.label.utf8,
                                       join(r.flagNames())};
    if (allFormats) {
        // The order of kFormatRecordKeys. The loop runs over a temporary vector that lives until
        // the loop ends, so its strings can be moved out.
        for (std::string& field : std::vector<std::string>{
                 join(r.formats), join(r.codecs), join(r.bitsPerSample), r.albumArtist.utf8, r.disc,
                 r.compilation ? "true" : "false", r.cover ? "true" : "false"})
            fields.push_back(std::move(field));
    }
    return fields;
}

// The OWASP rule against formula injection: a cell whose text begins with one of these starts a
// formula (or, tab and CR, may be trimmed to one) in a spreadsheet; a leading "'" makes it text.
std::string FormulaGuarded(const std::string& value) {
    // The empty test comes first because front() needs at least one character. Only the first
    // character decides: "-5" becomes "'-5", "a=b" stays as it is.
    if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos)
        return value;
    return "'" + value;
}

// A value with none of the special characters is returned unquoted. The text 5" mix, live becomes
// "5"" mix, live" with its outer quotes.
std::string CsvField(const std::string& value) {
    if (value.find_first_of("\",\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Each record stays on one line and each value in one column. The backslash is escaped too, so
// that a backslash followed by t in a value can be told from an escaped tab.
std::string TsvField(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

template <class Field>
std::string Rows(const std::vector<Album>& records, char separator, const char* lineEnd, Field field,
                 bool raw, bool allFormats) {
    std::string out;
    const auto row = [&](const auto& values) {
        // A flag rather than a test for empty text, since out already holds earlier rows and a
        // first field may itself be empty.
        bool first = true;
        for (const auto& value : values) {
            if (!first) out += separator;
            // The guard must run before the escaping. Afterwards a value starting with a tab would
            // begin with a backslash, and a quoted one with '"', and the guard would miss both. In
            // CSV =1,2 becomes "'=1,2" with the apostrophe inside the quotes.
            out += field(raw ? std::string(value) : FormulaGuarded(std::string(value)));
            first = false;
        }
        out += lineEnd;
    };
    std::vector<std::string_view> keys(std::begin(kRecordKeys), std::end(kRecordKeys));
    // The same flag widens the header and the rows, from 17 to 24 columns.
    if (allFormats) keys.insert(keys.end(), std::begin(kFormatRecordKeys), std::end(kFormatRecordKeys));
    // Written even when there are no albums, so an empty list still gives the header row.
    row(keys);
    for (const auto& record : records) row(FlatFields(record, allFormats));
    return out;
}

std::string HtmlDocument(const std::vector<std::string_view>& heads,
                         const std::vector<std::vector<std::string>>& rows) {
    // white-space:pre keeps runs of spaces, which a browser would otherwise fold into one, so
    // columns aligned by spaces survive.
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>MP3 albums</title>\n"
        "<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 6px;"
        "text-align:left;vertical-align:top;white-space:pre}</style>\n</head>\n<body>\n<table>\n";
    // Without heads the thead is left out altogether, as for a list of plain lines.
    if (!heads.empty()) {
        out += "<thead><tr>";
        for (const auto head : heads) out += "<th>" + HtmlText(head) + "</th>";
        out += "</tr></thead>\n";
    }
    out += "<tbody>\n";
    for (const auto& row : rows) {
        out += "<tr>";
        for (const auto& cell : row) out += "<td>" + HtmlText(cell) + "</td>";
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n</body>\n</html>\n";
}

}  // namespace

std::string RecordsCsv(const std::vector<Album>& albums, bool raw, bool allFormats) {
    return Rows(albums, ',', "\r\n", CsvField, raw, allFormats);
}

std::string RecordsTsv(const std::vector<Album>& albums, bool raw, bool allFormats) {
    return Rows(albums, '\t', "\n", TsvField, raw, allFormats);
}

// There is no header and no formula guard here, hence no raw parameter; an empty list gives an
// empty string.
std::string RecordsJsonLines(const std::vector<Album>& albums, bool allFormats) {
    std::string out;
    for (const auto& r : albums) {
        const FolderName folder = FolderOf(r);
        JsonObject o;
        o.string("folder", folder.utf8);
        if (folder.bytes) {
            std::vector<std::int64_t> bytes;
            for (const char c : *folder.bytes) bytes.push_back(static_cast<unsigned char>(c));
            o.raw("folder_bytes", JsonNumbers(bytes));
        }
        const auto bitrate = r.bitRateIfConstant();
        // raw takes text that is already JSON, such as a number, an array or null; plain text has
        // to go through string or JsonString to be quoted.
        o.string("artist", r.artist.utf8)
            .string("album", r.album.utf8)
            .string("year", r.year.utf8)
            .string("genre", r.genre.utf8)
            .string("comment", r.comment.utf8)
            .number("files", r.files)
            .number("seconds", r.seconds())
            .raw("bytes", std::to_string(r.bytes))
            .raw("bitrate", bitrate ? std::to_string(*bitrate) : std::string("null"))
            .boolean("vbr", r.variableRate)
            .raw("sample_rates", JsonNumbers(r.sampleRates))
            .raw("channel_modes", JsonStrings(r.channelModes))
            .raw("encoders", JsonStrings(r.encoders))
            .string("label", r.label.utf8)
            .raw("flags", JsonStrings(r.flagNames()));
        if (allFormats) {
            // An empty album artist or disc is written as null rather than as an empty string.
            o.raw("formats", JsonStrings(r.formats))
                .raw("codecs", JsonStrings(r.codecs))
                .raw("bits_per_sample", JsonNumbers(r.bitsPerSample))
                .raw("album_artist", r.albumArtist.utf8.empty() ? "null" : JsonString(r.albumArtist.utf8))
                .raw("disc_number", r.disc.empty() ? "null" : JsonString(r.disc))
                .boolean("compilation", r.compilation)
                .boolean("cover", r.cover);
        }
        out += o.str();
        out += '\n';
    }
    return out;
}

// One pass over the input, so the & of a reference just written is not escaped again: "a<b & c"
// gives "a&lt;b &amp; c". Bytes above 127 pass unchanged, which keeps UTF-8 sequences whole.
std::string HtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Each line becomes a row with a single cell, an empty line included, so rows and list lines
// correspond one to one.
std::string LinesHtml(const std::vector<std::string>& utf8Lines) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(utf8Lines.size());
    for (const auto& line : utf8Lines) rows.push_back({line});
    return HtmlDocument({}, rows);
}

}  // namespace ploq
