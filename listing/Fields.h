#pragma once
// The twelve sized fields of the line template, their names and first-start widths.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ploq {

// In the order the window lists them, the settings store them and the preview fits them.
enum class Field : std::size_t {
    artist,
    album,
    year,
    genre,
    comment,
    duration,
    bitrate,
    filelength,
    chanelmode,
    samplerate,
    encoder,
    drive
};
inline constexpr std::size_t kFieldCount = 12;

inline constexpr std::array<std::string_view, kFieldCount> FieldNames = {
    "artist",  "album",      "year",       "genre",      "comment", "duration",
    "bitrate", "filelength", "chanelmode", "samplerate", "encoder", "drive"};

inline constexpr std::array<int, kFieldCount> DefaultWidths = {31, 37, 4, 0, 0, 8, 3, 5, 0, 0, 0, 5};

inline constexpr std::string_view DefaultTemplate = "%I %A %Y MP3#07 %B/%F %D %E";

// The widths as the texts of the width fields (what a user typed, not yet a number).
using WidthTexts = std::array<std::string, kFieldCount>;

WidthTexts DefaultWidthTexts();
std::optional<Field> FieldFromName(std::string_view name);

// A width field's text as a number: a text that is not a whole number counts as 0.
int WidthFromText(std::string_view text);

}  // namespace ploq
