// Feeds each input, as the whole content of a file, to TMPEGaudio::ReadFromFile, which runs the
// ID3v1 reader, the ID3v2 reader and the frame, VBR and encoder-mark searches over it; then
// asks for every result.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/MPEGaudio.h"

namespace {

// One scratch file per process, rewritten for every input.
const std::string& scratchFile() {
    static const std::string path = [] {
        std::string name = "/tmp/ploq-fuzz-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) std::abort();
        close(fd);
        return name;
    }();
    return path;
}

struct RemoveAtExit {
    ~RemoveAtExit() { unlink(scratchFile().c_str()); }
} removeAtExit;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    ploq::TMPEGaudio audio;
    const bool ok = audio.ReadFromFile(path);
    // Every result, so that each is computed from whatever the readers left.
    std::size_t sink = ok ? 1 : 0;
    sink += static_cast<std::size_t>(audio.FileLength()) + audio.BitRate() + audio.SampleRate();
    sink += audio.ChannelMode().size() + audio.Encoder().size() + audio.EncoderMark().size();
    sink += audio.VBR().Vendor.size() + audio.ID3v1().Title().size() + audio.ID3v1().Genre().size();
    sink += audio.ID3v2().Title().size() + audio.ID3v2().Comment().size() + audio.ID3v2().Genre().size();
    if (ok && audio.FileLength() != static_cast<std::int64_t>(size) && audio.Frame().Found) std::abort();
    static volatile std::size_t keep;
    keep = sink;
    return 0;
}
