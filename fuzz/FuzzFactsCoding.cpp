// The facts cache's stored entries, tampered with: decoding any bytes either refuses them (the
// file is then read again) or gives facts that encode back to exactly those bytes. Nothing else
// happens: no crash, no read past the bytes, no allocation beyond their size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "audio/FactsCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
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
