#include "platform/Numbers.h"

namespace ploq {

std::optional<std::int32_t> StrToIntStrict(std::string_view text, HexPrefix prefixes) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (prefixes == HexPrefix::AlsoBareX && i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        // "0x" counts as a prefix only when something follows it.
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    // Decimal: the signed 32-bit range (a magnitude up to 2^31 for the most negative number).
    // Hexadecimal: any 32-bit pattern, so "$FFFFFFFF" is -1, as the platform's conversion has it.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFULL : 0x80000000ULL;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    if (base == 10 && !negative && value == limit) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(value)
                                                          : static_cast<std::uint32_t>(value));
    return static_cast<std::int32_t>(bits);
}

}  // namespace ploq
