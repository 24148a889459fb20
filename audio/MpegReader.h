#pragma once
// The MP3 reader: MPEG audio files (layers I to III) with their ID3v1 and ID3v2 tags. The
// classic reading takes what TMPEGaudio, TID3v1 and TID3v2 read, exactly as described; the
// extended options add, beside them, every tag version (ReadModernTags) and the audio's exact
// length (MeasureAudio).

#include <cstdint>
#include <string_view>

#include "audio/AudioReader.h"

namespace ploq {

class TMPEGaudio;

class MpegReader final : public AudioReader {
public:
    std::string_view format() const override { return "MP3"; }
    std::span<const std::string_view> extensions() const override;
    bool recognises(std::span<const std::uint8_t> head) const override;
    void read(ByteFile& file, const ReadOptions& options, FileFacts& facts) const override;
};

// The facts of a file as the classic readers give them (TMPEGaudio after ReadFromFile), with the
// exact length and every tag version when the options ask for them (file still open).
void MpegFacts(const TMPEGaudio& audio, ByteFile& file, const ReadOptions& options, FileFacts& facts);

// (fileLength × 8) ÷ (bitRate × 1000), truncated; 0 when bitRate is 0. 64-bit throughout, so
// files of 256 MiB and more get their true duration.
std::int64_t WholeSeconds(std::int64_t fileLength, std::uint16_t bitRate);

// Whether two tags give different values for the same field. Both must give one. ID3v1 holds 30
// bytes: a value of the ID3v2 tag that was cut to fit it is the same value.
bool TagValuesDiffer(std::string_view v1, std::string_view v2);

}  // namespace ploq
