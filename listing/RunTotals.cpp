/*
 * Words a run's counts for people: RunTotalsText joins albums, files, duration and size,
 * EmptyRunNote explains a run without albums, and both take their plurals from Count.
 */
#include "listing/RunTotals.h"

#include <array>

#include "listing/LineTexts.h"

namespace ploq {

namespace {

// Only exactly 1 takes the singular, so 0 gives "0 files".
std::string Count(std::int64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024) return Count(static_cast<std::int64_t>(bytes), "byte", "bytes");
    static constexpr std::array<std::string_view, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    // 1536 bytes give 1.5 and stay in KB; 1,048,525 bytes give just over 1023.95, so the loop
    // divides once more and moves to MB. The bound on unit keeps the index inside kUnits: larger
    // values stay in PB.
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

std::string EmptyRunNote(const RunTotals& totals, std::string_view searchPath, bool allFormats) {
    if (totals.albums > 0) return {};
    const std::string where(searchPath);
    const std::string kind = allFormats ? "audio" : "MP3";
    if (totals.entries == 0) return "no " + kind + " files under " + where;
    // The verb travels with the noun so that both agree: "1 MP3 file holds", "3 MP3 files hold".
    return "no album under " + where + ": its " +
           Count(totals.entries, kind + " file holds", kind + " files hold") + " no data";
}

}  // namespace ploq
