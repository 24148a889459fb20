#pragma once
// The sized fields of the line template, declared once: each field's placeholder letter, its
// name (the ini key and the command line's -w name), its first-start width, the window's
// legend, its place in the replacement orders and how an album line's value is made. Every
// other table (names, widths, sample and header values, the window's legends, mnemonics and
// layout, the template's steps) is derived from this one.
//
// To add a placeholder: add a value to Field, one entry to kFields, and the function that makes
// its value from an Album (listing/Album.cpp).

#include <algorithm>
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
    drive,
    format
};
// The classic program's twelve fields, whose widths every settings file holds; the fields after
// them come with the options of the modern reading (the album's formats with "all audio
// formats"): their widths are stored only once they are used, and album lines replace their
// placeholders only with their option on.
inline constexpr std::size_t kFieldCount = 12;
inline constexpr std::size_t kAllFieldCount = 13;

struct Album;

// What an album line's values depend on besides the album.
struct LineOptions {
    bool roundSize = false;   // "round size": sizes as whole MB, rounded up
    bool allFormats = false;  // "all audio formats": "%T" names the album's formats
};

// Album line steps that are no field: "%N" is removed there, every "_" becomes " ".
// Sample and header line steps that are no field: "%N" (the title) and "%L" (the file name).
struct FieldInfo {
    Field field;
    char letter;                  // the placeholder "%" + letter, any letter case; the legend's mnemonic
    std::string_view name;        // the ini key in [scize], the name -w takes
    int firstStartWidth;          // the width field's first-start value
    std::string_view legend;      // beside the width field, exactly as the window has always said it
    std::string_view columnName;  // the header line's value
    std::string_view sample;      // the preview's sample value
    // Places in the two replacement orders (see listing/Template.cpp, where the steps that are
    // no field have their places): a later step also acts on values an earlier one inserted, so
    // the orders are part of what a line says.
    int albumLineStep;
    int sampleLineStep;
    // The album line's value, before it is fitted to its width.
    std::string (*albumValue)(const Album& album, const LineOptions& options);
};

std::string ArtistValue(const Album& album, const LineOptions& options);
std::string AlbumNameValue(const Album& album, const LineOptions& options);
std::string YearValue(const Album& album, const LineOptions& options);
std::string GenreValue(const Album& album, const LineOptions& options);
std::string CommentValue(const Album& album, const LineOptions& options);
std::string DurationValue(const Album& album, const LineOptions& options);
std::string BitRateValue(const Album& album, const LineOptions& options);
std::string SizeValue(const Album& album, const LineOptions& options);
std::string ChannelModeValue(const Album& album, const LineOptions& options);
std::string SampleRateValue(const Album& album, const LineOptions& options);
std::string EncoderValue(const Album& album, const LineOptions& options);
std::string LabelValue(const Album& album, const LineOptions& options);
std::string FormatsValue(const Album& album, const LineOptions& options);

inline constexpr std::array<FieldInfo, kAllFieldCount> kFields = {{
    {Field::artist, 'I', "artist", 31, "%I - aritst/interpret", "artist", "Smashing Pumpkins", 7, 7,
     ArtistValue},
    {Field::album, 'A', "album", 37, "%A - album", "album", "Greatest Hits", 8, 8, AlbumNameValue},
    {Field::year, 'Y', "year", 4, "%Y - year", "year", "2001", 9, 9, YearValue},
    {Field::genre, 'G', "genre", 0, "%G - genre", "genre", "Alt. Rock", 10, 10, GenreValue},
    {Field::comment, 'C', "comment", 0, "%C - comment", "comment",
     "check out https://lyrics.ploqmaker.org for lyrics", 11, 11, CommentValue},
    {Field::duration, 'D', "duration", 8, "%D - Duration", "duration", "0:04:23", 6, 5, DurationValue},
    {Field::bitrate, 'B', "bitrate", 3, "%B - Bitrate", "bitrate", "192", 3, 2, BitRateValue},
    {Field::filelength, 'F', "filelength", 5, "%F - Length in MB", "file length", "6", 4, 3, SizeValue},
    {Field::chanelmode, 'M', "chanelmode", 0, "%M - chanel Mode ", "chanel mode", "Stereo", 1, 1,
     ChannelModeValue},
    {Field::samplerate, 'S', "samplerate", 0, "%S - Sample rate", "sample rate", "44100", 5, 4,
     SampleRateValue},
    {Field::encoder, 'E', "encoder", 0, "%E Encoder", "encoder", "Lame 3.89", 0, 0, EncoderValue},
    {Field::drive, 'R', "drive", 5, "%R Drive", "label", "MP3#2", 12, 13, LabelValue},
    {Field::format, 'T', "format", 0, "%T Formats", "formats", "FLAC+MP3", 14, 14, FormatsValue},
}};

constexpr bool FieldTableInOrder() {
    for (std::size_t i = 0; i < kAllFieldCount; ++i)
        if (static_cast<std::size_t>(kFields[i].field) != i) return false;
    return true;
}
static_assert(FieldTableInOrder(), "kFields is indexed by Field");

constexpr const FieldInfo& FieldInfoOf(Field field) {
    return kFields[static_cast<std::size_t>(field)];
}

namespace detail {
template <class T, class Member>
constexpr std::array<T, kAllFieldCount> Column(Member member) {
    std::array<T, kAllFieldCount> out{};
    for (std::size_t i = 0; i < kAllFieldCount; ++i) out[i] = kFields[i].*member;
    return out;
}
}  // namespace detail

inline constexpr std::array<std::string_view, kAllFieldCount> FieldNames =
    detail::Column<std::string_view>(&FieldInfo::name);
inline constexpr std::array<int, kAllFieldCount> DefaultWidths =
    detail::Column<int>(&FieldInfo::firstStartWidth);

inline constexpr std::string_view DefaultTemplate = "%I %A %Y MP3#07 %B/%F %D %E";

// The widths as the texts of the width fields (what a user typed, not yet a number).
using WidthTexts = std::array<std::string, kAllFieldCount>;

WidthTexts DefaultWidthTexts();
std::optional<Field> FieldFromName(std::string_view name);

// A width field's text as a number: a text that is not a whole number counts as 0.
int WidthFromText(std::string_view text);

}  // namespace ploq
