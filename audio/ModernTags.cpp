#include "audio/ModernTags.h"

// zlib's next_in is a pointer to const with this defined, so no cast drops a const.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/AudioLength.h"
#include "audio/FileFacts.h"
#include "audio/ID3v1.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

namespace ploq {

namespace {

using Span = std::span<const std::uint8_t>;

// One read of this many bytes at the start of a tag holds a typical tag whole (texts and
// padding; a cover picture is skipped without being read). The buffer grows only when a value
// that is read is bigger, and a value is at most MaxValueBytes.
constexpr std::size_t WindowSize = 64 * 1024;
// The first read of a place nothing is known about: enough for a tag header and a small tag.
constexpr std::size_t FirstReadSize = 4096;
// The largest value read: a stored frame or APEv2 value, and the output of one compressed frame.
// Real text frames are a few hundred bytes; a bigger one is skipped and gives no value.
constexpr std::size_t MaxValueBytes = std::size_t{1} << 20;
// All compressed frames of a file together inflate to at most this much. Without it a tag of
// thousands of small frames, each inflating to a megabyte of blanks (so that the next one is
// tried), would cost seconds of zlib work.
constexpr std::size_t InflateBudget = std::size_t{4} << 20;
// Consecutive ID3v2 tags read at the start. A tagger that adds a tag in front of an old one makes
// two; we have not seen more than three. Each tag costs a read, so a file that is nothing but
// thousands of empty 10-byte tag headers must not be followed to its end; the audio then starts
// after the last tag read.
constexpr int MaxTags = 32;
// Frames looked at in one tag, as in the classic reader: far beyond any real tag (the standard
// defines fewer than a hundred frame IDs, and repeatable frames come by the tens), and 4096
// frame headers cost a few milliseconds, where ten million empty frames in 100 MB would stall.
constexpr int MaxFrames = 4096;
// APEv2 items looked at: the same reasoning as MaxFrames.
constexpr std::uint32_t MaxApeItems = 4096;

std::uint32_t BigEndian(Span p) {
    std::uint32_t n = 0;
    for (std::uint8_t b : p) n = (n << 8) | b;
    return n;
}

std::uint32_t LittleEndian32(Span p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// 4 bytes of 7 bits each (the top bit of every byte zero), most significant first.
std::optional<std::uint32_t> Syncsafe(Span p) {
    std::uint32_t n = 0;
    for (std::uint8_t b : p.first(4)) {
        if (b & 0x80) return std::nullopt;
        n = (n << 7) | b;
    }
    return n;
}

Span AsSpan(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string_view AsText(Span s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Positioned reads of one open file through one buffer. A span handed out stays valid until the
// next call.
class FileWindow {
public:
    explicit FileWindow(ByteFile& file) : file_(file), length_(file.length()) {}

    std::int64_t length() const { return length_; }

    // The count bytes at offset; nothing when they are not all in the file or cannot be read.
    std::optional<Span> at(std::int64_t offset, std::size_t count) {
        if (offset < 0 || offset > length_ || static_cast<std::uint64_t>(length_ - offset) < count)
            return std::nullopt;
        if (count == 0) return Span{};
        const auto end = offset + static_cast<std::int64_t>(count);
        if (offset >= start_ && end <= start_ + static_cast<std::int64_t>(filled_))
            return Span(buffer_.get(), filled_).subspan(static_cast<std::size_t>(offset - start_), count);

        // What the next reads will want: up to the end of the tag being read (see expect), at
        // most a window; a small first read where nothing is known (an untagged file's start,
        // a tag footer at the end). Never past the end of the file.
        const std::int64_t expected =
            std::clamp<std::int64_t>(expectedEnd_ - offset, static_cast<std::int64_t>(FirstReadSize),
                                     static_cast<std::int64_t>(WindowSize));
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(std::max(static_cast<std::int64_t>(count), expected), length_ - offset));
        // Not cleared: only the bytes read are ever looked at.
        if (size_ < want) {
            buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(want);
            size_ = want;
        }
        filled_ = 0;
        if (!file_.seek(offset)) return std::nullopt;
        const std::int64_t n = file_.read(buffer_.get(), want);
        if (n < static_cast<std::int64_t>(count)) return std::nullopt;  // a read error, or the file shrank
        start_ = offset;
        filled_ = static_cast<std::size_t>(n);
        return Span(buffer_.get(), filled_).first(count);
    }

    // The reads to come go up to end (the end of a tag whose header was read).
    void expect(std::int64_t end) { expectedEnd_ = end; }

private:
    ByteFile& file_;
    std::int64_t length_;
    std::int64_t expectedEnd_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t size_ = 0;
    std::int64_t start_ = 0;
    std::size_t filled_ = 0;
};

// The body of one ID3v2 tag, [begin, end) of the file, read in order. With the whole tag
// unsynchronised (ID3v2.2 and 2.3) the scheme is undone on the way: the writer put a 0x00 after
// every 0xFF that could look like a sync, so every 0x00 that follows a 0xFF goes.
class TagBody {
public:
    TagBody(FileWindow& window, std::int64_t begin, std::int64_t end, bool unsynchronised)
        : window_(window), position_(begin), end_(end), unsynchronised_(unsynchronised) {}

    // Where the next byte comes from in the file.
    std::int64_t position() const { return position_; }
    // The next n bytes; false when the body has fewer. n is bounded by the caller.
    bool read(std::size_t n, std::string& out) {
        out.clear();
        return pass(n, &out);
    }
    bool skip(std::uint64_t n) { return pass(n, nullptr); }

private:
    static constexpr std::size_t Chunk = 4096;

    bool pass(std::uint64_t n, std::string* out) {
        if (!unsynchronised_) {
            if (n > static_cast<std::uint64_t>(end_ - position_)) return false;
            if (out != nullptr) {
                const auto bytes = window_.at(position_, static_cast<std::size_t>(n));
                if (!bytes) return false;
                out->assign(AsText(*bytes));
            }
            position_ += static_cast<std::int64_t>(n);
            return true;
        }
        // The body's bytes are at least as many as the bytes they give, so this ends at the end of
        // the tag whatever n is.
        std::uint64_t done = 0;
        while (done < n) {
            if (position_ >= end_) return false;
            const auto bytes = window_.at(
                position_, static_cast<std::size_t>(std::min<std::int64_t>(end_ - position_, Chunk)));
            if (!bytes) return false;
            std::size_t i = 0;
            for (; i < bytes->size() && done < n; ++i) {
                const std::uint8_t b = (*bytes)[i];
                if (afterFF_ && b == 0) {
                    afterFF_ = false;
                    continue;
                }
                afterFF_ = b == 0xFF;
                if (out != nullptr) out->push_back(static_cast<char>(b));
                ++done;
            }
            position_ += static_cast<std::int64_t>(i);
        }
        return true;
    }

    FileWindow& window_;
    std::int64_t position_;
    std::int64_t end_;
    bool unsynchronised_;
    bool afterFF_ = false;
};

// Undoes unsynchronisation in place: every 0x00 after a 0xFF goes.
void Resynchronise(std::string& data) {
    std::size_t out = 0;
    bool afterFF = false;
    for (const char c : data) {
        const auto b = static_cast<std::uint8_t>(c);
        if (afterFF && b == 0) {
            afterFF = false;
            continue;
        }
        afterFF = b == 0xFF;
        data[out++] = c;
    }
    data.resize(out);
}

// Inflates zlib data (RFC 1950) that must come to at most limit bytes. The output buffer is limit
// bytes and inflation stops when it is full, so a bomb costs no more than that; what it
// produced is taken from the budget. Nothing unless the stream ends within the limit.
std::optional<std::string> Inflate(std::string_view input, std::size_t limit, std::size_t& budget) {
    if (limit > budget || limit > MaxValueBytes) return std::nullopt;
    std::string out(std::max<std::size_t>(limit, 1), '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(limit);
    const int result = inflate(&stream, Z_FINISH);
    const auto produced = static_cast<std::size_t>(stream.total_out);
    inflateEnd(&stream);
    budget -= std::min(produced, budget);
    if (result != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

// ---- Values

enum Slot : std::size_t {
    Title,
    Artist,
    AlbumArtist,
    Album,
    RecordingTime,
    Year,
    ReleaseTime,
    Genre,
    Comment,           // a comment with an empty description
    DescribedComment,  // the first comment with a description, when there is none of the above
    Track,
    Disc,
    Compilation,
    SlotCount
};

struct Found {
    std::vector<std::string> values;  // trimmed, none empty
    bool eightBit = false;            // values are ISO-8859-1 bytes, else UTF-8
    std::string_view source;
};
using Slots = std::array<std::optional<Found>, SlotCount>;

// A slot still worth reading: empty, and not made useless by the slot it falls back to.
bool Wanted(const Slots& slots, Slot slot) {
    if (slots[slot]) return false;
    // The album artist is read for the album too, not only in place of a missing artist.
    if (slot == Year) return !slots[RecordingTime];
    if (slot == ReleaseTime) return !slots[RecordingTime] && !slots[Year];
    if (slot == DescribedComment) return !slots[Comment];
    return true;
}

bool AllFound(const Slots& slots) {
    return slots[Title] && slots[Artist] && slots[Album] && slots[RecordingTime] && slots[Genre] &&
           slots[Comment] && slots[Track];
}

// ID3v2 text encodings (the first byte of a text frame).
enum Encoding : std::uint8_t { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

// Splits at the encoding's terminator: a zero byte for ISO-8859-1 and UTF-8, two zero bytes on a
// code-unit boundary for UTF-16. At most maxParts parts; the last one takes the rest.
std::vector<std::string_view> SplitStrings(std::uint8_t encoding, std::string_view bytes,
                                           std::size_t maxParts = SIZE_MAX) {
    std::vector<std::string_view> parts;
    const bool wide = encoding == Utf16 || encoding == Utf16BigEndian;
    const std::size_t unit = wide ? 2 : 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i + unit <= bytes.size() && parts.size() + 1 < maxParts; i += unit) {
        if (bytes[i] == 0 && (!wide || bytes[i + 1] == 0)) {
            parts.push_back(bytes.substr(start, i - start));
            start = i + unit;
        }
    }
    parts.push_back(bytes.substr(std::min(start, bytes.size())));
    return parts;
}

// One string as UTF-8, or as its bytes for ISO-8859-1 (decoded when the value is handed out).
// UTF-16 with encoding 1 takes its byte order from its byte-order mark, else from the string
// before it (little-endian for the first); a leading U+FEFF is no character.
std::string DecodeString(std::uint8_t encoding, std::string_view s, bool& bigEndian) {
    std::string text;
    switch (encoding) {
        case Latin1:
            return std::string(s);
        case Utf16:
            if (s.size() >= 2 && s[0] == '\xFE' && s[1] == '\xFF') bigEndian = true;
            if (s.size() >= 2 && s[0] == '\xFF' && s[1] == '\xFE') bigEndian = false;
            text = Utf16BytesToUtf8(s, bigEndian);
            break;
        case Utf16BigEndian:
            text = Utf16BytesToUtf8(s, true);
            break;
        default:
            text = WellFormedUtf8(s);
            break;
    }
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.starts_with(bom)) text.erase(0, bom.size());
    return text;
}

// A text frame's data: the encoding byte, then one or more strings (several only in ID3v2.4, but
// taken in every version), each trimmed; empty ones are dropped. Nothing for an unknown encoding.
std::optional<Found> TextFrame(std::string_view data) {
    if (data.empty() || static_cast<std::uint8_t>(data[0]) > Utf8) return std::nullopt;
    const auto encoding = static_cast<std::uint8_t>(data[0]);
    Found found;
    found.eightBit = encoding == Latin1;
    bool bigEndian = encoding == Utf16BigEndian;
    for (const auto part : SplitStrings(encoding, data.substr(1))) {
        const std::string text = DecodeString(encoding, part, bigEndian);
        const std::string_view trimmed = TrimControls(text);
        if (!trimmed.empty()) found.values.emplace_back(trimmed);
    }
    return found;
}

// A comment frame's data: encoding, 3-byte language, description and its terminator, text. The
// text is one string; the description only decides between the slots.
std::optional<Found> CommentFrame(std::string_view data, bool& described) {
    constexpr std::size_t prefix = 4;
    if (data.size() < prefix || static_cast<std::uint8_t>(data[0]) > Utf8) return std::nullopt;
    const auto encoding = static_cast<std::uint8_t>(data[0]);
    const auto parts = SplitStrings(encoding, data.substr(prefix), 3);
    if (parts.size() < 2) return std::nullopt;  // no terminator after the description: no text
    bool bigEndian = encoding == Utf16BigEndian;
    described = !TrimControls(DecodeString(encoding, parts[0], bigEndian)).empty();
    Found found;
    found.eightBit = encoding == Latin1;
    const std::string text = DecodeString(encoding, parts[1], bigEndian);
    const std::string_view trimmed = TrimControls(text);
    if (!trimmed.empty()) found.values.emplace_back(trimmed);
    return found;
}

std::string Join(const std::vector<std::string>& values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out += " / ";
        out += v;
    }
    return out;
}

// A date ("2001-05-03", "2001") as its year: the first four characters when they are digits.
// Any other text stays as written, so nothing a tag says is lost.
std::string YearOf(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() >= 4 && std::all_of(text.begin(), text.begin() + 4, digit))
        return std::string(text.substr(0, 4));
    return std::string(text);
}

// A genre code: a number of the ID3v1 table, or ID3v2's "RX" (remix) and "CR" (cover).
std::optional<std::string_view> GenreName(std::string_view code) {
    if (code == "RX") return "Remix";
    if (code == "CR") return "Cover";
    if (code.empty() || code.size() > 3) return std::nullopt;
    std::size_t n = 0;
    for (const char c : code) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n < MusicGenre.size()) return MusicGenre[n];
    return std::nullopt;
}

// One genre value: "17" and "RX" are codes; "(17)", "(17)(31)" codes in parentheses (several
// joined with " / "); a text after them ("(17)Rock", the refinement) wins, with "((" standing for
// a text that begins with "(". Anything else (a name, an unknown code) stays as written.
std::string ResolveGenre(std::string_view value) {
    if (const auto name = GenreName(value)) return std::string(*name);
    std::vector<std::string> names;
    std::string_view rest = value;
    while (rest.size() >= 2 && rest[0] == '(' && rest[1] != '(') {
        const auto close = rest.find(')');
        if (close == std::string_view::npos) break;
        const auto name = GenreName(rest.substr(1, close - 1));
        if (!name) return std::string(value);
        names.emplace_back(*name);
        rest.remove_prefix(close + 1);
    }
    if (rest.starts_with("((")) rest.remove_prefix(1);
    rest = TrimControls(rest);
    if (!rest.empty()) return std::string(rest);
    return Join(names);
}

// ---- ID3v2

// The frames read, by their ID in ID3v2.2 (3 characters) and in 2.3 and 2.4 (4 characters).
// TDRC (2.4's recording time) and TYER (2.3's year) are taken in either version, as taggers
// write them there. TDRL (2.4's release time) is the last resort for the year: eyeD3 writes
// its "release year" there and nothing else.
struct FrameName {
    std::string_view v22, v23;
    Slot slot;
};
constexpr std::array<FrameName, 12> FrameNames = {{
    {"TT2", "TIT2", Title},
    {"TP1", "TPE1", Artist},
    {"TP2", "TPE2", AlbumArtist},
    {"TAL", "TALB", Album},
    {"", "TDRC", RecordingTime},
    {"TYE", "TYER", Year},
    {"", "TDRL", ReleaseTime},
    {"TCO", "TCON", Genre},
    {"COM", "COMM", Comment},
    {"TRK", "TRCK", Track},
    {"TPA", "TPOS", Disc},
    {"TCP", "TCMP", Compilation},
}};

constexpr std::array<std::string_view, 3> Id3v2Sources = {"ID3v2.2", "ID3v2.3", "ID3v2.4"};

bool ValidFrameId(std::string_view id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::optional<Slot> SlotOf(std::string_view id) {
    for (const auto& name : FrameNames)
        if (id == (id.size() == 3 ? name.v22 : name.v23)) return name.slot;
    return std::nullopt;
}

// The value bytes of a frame as stored, after its format flags are applied; nothing for an
// encrypted frame or one that does not inflate within the bounds.
//
// ID3v2.3, second flag byte ijk00000: i compressed, j encrypted, k grouped. Each adds to the
// front of the data, in this order: the 4-byte size after decompression, the encryption method
// byte, the group byte.
//
// ID3v2.4, second flag byte 0h00kmnp: h grouped, k compressed, m encrypted, n unsynchronised,
// p data length indicator. The additions come in the order group byte, encryption method byte,
// data length indicator (4 bytes, syncsafe: the size after undoing unsynchronisation and
// compression). Unsynchronisation covers everything after the frame header, additions
// included; the tag header's unsynchronisation flag sets it for every frame.
std::optional<std::string> FrameData(std::uint8_t major, std::uint8_t format, bool tagUnsynchronised,
                                     std::string data, std::size_t& budget) {
    if (major == 3) {
        const bool compressed = format & 0x80, encrypted = format & 0x40, grouped = format & 0x20;
        const std::size_t additions = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + (grouped ? 1 : 0);
        if (encrypted || data.size() < additions) return std::nullopt;
        const std::uint32_t declared = compressed ? BigEndian(AsSpan(data).first(4)) : 0;
        data.erase(0, additions);
        if (compressed) return Inflate(data, declared, budget);
        return data;
    }
    if (major == 4) {
        const bool grouped = format & 0x40, compressed = format & 0x08, encrypted = format & 0x04,
                   unsynchronised = format & 0x02, lengthGiven = format & 0x01;
        if (encrypted) return std::nullopt;
        if (unsynchronised || tagUnsynchronised) Resynchronise(data);
        const std::size_t lengthAt = grouped ? 1 : 0;
        const std::size_t additions = lengthAt + (lengthGiven ? 4 : 0);
        if (data.size() < additions) return std::nullopt;
        std::optional<std::uint32_t> length;
        if (lengthGiven) {
            length = Syncsafe(AsSpan(data).subspan(lengthAt, 4));
            if (!length) return std::nullopt;
        }
        data.erase(0, additions);
        if (compressed) return Inflate(data, length.value_or(MaxValueBytes), budget);
        return data;
    }
    return data;
}

class Id3v2Reader {
public:
    Id3v2Reader(FileWindow& window, Slots& slots) : window_(window), slots_(slots) {}

    // Reads every consecutive tag from the start of the file; returns where the audio starts.
    std::int64_t readAll() {
        std::int64_t at = 0;
        for (int tags = 0; tags < MaxTags; ++tags) {
            // Tag header:
            //   0  3  "ID3"
            //   3  1  major version (2, 3, 4), never 0xFF
            //   4  1  revision, never 0xFF
            //   5  1  flags: 2.2 ab000000 (a unsynchronised, b compressed); 2.3 abc00000 (a
            //         unsynchronised, b extended header, c experimental); 2.4 abcd0000 (as 2.3,
            //         d footer)
            //   6  4  size of everything after the header but the footer, syncsafe
            const auto bytes = window_.at(at, HeaderSize);
            if (!bytes) break;
            std::array<std::uint8_t, HeaderSize> header{};
            std::copy(bytes->begin(), bytes->end(), header.begin());
            const auto size = Syncsafe(Span(header).subspan(6, 4));
            if (AsText(Span(header).first(3)) != "ID3" || header[3] == 0xFF || header[4] == 0xFF || !size)
                break;
            const std::uint8_t major = header[3], flags = header[5];
            const std::int64_t bodyEnd = at + static_cast<std::int64_t>(HeaderSize) + *size;
            const std::int64_t end = bodyEnd + (major == 4 && (flags & 0x10) ? 10 : 0);
            // A tag that claims more than the file holds is no tag: nothing of it is read, and the
            // audio is taken to start where it does.
            if (end > window_.length()) break;
            // Another version is not read, but its size field is the same, so the audio still
            // starts after it.
            if (major >= 2 && major <= 4) {
                window_.expect(end + static_cast<std::int64_t>(HeaderSize));  // and the next tag's header
                readTag(at + static_cast<std::int64_t>(HeaderSize), bodyEnd, major, flags);
            }
            at = end;
        }
        return at;
    }

    // A tag appended at the end, where its footer says (FindAppendedId3v2). Its frames fill the
    // slots the tags at the start left empty, before APEv2 and ID3v1: a tagger that appends a
    // tag writes its whole values there and, in ID3v1, what 30 bytes hold of them. (mutagen
    // reads no appended tag and shows the ID3v1 values.) Read only when its header agrees with
    // its footer (the same version, flags and size; version 2.4, the only one with a footer), so
    // a footer that lies about its size leads to no tag.
    void readAppended(const TagSpan& span) {
        if (span.End - span.Begin < static_cast<std::int64_t>(2 * HeaderSize)) return;
        const auto footerBytes = window_.at(span.End - static_cast<std::int64_t>(HeaderSize), HeaderSize);
        if (!footerBytes) return;
        std::array<std::uint8_t, HeaderSize> footer{};
        std::copy(footerBytes->begin(), footerBytes->end(), footer.begin());
        window_.expect(span.End);
        const auto header = window_.at(span.Begin, HeaderSize);
        if (!header || AsText(header->first(3)) != "ID3" || AsText(Span(footer).first(3)) != "3DI" ||
            !std::equal(footer.begin() + 3, footer.end(), header->begin() + 3))
            return;
        const std::uint8_t major = footer[3], flags = footer[5];
        const auto size = Syncsafe(Span(footer).subspan(6, 4));
        if (major != 4 || !(flags & 0x10) || !size ||
            span.Begin + static_cast<std::int64_t>(2 * HeaderSize) + *size != span.End)
            return;
        readTag(span.Begin + static_cast<std::int64_t>(HeaderSize),
                span.End - static_cast<std::int64_t>(HeaderSize), major, flags);
    }

    // An APIC (2.2: PIC) frame was seen in a tag read.
    bool cover() const { return cover_; }

private:
    static constexpr std::size_t HeaderSize = 10;

    // Nothing a further frame could add: every field found and the picture seen. The compilation
    // frame is rare, so most tags are walked to their end, frame header by frame header.
    bool done() const { return AllFound(slots_) && slots_[Compilation] && cover_; }

    void readTag(std::int64_t begin, std::int64_t end, std::uint8_t major, std::uint8_t flags) {
        const bool unsynchronised = flags & 0x80;
        // 2.2's compression flag: no scheme was ever defined, so the tag cannot be read.
        if (major == 2 && (flags & 0x40)) return;
        TagBody body(window_, begin, end, unsynchronised && major < 4);
        std::string bytes;
        // Some taggers set the extended-header flag and write none: where its size would be, a
        // frame starts.
        const auto head = window_.at(begin, static_cast<std::size_t>(std::min<std::int64_t>(4, end - begin)));
        const bool frameFirst = head && head->size() == 4 && ValidFrameId(AsText(*head));
        if (major >= 3 && (flags & 0x40) && !frameFirst) {
            // Extended header: 2.3 starts with its size without these 4 bytes (6 or 10), 2.4 with
            // its whole size, syncsafe.
            if (!body.read(4, bytes)) return;
            if (major == 3) {
                if (!body.skip(BigEndian(AsSpan(bytes)))) return;
            } else {
                const auto size = Syncsafe(AsSpan(bytes));
                if (!size || *size < 6 || !body.skip(*size - 4)) return;
            }
        }

        // Frame header, 2.2: 3-character ID, 3-byte size. 2.3 and 2.4: 4-character ID, 4-byte
        // size (2.4 syncsafe), 2 flag bytes. The size counts what follows the header.
        const std::size_t headerSize = major == 2 ? 6 : 10;
        const std::size_t idSize = major == 2 ? 3 : 4;
        const std::string_view source = Id3v2Sources[major - 2u];
        for (int frames = 0; frames < MaxFrames && !done(); ++frames) {
            const std::int64_t frameAt = body.position();
            if (!body.read(headerSize, bytes)) return;
            const std::string header = bytes;
            const std::string_view id = std::string_view(header).substr(0, idSize);
            // Padding (a zero byte where an ID starts) ends the frames.
            if (header[0] == '\0') return;
            const Span sizeBytes = AsSpan(header).subspan(idSize, major == 2 ? 3 : 4);
            std::uint64_t size = major == 4 ? frameSize24(sizeBytes, frameAt, end) : BigEndian(sizeBytes);
            // A frame whose size runs a few bytes past the tag has what the tag holds of it
            // (taggers count a byte too many); one that runs further is no frame.
            const auto left = static_cast<std::uint64_t>(end - body.position());
            if (!unsynchronised && size > left && size - left <= 4) size = left;
            // A 2.2 ID inside a 2.3 or 2.4 tag (three characters and a zero byte, as some taggers
            // upgrade a tag) is that frame; any other ID no version defines ("Date") is passed over
            // by its size, and the frames after it are read.
            std::string_view known = id;
            if (idSize == 4 && id[3] == '\0' && ValidFrameId(id.substr(0, 3))) known = id.substr(0, 3);
            if (known == "APIC" || known == "PIC") cover_ = true;
            if (!ValidFrameId(known)) {
                if (!body.skip(size)) return;
                continue;
            }
            const auto slot = SlotOf(known);
            // A frame bigger than any value we take (plus its additions) is skipped like any other.
            const bool take =
                slot && (Wanted(slots_, *slot) || (*slot == Comment && Wanted(slots_, DescribedComment))) &&
                size <= MaxValueBytes + 16;
            if (!take) {
                if (!body.skip(size)) return;
                continue;
            }
            if (!body.read(static_cast<std::size_t>(size), bytes)) return;
            const auto format = major == 2 ? std::uint8_t{0} : static_cast<std::uint8_t>(header[9]);
            const auto data = FrameData(major, format, unsynchronised, std::move(bytes), budget_);
            if (!data) continue;
            bool described = false;
            auto found = *slot == Comment ? CommentFrame(*data, described) : TextFrame(*data);
            if (!found || found->values.empty()) continue;
            const Slot into = *slot == Comment && described ? DescribedComment : *slot;
            if (!Wanted(slots_, into)) continue;
            found->source = source;
            slots_[into] = std::move(*found);
        }
    }

    // 2.4 frame sizes are syncsafe, but some writers put 2.3's plain sizes there. A size that
    // cannot be syncsafe (a byte with its top bit set) is taken plain; so is one after which no
    // frame, padding or end of tag follows when the plain size does lead to one.
    std::uint64_t frameSize24(Span bytes, std::int64_t frameAt, std::int64_t end) {
        const std::uint32_t plain = BigEndian(bytes);
        const auto syncsafe = Syncsafe(bytes);
        if (!syncsafe) return plain;
        if (*syncsafe == plain || frameFollows(frameAt + 10 + *syncsafe, end)) return *syncsafe;
        return frameFollows(frameAt + 10 + plain, end) ? plain : *syncsafe;
    }

    bool frameFollows(std::int64_t at, std::int64_t end) {
        if (at == end) return true;
        if (at > end) return false;
        const auto bytes = window_.at(at, static_cast<std::size_t>(std::min<std::int64_t>(4, end - at)));
        if (!bytes) return false;
        if ((*bytes)[0] == 0) return true;
        return bytes->size() == 4 && ValidFrameId(AsText(*bytes));
    }

    FileWindow& window_;
    Slots& slots_;
    std::size_t budget_ = InflateBudget;
    bool cover_ = false;
};

// ---- APEv2

// Footer (and header, which has the same layout), 32 bytes, numbers little-endian:
//   0  8  "APETAGEX"
//   8  4  version: 2000
//  12  4  tag size: the items and the footer, not the header
//  16  4  item count
//  20  4  flags: bit 31 the tag has a header, bit 29 this block is the header
//  24  8  reserved
// Item: 4-byte value size, 4-byte flags (bits 1-2: 0 text, 1 binary, 2 locator), the key (ASCII
// 0x20 to 0x7E, matched without regard to case) and a zero byte, the value (text in UTF-8, several
// values separated by zero bytes).
// Only a tag at the end of the file is read (its footer last, or right before an ID3v1 tag); a
// tag at the start of a file, which has only a header, is rare enough to be ignored.
constexpr std::size_t ApeBlockSize = 32;
constexpr std::uint32_t ApeVersion = 2000;
constexpr std::uint32_t ApeIsHeader = 1u << 29;

struct ApeKey {
    std::string_view key;
    Slot slot;
};
constexpr std::array<ApeKey, 9> ApeKeys = {{
    {"Title", Title},
    {"Artist", Artist},
    {"Album", Album},
    {"Year", Year},
    {"Genre", Genre},
    {"Comment", Comment},
    {"Track", Track},
    {"Album Artist", AlbumArtist},
    {"Disc", Disc},
}};

std::optional<Slot> ApeSlotOf(std::string_view key) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& k : ApeKeys) {
        if (k.key.size() == key.size() && std::equal(key.begin(), key.end(), k.key.begin(),
                                                     [&](char a, char b) { return lower(a) == lower(b); }))
            return k.slot;
    }
    return std::nullopt;
}

void ReadApe(FileWindow& window, Slots& slots) {
    const std::int64_t length = window.length();
    std::vector<std::int64_t> ends;
    if (length >= 128) {
        const auto mark = window.at(length - 128, 3);
        if (mark && AsText(*mark) == "TAG") ends.push_back(length - 128);
    }
    ends.push_back(length);

    for (const std::int64_t end : ends) {
        if (end < static_cast<std::int64_t>(ApeBlockSize)) continue;
        const auto block = window.at(end - static_cast<std::int64_t>(ApeBlockSize), ApeBlockSize);
        if (!block || AsText(block->first(8)) != "APETAGEX" ||
            LittleEndian32(block->subspan(8)) != ApeVersion ||
            (LittleEndian32(block->subspan(20)) & ApeIsHeader))
            continue;
        const std::uint32_t size = LittleEndian32(block->subspan(12));
        const std::uint32_t count = std::min(LittleEndian32(block->subspan(16)), MaxApeItems);
        if (size < ApeBlockSize || size > end) return;

        const std::int64_t itemsEnd = end - static_cast<std::int64_t>(ApeBlockSize);
        std::int64_t at = end - size;
        for (std::uint32_t item = 0; item < count && at < itemsEnd; ++item) {
            const auto head = window.at(at, 8);
            if (!head) return;
            const std::uint32_t valueSize = LittleEndian32(head->first(4));
            const std::uint32_t flags = LittleEndian32(head->subspan(4));
            const std::int64_t keyAt = at + 8;
            if (keyAt >= itemsEnd) return;
            const auto keyRoom =
                window.at(keyAt, static_cast<std::size_t>(std::min<std::int64_t>(itemsEnd - keyAt, 256)));
            if (!keyRoom) return;
            const std::string_view room = AsText(*keyRoom);
            const auto zero = room.find('\0');
            if (zero == std::string_view::npos) return;
            const std::string key(room.substr(0, zero));
            if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return;
            const std::int64_t valueAt = keyAt + static_cast<std::int64_t>(zero) + 1;
            // A value that runs past the footer ends the items.
            if (valueSize > itemsEnd - valueAt) return;
            const auto slot = ApeSlotOf(key);
            if (slot && !slots[*slot] && ((flags >> 1) & 3) == 0 && valueSize <= MaxValueBytes) {
                const auto value = window.at(valueAt, valueSize);
                if (!value) return;
                Found found;
                found.source = "APEv2";
                bool unused = false;
                for (const auto part : SplitStrings(Utf8, AsText(*value))) {
                    const std::string text = DecodeString(Utf8, part, unused);
                    const std::string_view trimmed = TrimControls(text);
                    if (!trimmed.empty()) found.values.emplace_back(trimmed);
                }
                if (!found.values.empty()) slots[*slot] = std::move(found);
            }
            at = valueAt + valueSize;
        }
        return;
    }
}

// ---- Merging

enum Field : std::size_t {
    FArtist,
    FAlbum,
    FTitle,
    FYear,
    FGenre,
    FComment,
    FTrack,
    FAlbumArtist,
    FDisc,
    FieldCount
};

struct Candidate {
    std::string value;  // bytes when eightBit, else UTF-8
    bool eightBit = false;
    std::string_view source;
};
using Fields = std::array<std::optional<Candidate>, FieldCount>;

std::optional<Candidate> Joined(const std::optional<Found>& found) {
    if (!found) return std::nullopt;
    return Candidate{Join(found->values), found->eightBit, found->source};
}

// The fields of one source from its slots: the artist falls back to the album artist, the year
// from the recording time to TYER and then to the release time, the comment to a described one.
Fields FieldsOf(const Slots& slots) {
    Fields fields;
    fields[FTitle] = Joined(slots[Title]);
    fields[FArtist] = Joined(slots[Artist] ? slots[Artist] : slots[AlbumArtist]);
    fields[FAlbum] = Joined(slots[Album]);
    fields[FTrack] = Joined(slots[Track]);
    fields[FAlbumArtist] = Joined(slots[AlbumArtist]);
    fields[FDisc] = Joined(slots[Disc]);
    fields[FComment] = Joined(slots[Comment] ? slots[Comment] : slots[DescribedComment]);
    if (const auto& year = slots[RecordingTime] ? slots[RecordingTime]
                           : slots[Year]        ? slots[Year]
                                                : slots[ReleaseTime])
        fields[FYear] = Candidate{YearOf(year->values.front()), year->eightBit, year->source};
    if (const auto& genre = slots[Genre]) {
        std::vector<std::string> names;
        for (const auto& value : genre->values) {
            std::string name = ResolveGenre(value);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        }
        fields[FGenre] = Candidate{Join(names), genre->eightBit, genre->source};
    }
    return fields;
}

Fields Id3v1Fields(ByteFile& file) {
    Fields fields;
    TID3v1 tag;
    if (!tag.ReadFromFile(file) || !tag.Exists()) return fields;
    const auto put = [&](Field field, std::string_view text) {
        // A field ends at its first zero byte; what follows is left over from an older value.
        const std::string_view trimmed = TrimControls(text.substr(0, text.find('\0')));
        if (!trimmed.empty()) fields[field] = Candidate{std::string(trimmed), true, "ID3v1"};
    };
    put(FTitle, tag.Title());
    put(FArtist, tag.Artist());
    put(FAlbum, tag.Album());
    put(FYear, YearOf(TrimControls(tag.Year())));
    put(FComment, tag.Comment());
    put(FGenre, tag.Genre());
    if (tag.TagVersion() == 2 && tag.Track() != 0) put(FTrack, std::to_string(tag.Track()));
    return fields;
}

ModernValue ValueOf(const std::optional<Candidate>& candidate) {
    ModernValue value;
    if (!candidate) return value;
    value.source = candidate->source;
    value.eightBit = candidate->eightBit;
    if (candidate->eightBit) {
        value.text = Latin1ToUtf8(candidate->value);
        value.bytes = candidate->value;
    } else {
        value.text = candidate->value;
    }
    return value;
}

}  // namespace

ModernTags ReadModernTags(ByteFile& file) noexcept {
    try {
        ModernTags tags;
        if (!file.isOpen() || file.length() < 0) return tags;
        FileWindow window(file);

        Slots id3v2{};
        Id3v2Reader reader(window, id3v2);
        tags.AudioStart = reader.readAll();
        if (const auto appended = FindAppendedId3v2(file)) reader.readAppended(*appended);
        tags.Cover = reader.cover();
        tags.Compilation = id3v2[Compilation] && CompilationValue(id3v2[Compilation]->values.front());
        Slots ape{};
        ReadApe(window, ape);
        const std::array<Fields, 3> sources = {FieldsOf(id3v2), FieldsOf(ape), Id3v1Fields(file)};

        const auto first = [&](Field field) -> const std::optional<Candidate>& {
            for (const auto& source : sources)
                if (source[field]) return source[field];
            return sources.back()[field];
        };
        tags.Artist = ValueOf(first(FArtist));
        tags.Album = ValueOf(first(FAlbum));
        tags.Title = ValueOf(first(FTitle));
        tags.Year = ValueOf(first(FYear));
        tags.Genre = ValueOf(first(FGenre));
        tags.Comment = ValueOf(first(FComment));
        tags.Track = ValueOf(first(FTrack));
        tags.AlbumArtist = ValueOf(first(FAlbumArtist));
        tags.Disc = ValueOf(first(FDisc));
        return tags;
    } catch (...) {
        // Only an allocation can fail here; the bounds keep every allocation small.
        return ModernTags{};
    }
}

}  // namespace ploq
