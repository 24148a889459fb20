#pragma once
// The ID3v2 tag at the start of a file: its size for every major version, and seven text
// frames of version 3 tags.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ploq {

class ByteFile;

// Working record of one read.
struct TagInfo {
    std::array<char, 3> Identifier{};
    std::uint8_t MajorVersion = 0;
    std::uint8_t Revision = 0;
    std::uint8_t Flags = 0;
    std::array<std::uint8_t, 4> SizeBytes{};
    std::int64_t FileBytes = 0;
    std::array<std::string, 7> FrameTexts;  // raw text of the last frame of each of FrameIds
    std::array<std::string, 7> FrameData;   // the bytes read of the same frames, undecoded
};

// Frame IDs that are read, in slot order: Title, Artist, Album, Track, Year, Genre, Comment.
inline constexpr std::array<std::string_view, 7> FrameIds = {"TIT2", "TPE1", "TALB", "TRCK",
                                                             "TYER", "TCON", "COMM"};
// The slots of FrameIds.
enum class FrameSlot : std::size_t { Title, Artist, Album, Track, Year, Genre, Comment };

// Track number text ("3/12", "07") to a number; 0 when it is not one.
std::int32_t TrackFromText(std::string_view Text);
// Genre text with any "(n)" prefixes removed.
std::string GenreFromText(std::string_view Text);

// A text frame's data (encoding byte, then the text) as UTF-8, not trimmed: encoding 1 is
// UTF-16 after a byte-order mark (little-endian without one), 2 is UTF-16BE, both ending at the
// first U+0000; 3 is UTF-8; 0 and any other value the code page's bytes, which is what such
// frames hold in practice.
std::string FrameTextToUtf8(std::string_view data);
// A "COMM" frame's data (encoding, 3-byte language, description, terminator, text) as the
// comment is built from it: the description, a zero byte and the text, as UTF-8, not trimmed.
std::string CommentToUtf8(std::string_view data);

class TID3v2 {
public:
    TID3v2() { ResetData(); }

    void ResetData();
    // True when the file's first 10 bytes were read, whatever they hold.
    bool ReadFromFile(const std::string& FileName);
    // The same on a file that is already open (the analysis opens each file once for all readers).
    bool ReadFromFile(ByteFile& file);

    bool Exists() const { return FExists; }
    std::uint8_t TagVersion() const { return FTagVersion; }
    std::int32_t TagSize() const { return FTagSize; }  // header included; 0 without a tag
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    std::uint8_t Track() const { return FTrack; }
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    const std::string& Comment() const { return FComment; }
    // The bytes read of the frame that fed each slot of FrameIds (at most the first 250 bytes
    // of its data, encoding byte first), for readers that decode the texts themselves; empty
    // when no such frame was read.
    const std::string& FrameData(FrameSlot slot) const { return FFrameData[static_cast<std::size_t>(slot)]; }

private:
    bool FExists = false;
    std::uint8_t FTagVersion = 0;
    std::int32_t FTagSize = 0;
    std::string FTitle, FArtist, FAlbum;
    std::uint8_t FTrack = 0;
    std::string FYear, FGenre, FComment;
    std::array<std::string, 7> FFrameData;
};

}  // namespace ploq
