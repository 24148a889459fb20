// The ID3v2 frame texts as UTF-8, for readers that keep them lossless.

#include "audio/ID3v2.h"

#include "platform/CodePage.h"

namespace ploq {
namespace {

enum Encoding : unsigned char { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

// Encoding 1: the byte-order mark decides; little-endian without one.
std::string Utf16WithMarkToUtf8(std::string_view bytes) {
    // The literals are char, like the bytes, so they match even where char is signed; a plain 0xFE
    // would not.
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        return Utf16BytesToUtf8(bytes.substr(2), true);
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return Utf16BytesToUtf8(bytes.substr(2), false);
    return Utf16BytesToUtf8(bytes, false);
}

std::string TextToUtf8As(unsigned char encoding, std::string_view text) {
    switch (encoding) {
        case Utf16:
            return Utf16WithMarkToUtf8(text);
        case Utf16BigEndian:
            return Utf16BytesToUtf8(text, true);
        case Utf8:
            return WellFormedUtf8(text);
        // Encoding 0 and undefined values from 4 up are both read as ANSI text.
        default:
            return AnsiToUtf8(text);
    }
}

}  // namespace

std::string FrameTextToUtf8(std::string_view data) {
    if (data.empty()) return {};
    return TextToUtf8As(static_cast<unsigned char>(data[0]), data.substr(1));
}

// A UTF-16 comment comes out as description, one zero byte, text. Data of 4 bytes or fewer holds
// neither and gives an empty string.
std::string CommentToUtf8(std::string_view data) {
    constexpr std::size_t kPrefix = 4;  // encoding byte and language
    if (data.size() <= kPrefix) return {};
    const auto encoding = static_cast<unsigned char>(data[0]);
    const std::string_view rest = data.substr(kPrefix);
    if (encoding != Utf16 && encoding != Utf16BigEndian) return TextToUtf8As(encoding, rest);
    // The description ends at the first 00 00 on a code-unit boundary.
    std::size_t split = rest.size();
    // Steps of two keep the search on whole code units: in 41 00 00 01 the middle zeros belong to
    // two different units and end nothing.
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        if (rest[i] == 0 && rest[i + 1] == 0) {
            split = i;
            break;
        }
    }
    // Description and text are decoded separately because each may begin with its own byte-order
    // mark.
    std::string comment = TextToUtf8As(encoding, rest.substr(0, split));
    comment += '\0';
    // With split at 4, the text starts at byte 6. Without a terminator split is rest.size(), so
    // everything counts as description and only the zero byte follows.
    if (split + 2 < rest.size()) comment += TextToUtf8As(encoding, rest.substr(split + 2));
    return comment;
}

}  // namespace ploq
