#pragma once
// The exact length of a file's audio, for the "exact durations" option: the audio's bytes
// between the leading and trailing tags, and its duration from a Xing, Info or VBRI header,
// from the bytes of a constant bit rate stream, or from every frame. The classic reader
// (TMPEGaudio) stays as it is; this one sits beside it and shares its frame header decoding.
// Unlike the classic reader it also finds the streams players play that the classic frame search
// passes over: free-format streams (bit-rate index 0) and streams with junk between their frames.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ploq {

class ByteFile;

struct AudioLength {
    std::int64_t AudioStart = 0;  // first byte of the audio: after all consecutive ID3v2 tags at the start
    // One past its last byte: before the trailing tags, or where the walk over every frame met
    // 4 MiB without a frame (zeros, junk or a hole after the audio) up to the end.
    std::int64_t AudioEnd = 0;
    std::int64_t DurationMs = 0;  // the audio's length in milliseconds (0 when no frame was found)
    std::string Method;           // "xing", "vbri", "cbr", "scan", or "" when no audio frame was found
    bool Variable =
        false;  // the bit rate varies (a Xing header (not "Info"), a VBRI header, or frames that disagree)
    // kbit/s: the bytes of the frames of sound x 8 / their length before any gapless trim,
    // rounded to nearest (a constant bit rate file gives its own rate)
    std::uint32_t AverageBitRate = 0;
    // The stream found (also when its duration could not be measured): its sample rate in Hz and
    // the channel mode of its first frame (an index of ModeNames); 0 and 4 when no frame was found.
    std::uint16_t SampleRate = 0;
    std::uint8_t ModeID = 4;
    bool FreeFormat = false;   // bit-rate index 0: the frame length came from the distance between headers
    bool FramesApart = false;  // junk stands between the frames; each was found within the resync window
};

// Measures the audio of a file that is already open. The region is given whenever the file
// could be read, also when it holds no frame; a file that cannot be read gives the empty
// result. Every read is bounded by the file's length; nothing is thrown. A frame count checks
// cancel (when given) between its blocks and gives the empty result once it reads true.
AudioLength MeasureAudio(ByteFile& file, const std::atomic<bool>* cancel = nullptr);

// An ID3v2 tag appended at the end of a file: its header at Begin, its footer ("3DI") ending at
// End, with only APEv2, Lyrics3 and ID3v1 tags after it. Found as MeasureAudio finds the end of
// the audio, so it lies wholly after the tags at the start and inside the file whatever its
// footer claims; none when the file has no such tag or cannot be read.
struct TagSpan {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
};
std::optional<TagSpan> FindAppendedId3v2(ByteFile& file) noexcept;

}  // namespace ploq
