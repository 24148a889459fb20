#pragma once
// The texts an album line shows of its numbers (durations, sizes), and the names it takes from
// its folder when the tags give none.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ploq {

// The last component of a folder path (ANSI): the text after the last "/", the whole text
// when it holds none; empty for the root "/".
std::string LastFolderName(std::string_view folder);

// Artist and album from a folder name "Artist-Album": split at the first "-", every "_"
// turned into " ", bytes below 33 trimmed from both ends.
std::pair<std::string, std::string> ArtistAlbumFromFolderName(std::string_view name);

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
