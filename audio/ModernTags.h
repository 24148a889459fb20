#pragma once
// The "all tag versions" reader: every tag a file has (ID3v2.2, 2.3 and 2.4 at the start, an
// ID3v2.4 tag appended at the end, APEv2 and ID3v1 at the end), merged field by field. It sits beside the
// classic readers and never changes what they return.

#include <cstdint>
#include <string>

namespace ploq {

class ByteFile;

struct ModernValue {
    std::string text;  // UTF-8 (lossless); empty when no source has the field
    // For an 8-bit source (ID3v2 encoding 0, ID3v1): the raw bytes as stored, trimmed and joined
    // as text is, so that text is their ISO-8859-1 decoding; empty otherwise.
    std::string bytes;
    bool eightBit = false;
    std::string source;  // "ID3v2.2", "ID3v2.3", "ID3v2.4", "APEv2", "ID3v1", or "" when none
};

struct ModernTags {
    ModernValue Artist, Album, Title, Year, Genre, Comment, Track;
    ModernValue AlbumArtist, Disc;  // TPE2 / "Album Artist", TPOS / "Disc"; for the album
    bool Compilation = false;       // a TCMP (2.2: TCP) frame says "1" (anything but empty or zeros)
    bool Cover = false;             // an APIC (2.2: PIC) frame: an embedded picture
    std::int64_t AudioStart = 0;    // the first byte after all consecutive ID3v2 tags at the start
};

// Reads the tags of a file that is already open. Each field comes from the first source that has
// it non-empty: ID3v2 (all tags at the start, in file order, then a tag appended at the end),
// then APEv2, then ID3v1. Broken or hostile tags give empty values; reads and allocations are
// bounded (see ModernTags.cpp).
// Never throws.
ModernTags ReadModernTags(ByteFile& file) noexcept;

}  // namespace ploq
