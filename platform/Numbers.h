#pragma once
// Strict whole-text integer conversion, the one rule for width fields, track numbers and
// settings values: leading blanks skipped, an optional "+" or "-", then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow. A decimal value
// must fit in a signed 32-bit number; a hexadecimal one is any 32-bit pattern ("$FFFFFFFF" is -1).

#include <cstdint>
#include <optional>
#include <string_view>

namespace ploq {

std::optional<std::int32_t> StrToIntStrict(std::string_view text);

}  // namespace ploq
