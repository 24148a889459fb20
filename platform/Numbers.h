#pragma once
// Strict whole-text integer conversion, the one rule for width fields, track numbers and
// settings values: leading blanks skipped, an optional "+" or "-", then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow, and the value
// must fit in a signed 32-bit number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ploq {

std::optional<std::int32_t> StrToIntStrict(std::string_view text);

}  // namespace ploq
