#include "audio/AudioReader.h"

#include <array>

#include "audio/MpegReader.h"
#include "audio/TagLibReader.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

const MpegReader kMpeg;

// The other formats, each with the file name extensions music is kept under.
constexpr std::array<std::string_view, 1> kFlacNames = {"flac"};
constexpr std::array<std::string_view, 2> kOggNames = {"ogg", "oga"};
constexpr std::array<std::string_view, 1> kOpusNames = {"opus"};
constexpr std::array<std::string_view, 1> kSpeexNames = {"spx"};
constexpr std::array<std::string_view, 2> kMp4Names = {"m4a", "m4b"};
constexpr std::array<std::string_view, 2> kAsfNames = {"wma", "asf"};
constexpr std::array<std::string_view, 1> kWavPackNames = {"wv"};
constexpr std::array<std::string_view, 1> kApeNames = {"ape"};
constexpr std::array<std::string_view, 2> kMpcNames = {"mpc", "mpp"};
constexpr std::array<std::string_view, 1> kTtaNames = {"tta"};
constexpr std::array<std::string_view, 3> kAiffNames = {"aif", "aiff", "aifc"};
constexpr std::array<std::string_view, 1> kWavNames = {"wav"};

const TagLibReader kFlac("FLAC", TagLibKind::flac, kFlacNames);
const TagLibReader kOgg("Ogg", TagLibKind::ogg, kOggNames);
const TagLibReader kOpus("Opus", TagLibKind::ogg, kOpusNames);
const TagLibReader kSpeex("Speex", TagLibKind::ogg, kSpeexNames);
const TagLibReader kMp4("M4A", TagLibKind::mp4, kMp4Names);
const TagLibReader kAsf("WMA", TagLibKind::asf, kAsfNames);
const TagLibReader kWavPack("WavPack", TagLibKind::wavpack, kWavPackNames);
const TagLibReader kApe("APE", TagLibKind::ape, kApeNames);
const TagLibReader kMpc("Musepack", TagLibKind::mpc, kMpcNames);
const TagLibReader kTta("TTA", TagLibKind::tta, kTtaNames);
const TagLibReader kAiff("AIFF", TagLibKind::aiff, kAiffNames);
const TagLibReader kWav("WAV", TagLibKind::wav, kWavNames);

// Every format's reader; the first is the classic reading's. A file whose bytes are Ogg is read
// by the first Ogg reader, which tells the codec from the stream.
const std::array<const AudioReader*, 13> kReaders = {&kMpeg,    &kFlac, &kOgg, &kOpus, &kSpeex, &kMp4, &kAsf,
                                                     &kWavPack, &kApe,  &kMpc, &kTta,  &kAiff,  &kWav};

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
        // with all formats, the reader of its first bytes reads it. When that reader finds no
        // audio either, the file stays what its name's reader made of it (an MP3 file without
        // audio rather than an unreadable one).
        if (options.allFormats && !facts.audio && file.readError() == 0) {
            std::array<std::uint8_t, 16> head{};
            const std::int64_t got = file.seek(0) ? file.read(head.data(), head.size()) : -1;
            if (got > 0) {
                const auto bytes = std::span<const std::uint8_t>(head).first(static_cast<std::size_t>(got));
                for (const AudioReader* reader : kReaders) {
                    if (reader == byName || !reader->recognises(bytes)) continue;
                    FileFacts sniffed;
                    reader->read(file, options, sniffed);
                    if (sniffed.audio || byName == nullptr) facts = std::move(sniffed);
                    break;
                }
            }
        }
        error = file.readError();
    }
    // A reader's own verdict (a container it could not make out) stands unless a read failed.
    if (error != 0 || facts.error == 0) facts.error = error;
}

}  // namespace ploq
