#pragma once
// The readers of every format besides MP3 (FLAC, Ogg Vorbis/Opus/Speex/FLAC, MP4 audio, ASF,
// WavPack, Monkey's Audio, Musepack, TTA, AIFF, WAV): TagLib parses the containers, reading
// through the project's own bounded ByteFile (ByteFileStream), so such a file costs the same few
// reads as an MP3 file and no size a file claims makes a read or an allocation larger than the
// file itself.

#include <cstdint>
#include <span>
#include <string_view>

#include "audio/AudioReader.h"

namespace ploq {

// Which TagLib file type reads a format.
enum class TagLibKind : std::uint8_t { flac, ogg, mp4, asf, wavpack, ape, mpc, tta, aiff, wav };

class TagLibReader final : public AudioReader {
public:
    constexpr TagLibReader(std::string_view format, TagLibKind kind,
                           std::span<const std::string_view> extensions)
        : format_(format), kind_(kind), extensions_(extensions) {}
    std::string_view format() const override { return format_; }
    std::span<const std::string_view> extensions() const override { return extensions_; }
    bool recognises(std::span<const std::uint8_t> head) const override;
    void read(ByteFile& file, const ReadOptions& options, FileFacts& facts) const override;

private:
    std::string_view format_;
    TagLibKind kind_;
    std::span<const std::string_view> extensions_;
};

// The largest block TagLib may read in one piece through ByteFileStream: a cover picture of a
// few MiB is read, a metadata block that claims more gives TagLib a short read instead.
inline constexpr std::int64_t kMaxTagLibBlock = 32 * 1024 * 1024;

}  // namespace ploq
