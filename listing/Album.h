#pragma once
// An album: the files of one folder, folded once, in the walk's order, into the value that every
// output reads: the template line, the records (TSV, CSV, JSON Lines), the catalogue page and
// the window all take their facts from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FileFacts.h"
#include "listing/Fields.h"

namespace ploq {

// A text of an album in both forms it is shown in.
struct AlbumText {
    std::string line;  // as the list shows it: the core's text (the code page's, or UTF-8)
    std::string utf8;  // lossless UTF-8, whatever the list's text mode: the records and the page
};

// The album's flags, each set exactly when:
//   mixedBitrate     files with audio and a constant rate have different rates
//   mixedSamplerate  files with audio have different sample rates
//   mixedMode        files with audio have different channel modes
//   mixedEncoder     files with audio give different non-empty encoder guesses
//   tagsDiffer       in one file two tags both give an artist (or both an album) and the two
//                    differ; an ID3v1 value that fills its 30 bytes and begins the ID3v2 value
//                    is the same value, cut to fit the tag
//   untagged         the album's artist or album (its last file's) is the folder name's
//   noAudio          a file was read and holds no audio (an empty file, garbage, a tag alone)
//   unreadable       a file could not be opened or read (a file that was not read at all is
//                    not also counted as without audio)
//   mixedFormat      files with audio are of different formats (FLAC and MP3)
//   lossyAndLossless files with audio are lossless (FLAC, ALAC, PCM...) and others lossy
enum class AlbumFlag : std::size_t {
    mixedBitrate,
    mixedSamplerate,
    mixedMode,
    mixedEncoder,
    tagsDiffer,
    untagged,
    noAudio,
    unreadable,
    mixedFormat,
    lossyAndLossless
};
inline constexpr std::size_t kAlbumFlagCount = 10;
// The flags' names in the records, short stable words, in this order.
inline constexpr std::array<std::string_view, kAlbumFlagCount> kAlbumFlagNames = {
    "mixed-bitrate", "mixed-samplerate", "mixed-mode", "mixed-encoder", "tags-differ",
    "untagged",      "no-audio",         "unreadable", "mixed-format",  "lossy-and-lossless"};

struct Album {
    std::string folder;  // the folder's path: the file system's bytes

    // The texts of the line are its last file's, empty ones included; where that file's tags
    // give no artist or album, both that are missing come from the folder's name.
    AlbumText artist, album, year, genre, comment, encoder;
    std::string bitRate;      // "VBR", or kbit/s
    std::string sampleRate;   // Hz
    std::string channelMode;  // ASCII
    AlbumText label;          // the label of the file system the run's first folder is on

    std::int64_t files = 0;         // entries in the folder that the walk found
    std::uint64_t bytes = 0;        // the files' sizes as the readers count them, summed
    long double sizeMB = 0;         // the same in MB, summed file by file as the line's size is
    std::int64_t milliseconds = 0;  // the files' durations, summed

    // Distinct values of the files with audio, in the order first met.
    std::vector<std::int64_t> constantRates;  // kbit/s of the files with a constant rate
    bool variableRate = false;                // a file with audio has a variable rate
    std::vector<std::int64_t> sampleRates;
    std::vector<std::string> channelModes;
    std::vector<std::string> encoders;        // UTF-8, non-empty ones
    std::vector<std::string> formats;         // the readers' formats ("MP3"), in kFormatOrder
    std::vector<std::string> codecs;          // the other formats' codecs ("FLAC", "AAC")
    std::vector<std::int64_t> bitsPerSample;  // of the lossless files
    AlbumText albumArtist;                    // the files' shared album artist, if any
    std::string disc;                         // the files' shared disc number, if any
    bool compilation = false;                 // a file is marked as part of a compilation
    bool cover = false;                       // a file holds a picture

    std::array<bool, kAlbumFlagCount> flags{};
    bool has(AlbumFlag flag) const { return flags[static_cast<std::size_t>(flag)]; }
    std::vector<std::string> flagNames() const;
    // kbit/s when every file with audio has the same constant rate; none when rates differ,
    // when any is variable, or when no file has audio.
    std::optional<std::int64_t> bitRateIfConstant() const;
    // The duration the line shows, in whole seconds.
    std::int64_t seconds() const;

    // What the classic reading passed over in its files (see FileFacts).
    std::uint8_t skippedTags = 0;
    bool tagInDuration = false;

    std::string line;  // the album line, as the list holds it
    // Characters of the line's texts that the code page could not hold ("?"); 0 in the unicode list.
    std::size_t replaced = 0;
};

// Folds the walk's entries into albums. The walk reports a folder's entries together, so an entry
// of another folder finishes the album before it.
class AlbumFold {
public:
    // label: the file system's label (its bytes), shown in every album's line.
    explicit AlbumFold(std::string_view label);
    // "all tag versions": the album's artist is the album artist its files share, or "Various
    // Artists" where their artists differ; a disc number all its files share joins the album.
    void setAlbumArtists(bool on) { albumArtists_ = on; }

    // Whether the entry's folder is another than the album's: finish() the album first.
    bool isNewFolder(const std::string& folder) const { return !started_ || folder != album_.folder; }
    // An entry of the album: regularFile and folderUnreadable as the walk found it, facts as its
    // reader read it (a file that was not opened keeps empty facts).
    void add(const std::string& folder, bool regularFile, bool folderUnreadable, FileFacts&& facts);
    // The album folded so far, with its texts but without its line; none when it has nothing to
    // show (its files' sizes sum to nothing). The fold is empty afterwards.
    std::optional<Album> finish();
    // Drops what was folded (a stopped run drops the album it was reading).
    void drop();

private:
    void resetAlbum();
    Album album_;
    // What the album takes from its last file: its texts and stream.
    struct LastFile {
        TagText artist, album, year, genre, comment, encoder;
        std::string channelMode;
        std::uint32_t bitRate = 0, sampleRate = 0;
        bool variableBitRate = false;
    };
    LastFile last_;
    std::vector<std::string> seenModes_, seenEncoders_;  // as the files give them
    bool started_ = false;
    bool albumArtists_ = false;
    bool lossless_ = false, lossy_ = false;
    // Across the files: artists and album artists and discs seen (first, and whether all agreed).
    std::optional<std::string> artist_, albumArtist_, disc_;
    bool artistsDiffer_ = false, albumArtistsDiffer_ = false, discsDiffer_ = false;
    TagText albumArtistText_;
    AlbumText label_;
};

// The line of an album as the template makes it; *cut (when given) is set when it met the
// line bound.
std::string AlbumLine(const Album& album, std::string_view lineTemplate, const WidthTexts& widths,
                      const LineOptions& options, bool* cut = nullptr);

}  // namespace ploq
