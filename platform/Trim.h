#pragma once
// The trim of tag texts and folder names: bytes 0 to 32 (zero bytes, control characters,
// spaces) go from both ends; nothing in the middle goes, and bytes of 128 and above are
// ordinary characters.

#include <string_view>

namespace ploq {

inline std::string_view TrimControls(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace ploq
