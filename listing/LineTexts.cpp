/*
 * Turns an album's durations and sizes into display text, and a folder name into a fallback artist
 * and album. The functions keep no state of their own and need no order of calls; only the decimal
 * separator depends on something outside, the process locale at the moment it is asked for.
 * FormatOneDecimal rounds on a string of decimal digits rather than in binary, so its result
 * follows the digits printed.
 */
#include "listing/LineTexts.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <langinfo.h>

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

}  // namespace

std::string LastFolderName(std::string_view folder) {
    // A path that ends in "/" gives an empty name, not the folder before the slash.
    const auto slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

std::pair<std::string, std::string> ArtistAlbumFromFolderName(std::string_view name) {
    const auto dash = name.find('-');
    // Without a dash the whole name is the album and the artist stays empty; "A-B-C" gives "A" and
    // "B-C".
    const std::string_view artist =
        dash == std::string_view::npos ? std::string_view() : name.substr(0, dash);
    const std::string_view album = dash == std::string_view::npos ? name : name.substr(dash + 1);
    return {std::string(TrimControls(Underscores(artist))), std::string(TrimControls(Underscores(album)))};
}

std::int64_t RoundedSeconds(std::int64_t milliseconds) {
    // 1499 gives 1 and 1500 gives 2; zero and negative lengths give 0.
    return milliseconds <= 0 ? 0 : (milliseconds + 500) / 1000;
}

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
    // A single ASCII byte needs no conversion; a longer or non-ASCII separator depends on the
    // locale's codeset.
    if (point.size() == 1 && static_cast<unsigned char>(point[0]) < 0x80) return std::string(point);
    const std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" ? TextFromUtf8(point) : std::string(point);
}

std::string FormatOneDecimal(long double value, std::string_view separator) {
    if (!std::isfinite(value)) return "0" + std::string(separator) + "0";
    const bool negative = value < 0;
    // The value's first 18 significant digits, as the 80-bit float shows them, then rounded
    // to one decimal with halves away from zero.
    char buffer[64];
    // One digit before the point and 17 after it make the 18; the sign is put back at the end.
    std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(value));
    const std::string_view text(buffer);
    const auto e = text.find('e');
    // Digits only: the mantissa's point is the locale's (LC_NUMERIC), a "," under de_DE.
    std::string digits;
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    long point = std::strtol(buffer + e + 1, nullptr, 10) + 1;  // digits before the decimal point
    // Values below 1 get leading zeros until one whole digit exists: 0.05 has exponent -2, so
    // point goes from -1 to 1 and the digits start "005".
    while (point < 1) {
        digits.insert(digits.begin(), '0');
        ++point;
    }
    const auto keep = static_cast<std::size_t>(point) + 1;
    if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        // Carries the rounding leftwards: 9.96 keeps "99", which becomes "00" and then "100" with
        // point 2, shown as 10.0.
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
    // Pads large values whose whole part is longer than the digits at hand.
    digits.resize(static_cast<std::size_t>(point) + 1, '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    const char fraction = digits[static_cast<std::size_t>(point)];
    // A negative value that rounds to zero, such as -0.04, loses its minus sign.
    const bool zero = whole == "0" && fraction == '0';
    return (negative && !zero ? "-" : "") + whole + std::string(separator) + fraction;
}

std::string CeilingText(long double value) {
    if (!std::isfinite(value)) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.0Lf", std::ceil(value) + 0.0L);  // + 0.0L: no "-0"
    return text;
}

}  // namespace ploq
