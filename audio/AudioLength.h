#pragma once
// The exact length of a file's audio, for the "exact durations" option: the audio's bytes
// between the leading and trailing tags, and its duration from a Xing, Info or VBRI header,
// from the bytes of a constant bit rate stream, or from every frame. The classic reader
// (TMPEGaudio) stays as it is; this one sits beside it and shares its frame header decoding.

#include <atomic>
#include <cstdint>
#include <string>

namespace ploq {

class ByteFile;

struct AudioLength {
    std::int64_t AudioStart = 0;  // first byte of the audio: after all consecutive ID3v2 tags at the start
    std::int64_t AudioEnd = 0;    // one past its last byte: before the trailing tags
    std::int64_t DurationMs = 0;  // the audio's length in milliseconds (0 when no frame was found)
    std::string Method;           // "xing", "vbri", "cbr", "scan", or "" when no audio frame was found
    bool Variable =
        false;  // the bit rate varies (a Xing header (not "Info"), a VBRI header, or frames that disagree)
    // kbit/s: the bytes of the frames of sound x 8 / their length before any gapless trim,
    // rounded to nearest (a constant bit rate file gives its own rate)
    std::uint32_t AverageBitRate = 0;
};

// Measures the audio of a file that is already open. The region is given whenever the file
// could be read, also when it holds no frame; a file that cannot be read gives the empty
// result. Every read is bounded by the file's length; nothing is thrown. A frame count checks
// cancel (when given) between its blocks and gives the empty result once it reads true.
AudioLength MeasureAudio(ByteFile& file, const std::atomic<bool>* cancel = nullptr);

}  // namespace ploq
