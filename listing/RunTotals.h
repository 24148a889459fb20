#pragma once
// What a make-list run found, told to its sink at the end (ListerSink::totals): the album lines
// it made and what they hold. The window's status bar and the command line's last status line
// say it in words; an empty result says why.

#include <cstdint>
#include <string>
#include <string_view>

namespace ploq {

struct RunTotals {
    std::int64_t albums = 0;        // album lines made
    std::int64_t files = 0;         // entries in those albums
    std::int64_t milliseconds = 0;  // their durations, summed as the lines sum them
    std::uint64_t bytes = 0;        // their files' sizes, summed exactly
    std::int64_t entries = 0;       // every entry the walk met, also those of no line
};

// "33 albums, 121 files, 2:31:02, 1.2 GB": the size in binary units (1 KB = 1024 bytes, as the
// lines' MB are 1,048,576 bytes) with the locale's decimal separator.
std::string RunTotalsText(const RunTotals& totals);

// Why a run made no album line, naming the search path (the core's text): "no MP3 files under
// PATH", or "no album under PATH: its 3 MP3 files hold no data" when every file it met is empty
// or could not be read ("audio files" where the run took every format); empty when the run
// made a line.
std::string EmptyRunNote(const RunTotals& totals, std::string_view searchPath, bool allFormats = false);

// A size as "0 bytes", "512 bytes", "1.5 KB", "30.2 MB", "1.2 GB", "3.0 TB".
std::string SizeText(std::uint64_t bytes);

}  // namespace ploq
