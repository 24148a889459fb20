#pragma once
// What one audio file gives the catalogue, whatever its format: its tag values, each with the
// tag it came from, and the facts of its audio. A reader (audio/AudioReader.h) fills it; the
// lister folds a folder's files into an album from these values and nothing else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ploq {

// A text as a file holds it. utf8 is the text decoded from the tag's own encoding, lossless:
// what the unicode list, the records and the catalogue page show. A text that the file stores
// as 8-bit characters (ID3v1, ID3v2 encoding 0, an encoder's mark) also keeps its bytes as they
// are stored: the 8-bit list takes those unchanged, as the classic readers always did, and
// converts the other texts from utf8, with "?" for what the code page cannot hold.
struct TagText {
    std::string utf8;
    std::string eightBit;
    bool hasEightBit = false;

    static TagText FromUtf8(std::string text) { return TagText{std::move(text), {}, false}; }
    static TagText FromEightBit(std::string bytes, std::string utf8) {
        return TagText{std::move(utf8), std::move(bytes), true};
    }
    friend bool operator==(const TagText&, const TagText&) = default;
};

// Where a value came from.
enum class TagSource : std::uint8_t {
    none,
    id3v1,
    id3v22,
    id3v23,
    id3v24,
    ape,
    other,
    vorbis,
    mp4,
    asf,
    riffInfo
};
// "ID3v1", "ID3v2.2", "ID3v2.3", "ID3v2.4", "APEv2", "Vorbis comment", "MP4", "ASF",
// "RIFF INFO"; "" for none.
std::string_view TagSourceName(TagSource source);
TagSource TagSourceFromName(std::string_view name);

struct TagValue {
    TagText text;
    TagSource source = TagSource::none;
    friend bool operator==(const TagValue&, const TagValue&) = default;
};

// The tag fields a file gives, in this order.
enum class TagField : std::size_t { title, artist, album, year, genre, comment, track };
inline constexpr std::size_t kTagFieldCount = 7;

struct FileFacts {
    // The system's error number of a failed open or read; 0: none.
    int error = 0;
    // Audio was found: a confirmed frame, a stream the format's reader could measure.
    bool audio = false;
    // What the album's size sums. The classic MP3 reader gives the file's length when it found
    // a frame and 0 otherwise.
    std::int64_t bytes = 0;
    // What the album's duration sums: the audio's exact length, or the classic estimate of
    // whole seconds (× 1000).
    std::int64_t milliseconds = 0;
    std::uint32_t bitRate = 0;  // kbit/s
    bool variableBitRate = false;
    std::uint32_t sampleRate = 0;  // Hz
    std::string channelMode;       // "Stereo", "Joint Stereo", "Dual Channel", "Mono"
    TagText encoder;               // the encoder's name as guessed from the stream, or the codec
    std::string_view format;       // the reader's format ("MP3"); empty when no reader read the file

    std::array<TagValue, kTagFieldCount> tags;
    const TagValue& tag(TagField field) const { return tags[static_cast<std::size_t>(field)]; }
    TagValue& tag(TagField field) { return tags[static_cast<std::size_t>(field)]; }
    // Two tags of the file give an artist (or an album) each, and they differ.
    bool tagsDiffer = false;

    // What the classic reading passed over in this file, so that a classic run can say so: tags
    // of versions it does not read (kSkippedId3v22 | kSkippedId3v24 | kSkippedApe), and a tag in
    // front of the audio big enough (a cover picture) to count a second or more in the
    // estimated duration.
    std::uint8_t skippedTags = 0;
    bool tagInDuration = false;

    // The bit rate is an average of a stream whose rate varies by nature (lossless, Vorbis,
    // Opus...): the line shows the number, never "VBR", and the album counts it as variable.
    bool averageBitRate = false;
    // What the readers of the other formats know of the stream; empty for MP3 files.
    std::string container;  // "FLAC", "Ogg", "MP4", "ASF", "WavPack", "AIFF", "WAV", ...
    std::string codec;      // "FLAC", "ALAC", "AAC", "Opus", "Vorbis", "WMA", "PCM", ...
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;  // 0: not a property of the codec (lossy)
    bool lossless = false;
    // Album facts some files carry.
    TagText albumArtist;
    std::string discNumber;  // as tagged: "2", "2/3"
    bool compilation = false;
    bool cover = false;  // an embedded picture

    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// Whether a tag's compilation value ("1" from iTunes and taggers, "true") marks the file as part
// of a compilation: anything but empty, blanks or zeros.
bool CompilationValue(std::string_view text);

// facts.error of a file that opened and read but whose format the reader could not make out
// (a broken or hostile container): reported as unreadable, like a file that could not be read.
inline constexpr int kUnreadableFormat = -2;

inline constexpr std::uint8_t kSkippedId3v22 = 1;
inline constexpr std::uint8_t kSkippedId3v24 = 2;
inline constexpr std::uint8_t kSkippedApe = 4;

}  // namespace ploq
