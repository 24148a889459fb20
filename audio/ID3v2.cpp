#include "audio/ID3v2.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/ByteFile.h"
#include "platform/CodePage.h"
#include "platform/Numbers.h"
#include "platform/Trim.h"

namespace ploq {

namespace {

// Tag header, the first 10 bytes of the file:
//   0  3  "ID3"
//   3  1  major version
//   4  1  revision
//   5  1  flags
//   6  4  size b6 b7 b8 b9, most significant first, 7 bits per byte as written
constexpr std::size_t HeaderSize = 10;
// Frame header (version 3):
//   0  4  frame ID
//   4  4  data size, unsigned, most significant first, all 8 bits of each byte
//   8  2  flags (ignored)
constexpr std::size_t FrameHeaderSize = 10;
// At most this many bytes of a frame's data are read; the rest is skipped.
constexpr std::size_t FrameBufferSize = 250;
// The frame pass stops after this many frames. The version 3 standard defines 74 frame IDs, and
// the frames that may repeat (comments, pictures, user texts, private data) come by the tens in
// the most heavily tagged files we have seen; a tag of thousands of frames is made to stall the
// reader (ten million empty frames fit in 100 MB, a second of work). 4096 frames cost at most
// 4096 header reads, a few milliseconds.
constexpr int MaxFrames = 4096;

constexpr std::size_t CommentSlot = 6;
// "COMM" data: encoding byte, 3-byte language code, description, 0, text.
constexpr std::size_t CommentPrefix = 4;

constexpr std::uint8_t EncodingUtf16 = 1;

std::string Trim(std::string_view text) {
    return std::string(TrimControls(text));
}

// UTF-16 text (encoding 1): a byte-order mark FF FE or FE FF decides the byte order,
// little-endian without one; the text ends at the first U+0000 or with the bytes. A dangling
// odd byte at the end is no code unit. The result is in the ANSI code page.
std::string DecodeUtf16(std::span<const std::uint8_t> bytes) {
    bool bigEndian = false;
    std::size_t i = 0;
    if (bytes.size() >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            i = 2;
        } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            bigEndian = true;
            i = 2;
        }
    }
    std::u16string units;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bigEndian ? (bytes[i] << 8) | bytes[i + 1]
                                                          : (bytes[i + 1] << 8) | bytes[i]);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utf16ToAnsi(units);
}

// The slot text of one frame. Encoding 0 (and any value but 1) is the bytes read as they
// stand; the trim removes the encoding byte later. (The buffer is cleared before each frame, and
// a text of the whole buffer would only add zero bytes at the end, which the trim removes too.) Encoding 1 is
// decoded to the ANSI code page; a "COMM" frame keeps the shape of encoding 0 (encoding byte, language,
// description, zero byte, text) so that the comment is built from it the same way.
std::string FrameText(const std::array<std::uint8_t, FrameBufferSize>& buffer, std::size_t dataRead,
                      bool comment) {
    const auto data = std::span<const std::uint8_t>(buffer).first(dataRead);
    if (dataRead == 0 || data[0] != EncodingUtf16)
        return std::string(reinterpret_cast<const char*>(buffer.data()), dataRead);

    if (!comment) return DecodeUtf16(data.subspan(1));

    std::string text(reinterpret_cast<const char*>(buffer.data()), CommentPrefix);
    if (data.size() <= CommentPrefix) return text;
    // The description ends at the first 00 00 on a code-unit boundary after the language code.
    const auto rest = data.subspan(CommentPrefix);
    std::size_t split = rest.size();
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        if (rest[i] == 0 && rest[i + 1] == 0) {
            split = i;
            break;
        }
    }
    text += DecodeUtf16(rest.first(split));
    text += '\0';
    if (split + 2 < rest.size()) text += DecodeUtf16(rest.subspan(split + 2));
    return text;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Reads the frames of a version 3 tag into info.FrameTexts. Every failure to position or read
