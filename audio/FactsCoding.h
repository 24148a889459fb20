#pragma once
// FileFacts as bytes and back: what the facts cache (listing/FactsCache.h) stores for a file.
// Both directions walk one list of fields (FactsCoding.cpp), so a field added to FileFacts is
// added there once, with kReaderVersion bumped.

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/FileFacts.h"

namespace ploq {

// The version of what the readers make of a file. Bump it whenever a reader changes what it
// gives for some file, or FileFacts or its coding changes: a cache written with another
// version is rebuilt, never trusted.
inline constexpr std::int64_t kReaderVersion = 4;

std::string EncodeFacts(const FileFacts& facts);
// False when bytes are not exactly what EncodeFacts makes of some facts (cut short, too long,
// a value out of its range, a format no reader has); facts is then unspecified.
bool DecodeFacts(std::string_view bytes, FileFacts& facts);

}  // namespace ploq
