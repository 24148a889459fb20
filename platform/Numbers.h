#pragma once
// Strict whole-text integer conversion, the one rule for width fields, track numbers and
// settings values: leading blanks skipped, an optional "+" or "-", then decimal digits, or
// hexadecimal digits after "$", "0x" or "0X" (and "x", "X" where asked); nothing may follow. A decimal value
// must fit in a signed 32-bit number; a hexadecimal one is any 32-bit pattern ("$FFFFFFFF" is -1).

#include <cstdint>
#include <optional>
#include <string_view>

namespace ploq {

// Which texts introduce hexadecimal digits. Settings values and width fields take "$" and
// "0x"/"0X"; track numbers of tags also take a bare "x" or "X".
enum class HexPrefix { DollarOr0x, AlsoBareX };

std::optional<std::int32_t> StrToIntStrict(std::string_view text, HexPrefix prefixes = HexPrefix::DollarOr0x);

}  // namespace ploq
