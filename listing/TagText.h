#pragma once
// The texts of the classic tag readers as UTF-8, for the unicode list: the ID3v2 frames are
// decoded from the bytes the reader read (no character is lost to the code page), the 8-bit
// texts (ID3v1, ID3v2 encoding 0) from the code page of the locale, which is what such tags
// hold in practice.

#include <string>
#include <string_view>

namespace ploq {

// A text frame's data (encoding byte, then the text) as UTF-8, not trimmed: encoding 1 is
// UTF-16 after a byte-order mark (little-endian without one), 2 is UTF-16BE, both ending at the
// first U+0000; 3 is UTF-8; 0 and any other value the code page's bytes.
std::string FrameTextToUtf8(std::string_view data);

// A "COMM" frame's data (encoding, 3-byte language, description, terminator, text) as the
// comment is built from it: the description, a zero byte and the text, as UTF-8, not trimmed.
std::string CommentToUtf8(std::string_view data);

}  // namespace ploq
