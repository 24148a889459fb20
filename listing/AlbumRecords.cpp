/*
 * Builds structured records of albums alongside the text list and renders them as CSV, TSV, JSON
 * lines or HTML. Data flows through one running album: begin() resets it, addEntry() folds a
 * file's facts into it, and albumLine() turns it into a record once its line is in the list. Next
 * to the records, lines_ keeps the list index where each one's text starts, so sorted() can follow
 * the list's own sort; it has to run after the last albumLine(). The format functions keep no
 * state and work on finished records, whose texts are UTF-8 by then.
 */
#include "listing/AlbumRecords.h"

#include <algorithm>
#include <charconv>

#include "listing/FileFacts.h"
#include "listing/ReadAhead.h"
#include "platform/CodePage.h"
#include "platform/FileSearch.h"
#include "platform/Trim.h"

namespace ploq {
namespace {

// The core's text (the code page's, or UTF-8 in the unicode list) as UTF-8.
std::string CoreToUtf8(std::string_view text) {
    // Even text that is nominally UTF-8 goes through WellFormedUtf8, because the writers below
    // copy bytes of 0x80 and above unchanged.
    return UnicodeText() ? WellFormedUtf8(text) : AnsiToUtf8(text);
}

// Keeps the order of first appearance. The linear search suits the handful of values an album has,
// and a size above 1 later means that its files disagree.
template <class T>
void AddDistinct(std::vector<T>& values, T value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
}

// Whether the two tags give different values for the same field. Both must give one. ID3v1
// holds 30 bytes: a value of the ID3v2 tag that was cut to fit it is the same value.
bool TagValuesDiffer(std::string_view v1, std::string_view v2) {
    // Trimming comes before the tests, so a field holding just padding counts as empty and differs
    // from nothing.
    v1 = TrimControls(v1);
    v2 = TrimControls(v2);
    if (v1.empty() || v2.empty() || v1 == v2) return false;
    constexpr std::size_t kId3v1Field = 30;
    // A 40-byte ID3v2 title whose first 30 bytes match the ID3v1 text is no difference. The cut
    // piece is trimmed again because it may end in a space that v1 has already lost.
    return !(v2.size() > kId3v1Field && TrimControls(v2.substr(0, kId3v1Field)) == v1);
}

}  // namespace

// listLines is the number of lines already in the list. With 5 lines kept from before, the first
// record gets line index 5.
void AlbumRecords::begin(std::size_t listLines) {
    records_.clear();
    lines_.clear();
    listLines_ = listLines;
    album_ = Album{};
}

// Relies on the files of a folder arriving together. A change of folder discards what was
// gathered, so albumLine() must have taken the previous album by then.
void AlbumRecords::addEntry(const FoundEntry& entry, const EntryAnalysis& analysis, const FileFacts& facts) {
    // The started flag tells "no album yet" from an album whose folder name is empty.
    if (!album_.started || entry.folder != album_.folder) {
        album_ = Album{};
        album_.folder = entry.folder;
        album_.started = true;
    }
    ++album_.files;
    const TMPEGaudio& audio = analysis.audio;
    // A length of zero or less is skipped, as a negative one would become a huge number in the
    // unsigned cast.
    if (audio.FileLength() > 0) album_.bytes += static_cast<std::uint64_t>(audio.FileLength());
    // A FIFO or device named like an MP3 file is never opened: it counts as unreadable.
    const bool unreadable = !entry.regularFile || entry.folderUnreadable || analysis.error != 0;
    album_.unreadable = album_.unreadable || unreadable;
    if (!audio.Frame().Found) {
        // Only a file that could be read is reported as having no audio; an unreadable one sets
        // just its own flag.
        album_.noAudio = album_.noAudio || !unreadable;
    } else {
        // The rate the line shows for the file ("VBR", or its kbit/s).
        if (facts.bitRate == "VBR") {
            album_.vbr = true;
        } else {
            // Stays 0 when the text does not begin with a number, and that 0 is then recorded as a
            // rate like others.
            std::int64_t rate = 0;
            std::from_chars(facts.bitRate.data(), facts.bitRate.data() + facts.bitRate.size(), rate);
            AddDistinct(album_.cbrRates, rate);
        }
        AddDistinct(album_.sampleRates, static_cast<std::int64_t>(audio.SampleRate()));
        AddDistinct(album_.channelModes, CoreToUtf8(facts.channelMode));
        // A file without a recognised encoder adds nothing, so one known encoder plus unknown ones
        // does not count as mixed.
        if (!facts.encoder.empty()) AddDistinct(album_.encoders, CoreToUtf8(facts.encoder));
    }
    const auto& v1 = audio.ID3v1();
    const auto& v2 = audio.ID3v2();
    // Once set, the flag holds for the rest of the album, so one differing file is enough.
    if (TagValuesDiffer(v1.Artist(), v2.Artist()) || TagValuesDiffer(v1.Album(), v2.Album()))
        album_.tagsDiffer = true;
    album_.untagged = facts.fromFolderName;  // the album's texts are its last entry's
}

// Closes the running album. added is the number of lines the list grew by, and the texts are those
// of the album's line in the core's encoding.
void AlbumRecords::albumLine(std::size_t added, const std::string& artist, const std::string& album,
                             const std::string& year, const std::string& genre, const std::string& comment,
                             std::int64_t seconds, const std::string& label) {
    // Taken and reset before the early return, so an album without a line leaves no counts behind
    // for the next one.
    Album done = std::exchange(album_, Album{});
    if (added == 0) return;  // an empty line that the list took as its last line break
    AlbumRecord record;
    // A folder name that is not valid UTF-8 is stored twice: repaired for display, and as its
    // original bytes so that the real folder can still be identified.
    if (IsValidUtf8(done.folder)) {
        record.folder = done.folder;
    } else {
        record.folder = WellFormedUtf8(done.folder);
        record.folderBytes = done.folder;
    }
    record.artist = CoreToUtf8(artist);
    record.album = CoreToUtf8(album);
    record.year = CoreToUtf8(year);
    record.genre = CoreToUtf8(genre);
    record.comment = CoreToUtf8(comment);
    record.files = done.files;
    record.seconds = seconds;
    record.bytes = done.bytes;
    // One rate is given only if it holds for all frames found: 128 and 128 give 128, while 128 and
    // 192, or 128 and a VBR file, leave it unset.
    if (!done.vbr && done.cbrRates.size() == 1) record.bitrate = done.cbrRates.front();
    record.vbr = done.vbr;
    record.sampleRates = std::move(done.sampleRates);
    record.channelModes = std::move(done.channelModes);
    record.encoders = std::move(done.encoders);
    record.label = CoreToUtf8(label);
    // Each position must match the flag name at the same index in kFlagOrder. The sizes come from
    // record where the vectors were moved out of done; cbrRates was not moved. VBR files are not
    // in cbrRates, so VBR plus 128 does not set the first flag.
    const bool set[] = {done.cbrRates.size() > 1,
                        record.sampleRates.size() > 1,
                        record.channelModes.size() > 1,
                        record.encoders.size() > 1,
                        done.tagsDiffer,
                        done.untagged,
                        done.noAudio,
                        done.unreadable};
    for (std::size_t i = 0; i < std::size(set); ++i)
        if (set[i]) record.flags.emplace_back(kFlagOrder[i]);
    records_.push_back(std::move(record));
    // Stores the index of the album's first line, then advances past all its lines: at 5 with 3
    // added, this record gets 5 and the next one 8.
    lines_.push_back(listLines_);
    listLines_ += added;
}

void AlbumRecords::sorted(const std::vector<std::size_t>& order) {
    std::vector<std::size_t> place(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        if (order[k] < place.size()) place[order[k]] = k;
    std::vector<std::size_t> byPlace(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // An index beyond the given order is kept as it is instead of reading outside place.
        lines_[i] = lines_[i] < place.size() ? place[lines_[i]] : lines_[i];
        byPlace[i] = i;
    }
    // Sorts indices, not records, because the comparison looks up lines_ by original position;
    // both vectors are then rebuilt in the same order and stay paired.
    std::stable_sort(byPlace.begin(), byPlace.end(),
                     [this](std::size_t a, std::size_t b) { return lines_[a] < lines_[b]; });
    std::vector<AlbumRecord> records;
    std::vector<std::size_t> lines;
    records.reserve(records_.size());
    lines.reserve(records_.size());
    for (std::size_t i : byPlace) {
        records.push_back(std::move(records_[i]));
        lines.push_back(lines_[i]);
    }
    records_ = std::move(records);
    lines_ = std::move(lines);
}

// --- Formats ---

namespace {

// A record's fields as the flat formats show them: arrays joined with ";", none empty.
std::vector<std::string> FlatFields(const AlbumRecord& r) {
    const auto join = [](const auto& values) {
        std::string text;
        for (const auto& value : values) {
            if (!text.empty()) text += ';';
            // Sample rates are numbers and the other lists are strings, so the branch is chosen at
            // compile time.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
                text += value;
            else
                text += std::to_string(value);
        }
        return text;
    };
    std::string bytes;
    if (r.folderBytes) {
        for (const char c : *r.folderBytes) {
            if (!bytes.empty()) bytes += ';';
            // Decimal values, so the bytes 0x41 0xE9 become "65;233". Without the cast, a signed
            // char would print 0xE9 as -23.
            bytes += std::to_string(static_cast<unsigned char>(c));
        }
    }
    // The order and number of fields must match kRecordKeys, which Rows() writes as the header.
    return {r.folder,
            bytes,
            r.artist,
            r.album,
            r.year,
            r.genre,
            r.comment,
            std::to_string(r.files),
            std::to_string(r.seconds),
            std::to_string(r.bytes),
            r.bitrate ? std::to_string(*r.bitrate) : std::string(),
            r.vbr ? "true" : "false",
            join(r.sampleRates),
            join(r.channelModes),
            join(r.encoders),
            r.label,
            join(r.flags)};
}

// Quotes a value only if it holds a quote, comma or line break, and doubles inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& value) {
    if (value.find_first_of("\",\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Escapes instead of quoting, so a record is always one physical line and a tab always separates
// fields.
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
            // The backslash is escaped too; otherwise a literal \t in a value could not be told
            // from an escaped tab.
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The header passes through the same field function as the data. With no records the result is the
// header row alone.
template <class Field>
std::string Rows(const std::vector<AlbumRecord>& records, char separator, const char* lineEnd, Field field) {
    std::string out;
    const auto row = [&](const auto& values) {
        bool first = true;
        for (const auto& value : values) {
            if (!first) out += separator;
            out += field(std::string(value));
            first = false;
        }
        out += lineEnd;
    };
    row(kRecordKeys);
    for (const auto& record : records) row(FlatFields(record));
    return out;
}

// Expects UTF-8, since bytes from 0x20 up that need no escape are copied as they are.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

// show must return finished JSON for an element, such as a number's digits or a quoted JsonString.
template <class T, class Show>
std::string JsonArray(const std::vector<T>& values, Show show) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += show(values[i]);
    }
    return out + ']';
}

// Works character by character in one pass, so the ampersands it writes are not escaped again.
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

// Escapes heads and cells itself, so callers pass plain UTF-8 text. Empty heads leave out the
// header row, and white-space:pre keeps runs of spaces visible.
std::string HtmlDocument(const std::vector<std::string_view>& heads,
                         const std::vector<std::vector<std::string>>& rows) {
    std::string out =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>MP3 albums</title>\n"
        "<style>table{border-collapse:collapse}th,td{border:1px solid #999;padding:2px 6px;"
        "text-align:left;vertical-align:top;white-space:pre}</style>\n</head>\n<body>\n<table>\n";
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

std::string RecordsCsv(const std::vector<AlbumRecord>& records) {
    return Rows(records, ',', "\r\n", CsvField);
}

std::string RecordsTsv(const std::vector<AlbumRecord>& records) {
    return Rows(records, '\t', "\n", TsvField);
}

// One object per line; this holds because JsonString escapes line breaks inside values.
std::string RecordsJsonLines(const std::vector<AlbumRecord>& records) {
    std::string out;
    const auto number = [](auto value) { return std::to_string(value); };
    for (const auto& r : records) {
        out += "{\"folder\":" + JsonString(r.folder);
        // The key appears only for folders whose name was not valid UTF-8, whereas a missing bit
        // rate is still written, as null.
        if (r.folderBytes) {
            std::vector<unsigned> bytes;
            for (const char c : *r.folderBytes) bytes.push_back(static_cast<unsigned char>(c));
            out += ",\"folder_bytes\":" + JsonArray(bytes, number);
        }
        out += ",\"artist\":" + JsonString(r.artist);
        out += ",\"album\":" + JsonString(r.album);
        out += ",\"year\":" + JsonString(r.year);
        out += ",\"genre\":" + JsonString(r.genre);
        out += ",\"comment\":" + JsonString(r.comment);
        out += ",\"files\":" + number(r.files);
        out += ",\"seconds\":" + number(r.seconds);
        out += ",\"bytes\":" + number(r.bytes);
        out += ",\"bitrate\":" + (r.bitrate ? number(*r.bitrate) : std::string("null"));
        out += std::string(",\"vbr\":") + (r.vbr ? "true" : "false");
        out += ",\"sample_rates\":" + JsonArray(r.sampleRates, number);
        out += ",\"channel_modes\":" + JsonArray(r.channelModes, JsonString);
        out += ",\"encoders\":" + JsonArray(r.encoders, JsonString);
        out += ",\"label\":" + JsonString(r.label);
        out += ",\"flags\":" + JsonArray(r.flags, JsonString);
        out += "}\n";
    }
    return out;
}

// Made for reading: the duration is formatted, lists are joined with a comma and space, and the
// columns have their own order, which must match the heads passed below. The folder's raw bytes
// are not shown.
std::string RecordsHtml(const std::vector<AlbumRecord>& records) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(records.size());
    for (const auto& r : records) {
        const auto join = [](const std::vector<std::string>& values) {
            std::string text;
            for (const auto& value : values) text += (text.empty() ? "" : ", ") + value;
            return text;
        };
        std::vector<std::string> rates;
        for (const auto rate : r.sampleRates) rates.push_back(std::to_string(rate));
        rows.push_back({r.artist, r.album, r.year, r.genre, r.comment, DurationText(r.seconds),
                        std::to_string(r.files), std::to_string(r.bytes),
                        r.vbr       ? std::string("VBR")
                        : r.bitrate ? std::to_string(*r.bitrate)
                                    : std::string(),
                        join(rates), join(r.channelModes), join(r.encoders), r.label, r.folder,
                        join(r.flags)});
    }
    return HtmlDocument({"artist", "album", "year", "genre", "comment", "duration", "files", "bytes",
                         "bit rate", "sample rates", "channel modes", "encoders", "label", "folder", "notes"},
                        rows);
}

// Each list line becomes a row with a single cell, without a header. The lines must already be
// UTF-8, as the page declares that charset.
std::string LinesHtml(const std::vector<std::string>& utf8Lines) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(utf8Lines.size());
    for (const auto& line : utf8Lines) rows.push_back({line});
    return HtmlDocument({}, rows);
}

}  // namespace ploq
