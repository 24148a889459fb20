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
// A whole HTML document (UTF-8) with a table of the records, one row per album.
std::string RecordsHtml(const std::vector<Album>& albums);
// The same for a list without records: one row per list line (UTF-8 lines).
std::string LinesHtml(const std::vector<std::string>& utf8Lines);

}  // namespace ploq