// ends the pass quietly, keeping the texts stored so far.
void ReadFrames(ByteFile& file, std::int64_t tagSize, TagInfo& info) {
    const std::int64_t fileLength = file.length();

    std::int64_t position = static_cast<std::int64_t>(HeaderSize);
    std::int64_t filePosition = -1;  // where the file stands, to skip needless seeks
    for (int frames = 0; frames < MaxFrames && position < tagSize && position < fileLength; ++frames) {
        std::array<std::uint8_t, FrameBufferSize> buffer{};
        std::array<std::uint8_t, FrameHeaderSize> header{};

        if (filePosition != position && !file.seek(position)) return;
        if (file.read(header.data(), header.size()) != static_cast<std::int64_t>(header.size())) return;
        // Padding (zero bytes) after the last frame, or anything that is not a frame, ends here.
        if (header[0] < 'A' || header[0] > 'Z') return;

        const std::int64_t dataPosition = position + static_cast<std::int64_t>(FrameHeaderSize);
        const std::uint32_t dataSize = BigEndian32(header.data() + 4);
        const std::size_t toRead = std::min<std::size_t>(dataSize, FrameBufferSize);
        if (file.read(buffer.data(), toRead) != static_cast<std::int64_t>(toRead)) return;
        filePosition = dataPosition + static_cast<std::int64_t>(toRead);

        const std::string_view id(reinterpret_cast<const char*>(header.data()), 4);
        for (std::size_t slot = 0; slot < FrameIds.size(); ++slot) {
            // A later frame with the same ID replaces the earlier text, even with an empty one.
            if (id == FrameIds[slot]) {
                info.FrameTexts[slot] = FrameText(buffer, toRead, slot == CommentSlot);
                info.FrameData[slot].assign(reinterpret_cast<const char*>(buffer.data()), toRead);
            }
        }
        // The size is unsigned and the sum 64-bit: the position only ever moves forward.
        position = dataPosition + static_cast<std::int64_t>(dataSize);
    }
}

}  // namespace

std::int32_t TrackFromText(std::string_view Text) {
    std::string_view part = TrimControls(Text);
    // "3/12": the number before the first "/", not trimmed again.
    if (const auto slash = part.find('/'); slash != std::string_view::npos) part = part.substr(0, slash);
    return StrToIntStrict(part, HexPrefix::AlsoBareX).value_or(0);
}

std::string GenreFromText(std::string_view Text) {
    std::string_view genre = TrimControls(Text);
    // "(17)Rock", "(17)(31)": everything up to the last ")" goes; the numbers are not looked up.
    if (const auto close = genre.rfind(')'); close != std::string_view::npos) genre = genre.substr(close + 1);
    return std::string(genre);
}

void TID3v2::ResetData() {
    FExists = false;
    FTagVersion = 0;
    FTagSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    for (auto& data : FFrameData) data.clear();
}

bool TID3v2::ReadFromFile(const std::string& FileName) {
    ResetData();
    ByteFile file;
    if (!file.open(FileName)) return false;
    return ReadFromFile(file);
}

bool TID3v2::ReadFromFile(ByteFile& file) {
    ResetData();
    TagInfo info;

    {
        std::array<std::uint8_t, HeaderSize> header{};
        if (!file.isOpen() || !file.seek(0)) return false;
        if (file.read(header.data(), header.size()) != static_cast<std::int64_t>(header.size())) return false;
        info.FileBytes = file.length();
        if (info.FileBytes < 0) return false;
        std::copy_n(header.begin(), 3, reinterpret_cast<std::uint8_t*>(info.Identifier.data()));
        info.MajorVersion = header[3];
        info.Revision = header[4];
        info.Flags = header[5];
        std::copy_n(header.begin() + 6, 4, info.SizeBytes.begin());
    }

    if (std::string_view(info.Identifier.data(), info.Identifier.size()) != "ID3") return true;

    FExists = true;
    FTagVersion = info.MajorVersion;
    // Every size byte is taken whole (a byte of 128 or more adds its full value); the sum stays
    // below 2^30. No footer is added.
    const std::int64_t tagSize = std::int64_t{info.SizeBytes[0]} * 2097152 +
                                 std::int64_t{info.SizeBytes[1]} * 16384 +
                                 std::int64_t{info.SizeBytes[2]} * 128 + std::int64_t{info.SizeBytes[3]} +
                                 static_cast<std::int64_t>(HeaderSize);
    FTagSize = tagSize <= info.FileBytes ? static_cast<std::int32_t>(tagSize) : 0;

    if (FTagVersion != 3 || FTagSize <= 0) return true;

    ReadFrames(file, FTagSize, info);
    const auto& texts = info.FrameTexts;
    FTitle = Trim(texts[0]);
    FArtist = Trim(texts[1]);
    FAlbum = Trim(texts[2]);
    FTrack = static_cast<std::uint8_t>(static_cast<std::uint32_t>(TrackFromText(texts[3])) & 0xFF);
    FYear = Trim(texts[4]);
    FGenre = GenreFromText(texts[5]);
    // The encoding byte and the language code go; the description stays in front of the text.
    const std::string_view comment = texts[CommentSlot];
    FComment = comment.size() > CommentPrefix ? Trim(comment.substr(CommentPrefix)) : std::string();
    FFrameData = std::move(info.FrameData);
    return true;
}

}  // namespace ploq
