#pragma once
// The catalogue as data: one record per album line of a make-list run, collected during the
// same walk from what the lines are made of, and written as CSV, TSV, JSON Lines or HTML.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploq {

struct EntryAnalysis;
struct FileFacts;
struct FoundEntry;

// One album line's facts, every text UTF-8 whatever the text mode.
struct AlbumRecord {
    std::string folder;  // the album folder's path; bytes that are no UTF-8 as U+FFFD
    // The folder's own bytes, kept only when the path above had to replace some of them.
    std::optional<std::string> folderBytes;
    // The texts of the line (its last entry's), before widths cut or pad them.
    std::string artist, album, year, genre, comment;
    std::int64_t files = 0;    // entries in the album
    std::int64_t seconds = 0;  // the duration the line shows
    std::uint64_t bytes = 0;   // the files' sizes, summed
    // kbit/s when every file with audio has the same constant rate; none when rates differ,
    // when any is VBR, or when no file has audio.
    std::optional<std::int64_t> bitrate;
    bool vbr = false;  // a file with audio is VBR
    // Distinct values of the files with audio, in the order first met (encoders: non-empty ones).
    std::vector<std::int64_t> sampleRates;
    std::vector<std::string> channelModes, encoders;
    std::string label;  // the label of the file system the line shows
    // Short stable words (see AlbumRecords::kFlagRules), in a fixed order.
    std::vector<std::string> flags;
};

// Collects the records of a run (see ListerOptions::records). The lister tells it every entry
// and every album line it appends; at the run's end the records are put in the order of the
// sorted list. A run that makes no line for an album (a stopped run's last album, an album of
// empty files) makes no record for it either.
class AlbumRecords {
public:
    // The flags, each set exactly when:
    //   mixed-bitrate     files with audio and a constant rate have different rates
    //   mixed-samplerate  files with audio have different sample rates
    //   mixed-mode        files with audio have different channel modes
    //   mixed-encoder     files with audio give different non-empty encoder guesses
    //   tags-differ       in one file the ID3v1 and the ID3v2 tag both give an artist (or both
    //                     an album) and the two differ; an ID3v1 value that fills its 30 bytes
    //                     and begins the ID3v2 value is the same value, cut to fit the tag
    //   untagged          the album's artist or album (its last entry's) is the folder name's
    //   no-audio          a file was read and holds no confirmed MPEG audio frame (an empty
    //                     file, a file of garbage, a tag alone)
    //   unreadable        a file could not be opened or read (a file that was not read at all
    //                     is not also counted as no-audio)
    static constexpr std::string_view kFlagOrder[] = {"mixed-bitrate", "mixed-samplerate", "mixed-mode",
                                                      "mixed-encoder", "tags-differ",      "untagged",
                                                      "no-audio",      "unreadable"};

    const std::vector<AlbumRecord>& records() const { return records_; }
    std::vector<AlbumRecord> take() { return std::move(records_); }

    // --- Called by the lister ---
    // A run starts on a list of the given number of lines.
    void begin(std::size_t listLines);
    // An entry of the album being read; facts: its values as the line takes them.
    void addEntry(const FoundEntry& entry, const EntryAnalysis& analysis, const FileFacts& facts);
    // The album's line was appended as `added` lines (0: the list swallowed an empty line);
    // texts in the core's text mode.
    void albumLine(std::size_t added, const std::string& artist, const std::string& album,
                   const std::string& year, const std::string& genre, const std::string& comment,
                   std::int64_t seconds, const std::string& label);
    // The list was sorted: order[k] is the line that went to place k.
    void sorted(const std::vector<std::size_t>& order);

private:
    struct Album {
        std::string folder;  // file-system bytes
        bool started = false;
        std::int64_t files = 0;
        std::uint64_t bytes = 0;
        std::vector<std::int64_t> cbrRates;
        bool vbr = false;
        std::vector<std::int64_t> sampleRates;
        std::vector<std::string> channelModes, encoders;
        bool tagsDiffer = false, untagged = false, noAudio = false, unreadable = false;
    };
    std::vector<AlbumRecord> records_;
    std::vector<std::size_t> lines_;  // each record's line in the list
    std::size_t listLines_ = 0;
    Album album_;
};

// The formats of the records. Every key in this order, every format UTF-8.
inline constexpr std::string_view kRecordKeys[] = {
    "folder",       "folder_bytes",  "artist",   "album", "year",    "genre",
    "comment",      "files",         "seconds",  "bytes", "bitrate", "vbr",
    "sample_rates", "channel_modes", "encoders", "label", "flags"};

// RFC 4180: a header row of the keys, fields quoted when they hold '"', ',', CR or LF (quotes
// doubled), CR LF after each row; arrays joined with ";", none as an empty field.
std::string RecordsCsv(const std::vector<AlbumRecord>& records);
// The same columns separated by tabs, LF after each row; tab, CR, LF and backslash in a value
// as \t, \r, \n and \\.
std::string RecordsTsv(const std::vector<AlbumRecord>& records);
// JSON Lines: one object per album and line, every key but folder_bytes always present
// (folder_bytes only when the folder's bytes are no UTF-8), none as null.
std::string RecordsJsonLines(const std::vector<AlbumRecord>& records);
// A whole HTML document (UTF-8) with a table of the records, one row per album.
std::string RecordsHtml(const std::vector<AlbumRecord>& records);
// The same for a list without records: one row per list line (UTF-8 lines).
std::string LinesHtml(const std::vector<std::string>& utf8Lines);

}  // namespace ploq
