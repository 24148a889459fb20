// Feeds each input, as the whole content of a file, to TMPEGaudio::ReadFromFile, which runs the
// ID3v1 reader, the ID3v2 reader and the frame, VBR and encoder-mark searches over it; then
// asks for every result. The same file then goes to MeasureAudio (the exact durations), whose
// region must lie inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "audio/AudioLength.h"
#include "audio/MPEGaudio.h"
#include "platform/ByteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = ploq::fuzz::WriteScratchFile("input.mp3", data, size);

    ploq::TMPEGaudio audio;
    const bool ok = audio.ReadFromFile(path);
    // Every result, so that each is computed from whatever the readers left.
    std::size_t sink = ok ? 1 : 0;
    sink += static_cast<std::size_t>(audio.FileLength()) + audio.BitRate() + audio.SampleRate();
    sink += audio.ChannelMode().size() + audio.Encoder().size() + audio.EncoderMark().size();
    sink += audio.VBR().Vendor.size() + audio.ID3v1().Title().size() + audio.ID3v1().Genre().size();
    sink += audio.ID3v2().Title().size() + audio.ID3v2().Comment().size() + audio.ID3v2().Genre().size();
    ploq::fuzz::Require(!ok || !audio.Frame().Found || audio.FileLength() == static_cast<std::int64_t>(size),
                        "a file with a frame is measured whole");

    ploq::ByteFile file;
    ploq::fuzz::Require(file.open(path), "the scratch file opens");
    const ploq::AudioLength length = ploq::MeasureAudio(file);
    const auto bytes = static_cast<std::int64_t>(size);
    ploq::fuzz::Require(
        0 <= length.AudioStart && length.AudioStart <= length.AudioEnd && length.AudioEnd <= bytes,
        "the audio region lies inside the file");
    ploq::fuzz::Require(length.DurationMs >= 0, "a duration is not negative");
    ploq::fuzz::Require(length.Method == "" || length.Method == "xing" || length.Method == "vbri" ||
                            length.Method == "cbr" || length.Method == "scan",
                        "a known method");
    ploq::fuzz::Require(!length.Method.empty() || (length.DurationMs == 0 && length.AverageBitRate == 0),
                        "no duration without a frame");
    sink += static_cast<std::size_t>(length.DurationMs) + length.AverageBitRate;

    [[maybe_unused]] static volatile std::size_t keep;
    keep = sink;
    return 0;
}
