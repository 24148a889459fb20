// Feeds each input, as the whole content of a file with a name no reader takes, to the readers of
// every format: the one whose first bytes it carries (FLAC, Ogg, MP4, ASF, WavPack, APE, Musepack,
// TTA, AIFF, WAV) reads it through TagLib on the bounded ByteFile. Whatever the bytes, the facts
// must be those of a file read or of a file that could not be: the size the file's own, a length
// that is no negative, texts that are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "audio/AudioReader.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = ploq::fuzz::WriteScratchFile("input.bin", data, size);
    ploq::FileFacts facts;
    ploq::ByteFile file;
    ploq::ReadAudioFile(file, path, "input.bin", ploq::ReadOptions{true, true, true, nullptr}, facts);
    ploq::fuzz::Require(!facts.audio || facts.error == 0, "a file read without error has audio");
    ploq::fuzz::Require(!facts.audio || facts.bytes == static_cast<std::int64_t>(size),
                        "a file with audio counts its whole size");
    ploq::fuzz::Require(facts.milliseconds >= 0, "no negative length");
    for (const ploq::TagValue& value : facts.tags) {
        ploq::fuzz::Require(ploq::IsValidUtf8(value.text.utf8), "tag texts are UTF-8");
        ploq::fuzz::Require(value.text.utf8.empty() || value.source != ploq::TagSource::none,
                            "a value has a source");
    }
    ploq::fuzz::Require(ploq::IsValidUtf8(facts.albumArtist.utf8), "the album artist is UTF-8");
    return 0;
}
