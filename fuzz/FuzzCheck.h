#pragma once
// The rules the targets check. A broken one ends the run as a crash, so that libFuzzer keeps the
// input, and names itself first, so that the log says which rule broke.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ploq::fuzz {

inline void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

// What a text must read back as once written on one line: each CR LF, lone CR, lone LF and zero
// byte becomes one space.
inline std::string AsOneLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    }
    return out;
}

}  // namespace ploq::fuzz
