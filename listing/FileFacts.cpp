/*
 * Turns what the readers found in one audio file into the texts and numbers of a FileFacts, and
 * formats durations and decimal numbers. ComputeFileFacts works in layers: length and bit rate
 * estimated from the file size, replaced by the extended length when there is one; texts from the
 * merged tags, or else from ID3v2 with ID3v1 behind it; the folder name for a missing artist or
 * album; control characters last. UnicodeText() decides whether the texts end as UTF-8 or as code
 * page bytes.
 */
#include "listing/FileFacts.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <langinfo.h>

#include "audio/AudioLength.h"
#include "audio/MPEGaudio.h"
#include "audio/ModernTags.h"
#include "listing/TagText.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

namespace ploq {
namespace {

std::string Underscores(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c == '_') c = ' ';
    return out;
}

// Gives back a reference to one of its arguments, so the caller has to copy the result before
// either string goes away. It may still be empty, when both are.
const std::string& FirstPresent(const std::string& first, const std::string& second) {
    return first.empty() ? second : first;
}

}  // namespace

// The quotient is cut, not rounded: 4,799,999 bytes at 192 kbit/s are divided by 24,000 and give
// 199 seconds.
std::int64_t WholeSeconds(std::int64_t fileLength, std::uint16_t bitRate) {
    if (bitRate == 0 || fileLength <= 0) return 0;
    // (length × 8) ÷ (rate × 1000) is length ÷ (rate × 125): the same quotient, no overflow.
    return fileLength / (static_cast<std::int64_t>(bitRate) * 125);
}

