#pragma once
// The values one found entry adds to its album: duration, size in MB and nine texts, from
// the analyser's results and the entry's folder; and the texts those numbers are shown as.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ploq {

class TMPEGaudio;

struct AudioLength;
struct ModernTags;

struct FileFacts {
    std::int64_t seconds = 0;       // whole seconds
    std::int64_t milliseconds = 0;  // what the album sums: seconds × 1000, or the exact length
    long double sizeMB = 0;
    std::string artist, album, year, genre, comment;
    std::string bitRate, sampleRate, channelMode, encoder;
    // The classic mode only: characters of the texts taken from UTF-16 tag frames that the code
    // page could not hold (shown as "?"), and whether artist or album came from the folder name.
    std::size_t replaced = 0;
    bool fromFolderName = false;
};

// (fileLength × 8) ÷ (bitRate × 1000), truncated; 0 when bitRate is 0. 64-bit throughout, so
// files of 256 MiB and more get their true duration.
std::int64_t WholeSeconds(std::int64_t fileLength, std::uint16_t bitRate);

// The last component of a folder path (ANSI): the text after the last "/", the whole text
// when it holds none; empty for the root "/".
std::string LastFolderName(std::string_view folder);

// Artist and album from a folder name "Artist-Album": split at the first "-", every "_"
// turned into " ", bytes below 33 trimmed from both ends.
std::pair<std::string, std::string> ArtistAlbumFromFolderName(std::string_view name);

// What the extended options measured or read of the entry's file, besides the classic readers.
struct ExtendedFacts {
    const AudioLength* length = nullptr;  // "exact durations": the audio's own length
    const ModernTags* tags = nullptr;     // "all tag versions": the names from every tag
};

// The entry's values, as the core's text (see UnicodeText). folder: the entry's Folder as the
// core's text (for the name fallbacks).
FileFacts ComputeFileFacts(const TMPEGaudio& audio, std::string_view folder,
                           const ExtendedFacts& extended = {});

// Milliseconds as the whole seconds a list shows: rounded to the nearest.
std::int64_t RoundedSeconds(std::int64_t milliseconds);

// A duration as H:mm:ss with all the hours ("0:04:23", "26:00:00"): a length, not a clock time.
std::string DurationText(std::int64_t seconds);

// The locale's decimal separator (LC_NUMERIC) as ANSI text; "." when it has none.
std::string DecimalSeparator();

// "0.0": at least one digit before the separator, one rounded digit after it (halves away
// from zero, on the value's 18 significant digits), no thousands separator.
std::string FormatOneDecimal(long double value, std::string_view separator = DecimalSeparator());

// The ceiling as a whole number: 45.02 gives "46", 45.0 gives "45".
std::string CeilingText(long double value);

}  // namespace ploq
