// Feeds each input, as the whole content of a file, to TMPEGaudio::ReadFromFile, which runs the
// ID3v1 reader, the ID3v2 reader and the frame, VBR and encoder-mark searches over it; then
// asks for every result. The same file then goes to MeasureAudio (the exact durations), whose
// region must lie inside the file, and to the all-tag-versions reader (ReadModernTags: ID3v2.2
// to 2.4 at the start, ID3v2.4 appended, APEv2, ID3v1), whose values are checked for what every
// value must be.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "audio/AudioLength.h"
#include "audio/AudioReader.h"
#include "audio/MPEGaudio.h"
#include "audio/ModernTags.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"

namespace {

void CheckModernTags(const std::string& path, std::size_t size) {
    ploq::ByteFile file;
    ploq::fuzz::Require(file.open(path), "the scratch file opens");
    const ploq::ModernTags tags = ploq::ReadModernTags(file);
    ploq::fuzz::Require(tags.AudioStart >= 0 && tags.AudioStart <= static_cast<std::int64_t>(size),
                        "the audio starts inside the file");
    for (const ploq::ModernValue* v :
         {&tags.Artist, &tags.Album, &tags.Title, &tags.Year, &tags.Genre, &tags.Comment, &tags.Track}) {
        ploq::fuzz::Require(ploq::IsValidUtf8(v->text), "tag texts are UTF-8");
        ploq::fuzz::Require(v->text.empty() == v->source.empty(),
                            "a value has a source exactly when it has a text");
        ploq::fuzz::Require(v->eightBit ? ploq::Latin1ToUtf8(v->bytes) == v->text : v->bytes.empty(),
                            "an 8-bit value's text is its bytes decoded, other values have no bytes");
    }
}

}  // namespace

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
    ploq::fuzz::Require(
        !length.Method.empty() || (length.DurationMs == 0 && length.AverageBitRate == 0 &&
                                   length.SampleRate == 0 && !length.FreeFormat && !length.FramesApart),
        "no duration, stream or resync without a frame");
    ploq::fuzz::Require(length.Method.empty() ||
                            (length.SampleRate >= 8000 && length.SampleRate <= 48000 && length.ModeID < 4),
                        "a found stream has a sample rate and a channel mode");
    sink += static_cast<std::size_t>(length.DurationMs) + length.AverageBitRate;

    CheckModernTags(path, size);

    // The same file through the reader interface, classic and with every option: what the
    // lister folds.
    for (const bool extended : {false, true}) {
        ploq::ByteFile reader;
        ploq::FileFacts facts;
        ploq::ReadAudioFile(reader, path, "input.mp3",
                            ploq::ReadOptions{extended, extended, extended, nullptr}, facts);
        ploq::fuzz::Require(facts.error == 0, "the scratch file reads");
        // Another format's reader counts only when it finds audio in the file.
        ploq::fuzz::Require(facts.audio || facts.format == "MP3", "a file without audio stays an MP3 file");
        ploq::fuzz::Require(0 <= facts.bytes && facts.bytes <= bytes, "the size is the file's at most");
        ploq::fuzz::Require(facts.milliseconds >= 0, "a duration is not negative");
        // Classic: a file without audio adds nothing to its album; with exact durations its size.
        ploq::fuzz::Require(facts.audio || facts.milliseconds == 0, "no duration without audio");
        ploq::fuzz::Require(facts.audio || facts.bytes == (extended ? bytes : 0),
                            "a file without audio adds its size with exact durations only");
        for (const auto& tag : facts.tags)
            ploq::fuzz::Require(ploq::IsValidUtf8(tag.text.utf8), "tag texts are UTF-8");
        sink += static_cast<std::size_t>(facts.milliseconds);
    }
    [[maybe_unused]] static volatile std::size_t keep;
    keep = sink;
    return 0;
}