// A path ending in a slash gives an empty name; one without a slash is returned whole.
std::string LastFolderName(std::string_view folder) {
    const auto slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

// Only the first dash splits: "Some_Band-Live-2001" gives "Some Band" and "Live-2001". Without a
// dash the whole name is the album and the artist stays empty.
std::pair<std::string, std::string> ArtistAlbumFromFolderName(std::string_view name) {
    const auto dash = name.find('-');
    const std::string_view artist =
        dash == std::string_view::npos ? std::string_view() : name.substr(0, dash);
    const std::string_view album = dash == std::string_view::npos ? name : name.substr(dash + 1);
    return {std::string(TrimControls(Underscores(artist))), std::string(TrimControls(Underscores(album)))};
}

// Halves go up: 1499 ms is 1 second, 1500 ms is 2.
std::int64_t RoundedSeconds(std::int64_t milliseconds) {
    return milliseconds <= 0 ? 0 : (milliseconds + 500) / 1000;
}

FileFacts ComputeFileFacts(const TMPEGaudio& audio, std::string_view folder, const ExtendedFacts& extended) {
    FileFacts facts;
    const auto bitRate = audio.BitRate();
    facts.seconds = WholeSeconds(audio.FileLength(), bitRate);
    // Only whole seconds are known at this point; the extended length below brings real
    // milliseconds.
    facts.milliseconds = facts.seconds * 1000;
    facts.sizeMB = static_cast<long double>(audio.FileLength()) / 1048576.0L;
    // For a VBR file the text replaces the number, but the seconds above still rest on the number
    // BitRate() gave.
    facts.bitRate = audio.VBR().Found ? std::string("VBR") : std::to_string(bitRate);
    // An empty Method leaves the estimates above in place.
    if (const AudioLength* length = extended.length; length != nullptr && !length->Method.empty()) {
        // The audio's own length, tags excluded; its average rate, or "VBR" when it varies.
        facts.milliseconds = length->DurationMs;
        facts.seconds = RoundedSeconds(length->DurationMs);
        facts.bitRate = length->Variable ? std::string("VBR") : std::to_string(length->AverageBitRate);
    }
    facts.sampleRate = std::to_string(audio.SampleRate());
    facts.channelMode = audio.ChannelMode();
    facts.encoder = audio.Encoder();

    const auto& v2 = audio.ID3v2();
    const auto& v1 = audio.ID3v1();
    if (const ModernTags* tags = extended.tags; tags != nullptr) {
        // Every tag version, merged: each value as the core's text. 8-bit values are the code
        // page's bytes in the classic mode; in the unicode list ID3v2's encoding 0 is ISO-8859-1
        // and ID3v1 the code page, as the classic readers' texts are there.
        const ReplacementCounter lost;
        const auto text = [](const ModernValue& value) {
            if (!UnicodeText()) return value.eightBit ? value.bytes : Utf8ToAnsi(value.text);
            return value.eightBit && value.source == "ID3v1" ? AnsiToUtf8(value.bytes) : value.text;
        };
        facts.artist = text(tags->Artist);
        facts.album = text(tags->Album);
        facts.year = text(tags->Year);
        facts.genre = text(tags->Genre);
        facts.comment = text(tags->Comment);
        if (UnicodeText()) facts.encoder = AnsiToUtf8(facts.encoder);
        // Read only after the conversions above, since the counter has to be alive while they run.
        facts.replaced = lost.count();
    } else if (UnicodeText()) {
        // The same texts by the same rules, decoded to UTF-8 from what the readers read.
        const auto frame = [&v2](std::size_t slot) { return FrameTextToUtf8(v2.FrameData(slot)); };
        const std::string artist = std::string(TrimControls(frame(1)));
        const std::string album = std::string(TrimControls(frame(2)));
        const std::string year = std::string(TrimControls(frame(4)));
        const std::string genre = GenreFromText(frame(5));
        const std::string comment = std::string(TrimControls(CommentToUtf8(v2.FrameData(6))));
        // The fallback is decided field by field, so an ID3v2 artist can stand beside an ID3v1
        // album.
        facts.artist = artist.empty() ? AnsiToUtf8(v1.Artist()) : artist;
        facts.album = album.empty() ? AnsiToUtf8(v1.Album()) : album;
        facts.year = year.empty() ? AnsiToUtf8(v1.Year()) : year;
        facts.genre = genre.empty() ? AnsiToUtf8(v1.Genre()) : genre;
        facts.comment = comment.empty() ? AnsiToUtf8(v1.Comment()) : comment;
        facts.encoder = AnsiToUtf8(facts.encoder);
    } else {
        facts.artist = FirstPresent(v2.Artist(), v1.Artist());
        facts.album = FirstPresent(v2.Album(), v1.Album());
        facts.year = FirstPresent(v2.Year(), v1.Year());
        facts.genre = v2.Genre().empty() ? v1.Genre() : v2.Genre();
        facts.comment = FirstPresent(v2.Comment(), v1.Comment());
        // What the reader's conversion of UTF-16 frames lost, for the texts that are used.
        const ReplacementCounter lost;
        // These conversions are repeated only for the counter, and their results are dropped. A
        // first byte of 1 marks an ID3v2 frame as UTF-16; fields whose text came from ID3v1 are
        // skipped, as their frames lost nothing that is shown.
        for (const auto& [used, slot] :
             {std::pair{!v2.Artist().empty(), 1}, std::pair{!v2.Album().empty(), 2},
              std::pair{!v2.Year().empty(), 4}, std::pair{!v2.Genre().empty(), 5}}) {
            const std::string& data = v2.FrameData(static_cast<std::size_t>(slot));
            if (used && !data.empty() && data[0] == 1) (void)Utf8ToAnsi(FrameTextToUtf8(data));
        }
        // The comment is handled apart from the loop because its frame is decoded by
        // CommentToUtf8.
        const std::string& comment = v2.FrameData(6);
        if (!v2.Comment().empty() && !comment.empty() && comment[0] == 1)
            (void)Utf8ToAnsi(CommentToUtf8(comment));
        facts.replaced = lost.count();
    }
    // Set before the gaps are filled, as afterwards they could no longer be told. One missing text
    // is enough.
    facts.fromFolderName = facts.artist.empty() || facts.album.empty();
    if (facts.artist.empty() || facts.album.empty()) {
        // Only the missing half is taken: with an album tag "Live", no artist and the folder
        // "Foo-Bar", the artist becomes "Foo" and "Bar" is dropped.
        auto [artist, album] = ArtistAlbumFromFolderName(LastFolderName(folder));
        if (facts.artist.empty()) facts.artist = std::move(artist);
        if (facts.album.empty()) facts.album = std::move(album);
    }
    // One album is one line, whatever the file's bytes say.
    for (std::string* text :
         {&facts.artist, &facts.album, &facts.year, &facts.genre, &facts.comment, &facts.encoder})
        *text = ControlsToSpaces(std::move(*text));
    return facts;
}

// Hours are neither padded nor capped: 263 gives "0:04:23", 360000 gives "100:00:00".
std::string DurationText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string DecimalSeparator() {
    const lconv* conventions = std::localeconv();
    const std::string_view point = conventions != nullptr && conventions->decimal_point != nullptr
                                       ? std::string_view(conventions->decimal_point)
                                       : std::string_view();
    if (point.empty()) return ".";
    // A single ASCII byte needs no conversion. Anything else is in the locale's own encoding, so
    // the codeset decides below whether it is decoded as UTF-8 or passed on as bytes.
    if (point.size() == 1 && static_cast<unsigned char>(point[0]) < 0x80) return std::string(point);
    const std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" ? TextFromUtf8(point) : std::string(point);
}

std::string FormatOneDecimal(long double value, std::string_view separator) {
    // Infinity and NaN print without an "e", which the parsing below relies on finding.
    if (!std::isfinite(value)) return "0" + std::string(separator) + "0";
    const bool negative = value < 0;
    // The value's first 18 significant digits, as the 80-bit float shows them, then rounded
    // to one decimal with halves away from zero.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(value));
    const std::string_view text(buffer);
    const auto e = text.find('e');
    // Digits only: the mantissa's point is the locale's (LC_NUMERIC), a "," under de_DE.
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    long point = std::strtol(buffer + e + 1, nullptr, 10) + 1;  // digits before the decimal point
    // Values below 1 get leading zeros until one digit stands before the point: 0.04 has exponent
    // -2, so point starts at -1 and the digits become "004...".
    while (point < 1) {
        digits.insert(digits.begin(), '0');
        ++point;
    }
    // The digits before the point plus one decimal; digits[keep] is the first one dropped and
    // alone decides the rounding, so 0.25 gives "0.3".
    const auto keep = static_cast<std::size_t>(point) + 1;
    if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        // Carries through nines. For 9.96 the kept "99" turns into "00", then a "1" goes in front
        // and point moves from 1 to 2, which gives "10.0".
        for (std::size_t i = keep; up && i-- > 0;) {
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) {
                    digits.insert(digits.begin(), '1');
                    ++point;
                }
            } else {
                ++digits[i];
                break;
            }
        }
    }
    // Fills up with zeros when the number has more places than the 18 digits printed, as 1e20
    // does.
    digits.resize(static_cast<std::size_t>(point) + 1, '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    // The bound keeps one digit when all are zeros and the search finds nothing.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    const char fraction = digits[static_cast<std::size_t>(point)];
    // Judged after rounding, so that -0.04 reads "0.0" and not "-0.0".
    const bool zero = whole == "0" && fraction == '0';
    return (negative && !zero ? "-" : "") + whole + std::string(separator) + fraction;
}

// Any fraction counts as a full unit: 5.01 gives "6", and -0.5 gives "0".
std::string CeilingText(long double value) {
    if (!std::isfinite(value)) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.0Lf", std::ceil(value) + 0.0L);  // + 0.0L: no "-0"
    return text;
}

}  // namespace ploq
