#include "listing/RunTotals.h"

#include <array>

#include "listing/FileFacts.h"

namespace ploq {

namespace {

std::string Count(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024) return Count(static_cast<std::int64_t>(bytes), "byte", "bytes");
    static constexpr std::array<std::string_view, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    long double value = static_cast<long double>(bytes) / 1024;
    std::size_t unit = 0;
    // A value that would round to 1024.0 reads better in the next unit.
    while (value >= 1023.95L && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    return FormatOneDecimal(value) + " " + std::string(kUnits[unit]);
}

std::string RunTotalsText(const RunTotals& totals) {
    return Count(totals.albums, "album", "albums") + ", " + Count(totals.files, "file", "files") + ", " +
           DurationText(RoundedSeconds(totals.milliseconds)) + ", " + SizeText(totals.bytes);
}

std::string EmptyRunNote(const RunTotals& totals, std::string_view searchPath) {
    if (totals.albums > 0) return {};
    const std::string where(searchPath);
    if (totals.entries == 0) return "no MP3 files under " + where;
    return "no album under " + where + ": its " + Count(totals.entries, "MP3 file holds", "MP3 files hold") +
           " no data";
}

}  // namespace ploq
