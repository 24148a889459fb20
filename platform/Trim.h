#pragma once
// The trim of tag texts and folder names: bytes 0 to 32 (zero bytes, control characters,
// spaces) go from both ends; nothing in the middle goes, and bytes of 128 and above are
// ordinary characters. And the rule that keeps such a text on one line.

#include <string>
#include <string_view>

namespace ploq {

inline std::string_view TrimControls(std::string_view text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A text taken from a file as one line of the catalogue: every byte below 32 but the tab (CR,
// LF, zero bytes, escape characters) becomes a space, so no tag or folder name can add a line
// or carry a control sequence into the list. Each byte stays one byte, so widths still count.
inline std::string ControlsToSpaces(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
    return text;
}

}  // namespace ploq
