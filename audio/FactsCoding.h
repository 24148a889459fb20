#pragma once
// FileFacts as bytes and back: what the facts cache (listing/FactsCache.h) stores for a file.
// Both directions walk one list of fields (FactsCoding.cpp), so a field added to FileFacts is
// added there once, with kReaderVersion bumped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FileFacts.h"
#include "platform/ByteFile.h"

namespace ploq {

// The version of what the readers make of a file. Bump it whenever a reader changes what it
// gives for some file, or FileFacts or its coding changes: a cache written with another
// version is rebuilt, never trusted.
inline constexpr std::int64_t kReaderVersion = 5;

std::string EncodeFacts(const FileFacts& facts);
// The same appended to bytes.
void AppendFacts(std::string& bytes, const FileFacts& facts);
// False when bytes are not exactly what EncodeFacts makes of some facts (cut short, too long,
// a value out of its range, a format no reader has); facts is then unspecified.
bool DecodeFacts(std::string_view bytes, FileFacts& facts);

// The cache keeps a folder's entries in one value: for each file, in increasing order of their
// names (bytes), its name, its stamp and its facts (EncodeFacts).
struct StoredEntry {
    std::string_view name;
    FileStamp stamp;
    std::string_view facts;
    friend bool operator==(const StoredEntry&, const StoredEntry&) = default;
};
// Appends entry to entries; gives where in entries the bytes of its name begin.
std::size_t AppendStoredEntry(std::string& entries, const StoredEntry& entry);
// The entries of bytes, as views of them; false when bytes are not what AppendStoredEntry makes
// of entries in increasing order of names (cut short, out of order, a number out of range).
bool ParseStoredEntries(std::string_view bytes, std::vector<StoredEntry>& entries);

}  // namespace ploq
