#include "audio/AudioReader.h"

#include <array>

#include "audio/MpegReader.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

const MpegReader kMpeg;

// Every format's reader; the first is the classic reading's.
const std::array<const AudioReader*, 1> kReaders = {&kMpeg};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameExtension(std::string_view name, std::string_view extension) {
    if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.') return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (Lower(tail[i]) != extension[i]) return false;
    return true;
}

// The readers in play: the MP3 reader alone in the classic reading.
std::span<const AudioReader* const> ReadersFor(bool allFormats) {
    return allFormats ? std::span<const AudioReader* const>(kReaders)
                      : std::span<const AudioReader* const>(kReaders).first(1);
}

}  // namespace

std::span<const AudioReader* const> AudioReaders() {
    return kReaders;
}

std::vector<std::string> FileMasks(bool allFormats) {
    // The classic reading walks for "*.mp3" alone, as it always has.
    if (!allFormats) return {"*." + std::string(kReaders.front()->extensions().front())};
    std::vector<std::string> masks;
    for (const AudioReader* reader : kReaders)
        for (const std::string_view extension : reader->extensions())
            masks.push_back("*." + std::string(extension));
    return masks;
}

const AudioReader* ReaderForName(std::string_view name, bool allFormats) {
    if (!allFormats) return kReaders.front();
    for (const AudioReader* reader : ReadersFor(allFormats))
        for (const std::string_view extension : reader->extensions())
            if (SameExtension(name, extension)) return reader;
    return nullptr;
}

void ReadAudioFile(ByteFile& file, const std::string& path, std::string_view name, const ReadOptions& options,
                   FileFacts& facts) {
    int error = 0;
    if (file.isOpen() || file.open(path, &error)) {
        const AudioReader* byName = ReaderForName(name, options.allFormats);
        if (byName != nullptr) byName->read(file, options, facts);
        // A file whose name says one format and whose bytes another (a FLAC file named .mp3):
        // with all formats, the reader of its first bytes reads it.
        if (options.allFormats && !facts.audio && file.readError() == 0) {
            std::array<std::uint8_t, 16> head{};
            const std::int64_t got = file.seek(0) ? file.read(head.data(), head.size()) : -1;
            if (got > 0) {
                const auto bytes = std::span<const std::uint8_t>(head).first(static_cast<std::size_t>(got));
                for (const AudioReader* reader : kReaders) {
                    if (reader == byName || !reader->recognises(bytes)) continue;
                    facts = FileFacts{};
                    reader->read(file, options, facts);
                    break;
                }
            }
        }
        error = file.readError();
    }
    facts.error = error;
}

}  // namespace ploq
