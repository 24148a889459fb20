// The facts cache's stored values, tampered with: decoding any bytes as a file's facts, or as a
// folder's entries, either refuses them (the files are then read again) or gives what encodes
// back to those bytes. Nothing else happens: no crash, no read past the bytes, no allocation
// beyond their size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "audio/FactsCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ploq::StoredEntry> entries;
    if (ploq::ParseStoredEntries(bytes, entries)) {
        std::string again;
        for (const ploq::StoredEntry& entry : entries) ploq::AppendStoredEntry(again, entry);
        std::vector<ploq::StoredEntry> back;
        ploq::fuzz::Require(ploq::ParseStoredEntries(again, back) && back == entries,
                            "parsed entries encode and parse back");
        ploq::fuzz::Require(again.size() <= bytes.size(),
                            "the entries' encoding is no longer than what parsed");
    }
    ploq::FileFacts facts;
    if (!ploq::DecodeFacts(bytes, facts)) return 0;
    const std::string again = ploq::EncodeFacts(facts);
    ploq::FileFacts back;
    ploq::fuzz::Require(ploq::DecodeFacts(again, back) && back == facts,
                        "decoded facts encode and decode back");
    // Numbers may be stored in more bytes than needed, a text's 8-bit bytes apart though equal:
    // the canonical form is never longer.
    ploq::fuzz::Require(again.size() <= bytes.size(), "the encoding is no longer than what decoded");
    return 0;
}
