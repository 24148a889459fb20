#pragma once
// The catalogue as data: one record per album of a make-list run, in the order of the sorted
// list, written as CSV, TSV, JSON Lines or an HTML page. Every text is UTF-8, lossless whatever
// the list's text mode.

#include <string>
#include <string_view>
#include <vector>

#include "listing/Album.h"

namespace ploq {

// The formats of the records. Every key in this order, every format UTF-8.
inline constexpr std::string_view kRecordKeys[] = {
    "folder",       "folder_bytes",  "artist",   "album", "year",    "genre",
    "comment",      "files",         "seconds",  "bytes", "bitrate", "vbr",
    "sample_rates", "channel_modes", "encoders", "label", "flags"};
// With all audio formats, after those: the album's formats and codecs, the bit depths of its
// lossless files, its files' shared album artist and disc number, whether a file is marked as
// part of a compilation and whether one holds a picture.
inline constexpr std::string_view kFormatRecordKeys[] = {
    "formats", "codecs", "bits_per_sample", "album_artist", "disc_number", "compilation", "cover"};

// RFC 4180: a header row of the keys, fields quoted when they hold '"', ',', CR or LF (quotes
// doubled), CR LF after each row; arrays joined with ";", none as an empty field.
// A value that a spreadsheet would take for a formula (it begins with "=", "+", "-", "@", a tab
// or a CR: tags are written by anybody) gets a leading "'", which spreadsheets show as text;
// raw keeps every value exactly, for scripts.
std::string RecordsCsv(const std::vector<Album>& albums, bool raw = false, bool allFormats = false);
// The same columns separated by tabs, LF after each row; tab, CR, LF and backslash in a value
// as \t, \r, \n and \\; the same guard against formulas unless raw.
std::string RecordsTsv(const std::vector<Album>& albums, bool raw = false, bool allFormats = false);
// JSON Lines: one object per album and line, every key but folder_bytes always present
// (folder_bytes only when the folder's bytes are no UTF-8), none as null.
std::string RecordsJsonLines(const std::vector<Album>& albums, bool allFormats = false);
// Where a catalogue page says its albums come from.
struct PageSource {
    std::string date;                  // when the list was made, as the page shows it
    std::vector<std::string> folders;  // the search path's folders (the file system's bytes)
};
// The local time now as a page shows it: "2026-12-17 20:52".
std::string RunDateText();
// The catalogue page: one self-contained UTF-8 document (no request leaves it) with the run's
// date, folders and totals, the charts of the overview as inline SVG and the album table, one
// row per album, which a few lines of script sort by a click on a header and filter by a box
// (the table's filter words); without script it is the whole table, unsorted.
std::string RecordsHtml(const std::vector<Album>& albums, const PageSource& source = {});
// The same for a list without records: one row per list line (UTF-8 lines).
std::string LinesHtml(const std::vector<std::string>& utf8Lines);
// Text as HTML shows it: & < > " ' as references.
std::string HtmlText(std::string_view text);

}  // namespace ploq
