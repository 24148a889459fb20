#include "audio/AudioLength.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/MPEGaudio.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

using ByteSpan = std::span<const std::uint8_t>;

// The first frame is looked for in the first 64 KiB of the audio. The classic reader looks at
// 3458 bytes after the tag; today's files often hold more before their first frame (padding
// written past a tag's declared size, a tag of a kind we do not know, a RIFF header, the tail of
// a cut stream), and 64 KiB still cost a file without audio only one read.
constexpr std::size_t kSearchWindow = 64 * 1024;
// Players that lose a stream (junk written between frames by a broken writer or a stream cut
// and spliced) look for the next frame this far behind the last one.
constexpr std::size_t kResyncWindow = 1024;
// A stream that is found only across junk, or one of free format, is believed once this many
// frames follow its first one (or the audio ends behind at least one).
constexpr int kRunFrames = 3;
// Free format (bit-rate index 0): no table gives the frame length; it is the distance from one
// header to the next, looked for this far. The longest such frame a player takes is 2881 bytes
// (640 kbit/s at 32000 Hz, padded).
constexpr std::size_t kMinFreeLength = 24;
constexpr std::size_t kMaxFreeLength = 3000;
// Room behind a position for any frame and the next frame's header, and for the run of frames
// that confirms a stream across junk or of free format: (kRunFrames + 1) × (the longest frame +
// kResyncWindow) stays below it.
constexpr std::size_t kLookAhead = 16 * 1024;
// The walk over every frame ends at the first stretch this long without a frame of its stream
// (the audio is over: zeros, junk, a hole of a sparse file); the rest of the file is no audio.
// Shorter stretches are passed over: a broken middle, a tag between two streams.
constexpr std::int64_t kLongStretch = std::int64_t{4} << 20;
// The first read behind long leading tags: a first frame and its Xing header, and the next frame.
constexpr std::size_t kQuickWindow = 8192;
// The walk over every frame reads the audio in blocks of this size.
constexpr std::size_t kScanBlock = 256 * 1024;
// A stream whose first frames agree is read once more in its middle, this much, to see that the
// bit rate holds there too: a VBR stream without a header may well start with equal frames.
constexpr std::size_t kProbeBlock = 16 * 1024;
// At least this many frames at the start must agree before a stream is taken as constant.
constexpr int kConstantFrames = 8;
// Tags taken at each end of the file. Real files have one to three; the bound keeps a file made
// of thousands of tiny tags from costing a read each.
constexpr int kMaxTags = 32;

constexpr std::int64_t kReadFailed = -1;

// Samples per frame by [version][layer] (version 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1;
// layer 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I).
constexpr std::array<std::array<std::uint16_t, 4>, 4> kSamplesPerFrame = {{
    {0, 576, 1152, 384},   // MPEG 2.5
    {0, 0, 0, 0},          // reserved
    {0, 576, 1152, 384},   // MPEG 2
    {0, 1152, 1152, 384},  // MPEG 1
}};

constexpr std::uint8_t kLayer3 = 1;

std::uint16_t SamplesPerFrame(const FrameInfo& frame) {
    if (frame.VersionID > 3 || frame.LayerID > 3) return 0;
    return kSamplesPerFrame[frame.VersionID][frame.LayerID];
}

// --- Bounded reads of a span -----------------------------------------------------------------

bool Has(ByteSpan bytes, std::size_t at, std::size_t count) {
    return at <= bytes.size() && bytes.size() - at >= count;
}

bool TextAt(ByteSpan bytes, std::size_t at, std::string_view text) {
    return Has(bytes, at, text.size()) && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

std::optional<std::uint32_t> BigEndian(ByteSpan bytes, std::size_t at, std::size_t count) {
    if (count > 4 || !Has(bytes, at, count)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

std::optional<std::uint32_t> LittleEndian32(ByteSpan bytes, std::size_t at) {
    if (!Has(bytes, at, 4)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = (value << 8) | bytes[at + i];
    return value;
}

// Four bytes of 7 bits each, most significant first (an ID3v2 size); none when a byte has its
// top bit set.
std::optional<std::uint32_t> Syncsafe(ByteSpan bytes, std::size_t at) {
    if (!Has(bytes, at, 4)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (bytes[at + i] & 0x80) return std::nullopt;
        value = (value << 7) | bytes[at + i];
    }
    return value;
}

bool IsAlphanumeric(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// numerator / denominator to the nearest whole number, halves up, for numbers that are not
// negative; in extended precision and capped, so that no product of file sizes overflows.
std::int64_t RoundedQuotient(long double numerator, long double denominator) {
    if (!(denominator > 0) || !(numerator > 0)) return 0;
    const long double quotient = numerator / denominator + 0.5L;
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max() / 2);
    return quotient >= kMax ? static_cast<std::int64_t>(kMax) : static_cast<std::int64_t>(quotient);
}

// --- Reads of the file -----------------------------------------------------------------------

// Exactly out.size() bytes at position; false when fewer could be read.
bool ReadExactly(ByteFile& file, std::int64_t position, std::span<std::uint8_t> out) {
    return file.seek(position) && file.read(out.data(), out.size()) == static_cast<std::int64_t>(out.size());
}

// An allocator whose elements are not cleared when a vector grows: for bytes about to be read.
template <class T>
struct Uncleared : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Uncleared<U>;
    };
    Uncleared() = default;
    template <class U>
    explicit Uncleared(const Uncleared<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ReadBytes = std::vector<std::uint8_t, Uncleared<std::uint8_t>>;

// Up to count bytes at position: fewer when the file ends (it may have been cut since it was
// measured); none on a read error, with ok false.
ReadBytes ReadUpTo(ByteFile& file, std::int64_t position, std::size_t count, bool& ok) {
    ReadBytes bytes(count);
    const std::int64_t n = file.seek(position) ? file.read(bytes.data(), count) : -1;
    ok = n >= 0;
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// --- The audio region ------------------------------------------------------------------------

// All consecutive ID3v2 tags at the start. Each begins with a 10-byte header:
//   0 "ID3" | 3 major version | 4 revision | 5 flags (bit 4: a 10-byte footer ends the tag, v2.4)
//   6 size of what follows the header, footer not counted: 4 bytes of 7 bits
// A tag whose size runs past the end of the file is not taken: the frame search starts at it.
std::int64_t LeadingTagsEnd(ByteFile& file, std::int64_t length) {
    std::int64_t at = 0;
    for (int i = 0; i < kMaxTags && length - at >= 10; ++i) {
        std::array<std::uint8_t, 10> header{};
        if (!ReadExactly(file, at, header)) return kReadFailed;
        const ByteSpan h(header);
        const auto size = Syncsafe(h, 6);
        if (!TextAt(h, 0, "ID3") || h[3] == 0xFF || h[4] == 0xFF || !size) break;
        const std::int64_t total = 10 + std::int64_t{*size} + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0);
        if (total > length - at) break;
        at += total;
    }
    return at;
}

// The size of the tag that ends at end, given the bytes just before end (up to 128): 0 when no
// tag of a known kind ends there or it would reach before start; kReadFailed on a read error.
// id3v2 tells whether the tag is an appended ID3v2 tag.
std::int64_t TrailingTagSize(ByteFile& file, ByteSpan tail, std::int64_t start, std::int64_t end,
                             bool& id3v2) {
    id3v2 = false;
    const std::int64_t room = end - start;
    const std::size_t n = tail.size();

    // ID3v1: the last 128 bytes, beginning "TAG".
    if (n == 128 && TextAt(tail, 0, "TAG")) return 128;

    // APEv2 (and v1) footer, the tag's last 32 bytes, numbers least significant byte first:
    //   0 "APETAGEX" | 8 version | 12 size: items + footer | 16 item count
    //   20 flags (bit 31: a 32-byte header stands in front of the items) | 24 reserved, 8 bytes
    if (n >= 32 && TextAt(tail, n - 32, "APETAGEX")) {
        const auto size = LittleEndian32(tail, n - 32 + 12);
        const auto flags = LittleEndian32(tail, n - 32 + 20);
        if (!size || !flags || *size < 32) return 0;
        const std::int64_t total = std::int64_t{*size} + ((*flags & 0x80000000u) ? 32 : 0);
        return total <= room ? total : 0;
    }

    // Lyrics3 v2: "LYRICSBEGIN", its fields, the size of all that as 6 decimal digits, "LYRICS200".
    if (n >= 15 && TextAt(tail, n - 9, "LYRICS200")) {
        std::int64_t size = 0;
        for (std::size_t i = n - 15; i < n - 9; ++i) {
            if (tail[i] < '0' || tail[i] > '9') return 0;
            size = size * 10 + (tail[i] - '0');
        }
        const std::int64_t total = size + 15;
        if (size < 11 || total > room) return 0;
        std::array<std::uint8_t, 11> begin{};
        if (!ReadExactly(file, end - total, begin)) return kReadFailed;
        return TextAt(begin, 0, "LYRICSBEGIN") ? total : 0;
    }

    // An ID3v2 tag appended at the end carries a footer, the header's copy with "3DI":
    //   0 "3DI" | 3 major version | 4 revision | 5 flags | 6 size, 4 bytes of 7 bits
    // and spans header (10) + size + footer (10).
    if (n >= 10 && TextAt(tail, n - 10, "3DI") && tail[n - 7] != 0xFF && tail[n - 6] != 0xFF) {
        const auto size = Syncsafe(tail, n - 4);
        if (!size) return 0;
        const std::int64_t total = std::int64_t{*size} + 20;
        if (total > room) return 0;
        std::array<std::uint8_t, 3> header{};
        if (!ReadExactly(file, end - total, header)) return kReadFailed;
        id3v2 = TextAt(header, 0, "ID3");
        return id3v2 ? total : 0;
    }
    return 0;
}

// Where the trailing tags begin: tags are taken from the end inward, in any order, until the
// bytes before them are no tag. The outermost appended ID3v2 tag among them goes to appended.
std::int64_t TrailingTagsStart(ByteFile& file, std::int64_t start, std::int64_t end,
                               std::optional<TagSpan>* appended = nullptr) {
    for (int i = 0; i < kMaxTags && end > start; ++i) {
        std::array<std::uint8_t, 128> buffer{};
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(128, end - start));
        const std::span<std::uint8_t> tail(buffer.data(), n);
        if (!ReadExactly(file, end - static_cast<std::int64_t>(n), tail)) return kReadFailed;
        bool id3v2 = false;
        const std::int64_t size = TrailingTagSize(file, tail, start, end, id3v2);
        if (size == kReadFailed) return kReadFailed;
        if (size == 0) break;
        if (id3v2 && appended != nullptr && !*appended) *appended = TagSpan{end - size, end};
        end -= size;
    }
    return end;
}

// --- Frames ----------------------------------------------------------------------------------

// The frame header at `at`, with its length in Size; none when the 4 bytes there are no header.
std::optional<FrameInfo> HeaderAt(ByteSpan bytes, std::size_t at) {
    if (!Has(bytes, at, 4)) return std::nullopt;
    const std::span<const std::uint8_t, 4> header(bytes.data() + at, 4);
    if (!IsFrameHeader(header)) return std::nullopt;
    FrameInfo frame;
    DecodeFrameHeader(header, frame);
    frame.Found = true;
    frame.Size = FrameLength(frame);
    // Every accepted header gives 24 bytes and more; the check keeps every walk moving forward.
    if (frame.Size < 4) return std::nullopt;
    return frame;
}

// The header of a free-format frame at `at`: bit-rate index 0, every other field as in a header
// with a table rate. Its Size is not known from the header alone (0).
std::optional<FrameInfo> FreeHeaderAt(ByteSpan bytes, std::size_t at) {
    if (!Has(bytes, at, 4) || (bytes[at + 2] >> 4) != 0) return std::nullopt;
    const std::array<std::uint8_t, 4> header = {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    // Checked as the same header with index 1: the other fields are tested exactly as for any frame.
    std::array<std::uint8_t, 4> asTableRate = header;
    asTableRate[2] |= 0x10;
    if (!IsFrameHeader(asTableRate)) return std::nullopt;
    FrameInfo frame;
    DecodeFrameHeader(header, frame);
    frame.Found = true;
    return frame;
}

// Frames of one stream share version, layer and sample rate; bit rate, padding and mode vary.
bool SameStream(const FrameInfo& a, const FrameInfo& b) {
    return a.VersionID == b.VersionID && a.LayerID == b.LayerID && a.SampleRateID == b.SampleRateID;
}

// The stream a walk follows: its first frame, and how its frames are found.
struct Stream {
    FrameInfo like;                // version, layer and sample rate of every frame
    std::uint16_t freeLength = 0;  // free format: the length of an unpadded frame; 0: the tables give it
    bool apart = false;            // junk stands between frames: each is looked for within kResyncWindow
};

// Across junk a header is easily met by chance, so there a frame must also agree in what every
// encoder keeps for a whole stream: the CRC, copyright, original and emphasis fields, and mono or not.
bool SameStreamApart(const FrameInfo& a, const FrameInfo& b) {
    return SameStream(a, b) && a.CRCPresent == b.CRCPresent && a.Copyrighted == b.Copyrighted &&
           a.Original == b.Original && a.EmphasisID == b.EmphasisID && (a.ModeID == 3) == (b.ModeID == 3);
}

// A frame of the stream at `at`, with its length in Size.
std::optional<FrameInfo> StreamFrameAt(ByteSpan bytes, std::size_t at, const Stream& stream) {
    if (stream.freeLength == 0) {
        auto frame = HeaderAt(bytes, at);
        if (!frame ||
            !(stream.apart ? SameStreamApart(*frame, stream.like) : SameStream(*frame, stream.like)))
            return std::nullopt;
        return frame;
    }
    auto frame = FreeHeaderAt(bytes, at);
    if (!frame || !SameStream(*frame, stream.like)) return std::nullopt;
    frame->Size = static_cast<std::uint16_t>(stream.freeLength + PaddingSize(*frame));
    return frame;
}

// The next position in [from, limit) that holds the byte FF, where every header starts; none.
std::optional<std::size_t> NextSync(ByteSpan bytes, std::size_t from, std::size_t limit) {
    limit = std::min(limit, bytes.size());
    if (from >= limit) return std::nullopt;
    const void* sync = std::memchr(bytes.data() + from, 0xFF, limit - from);
    if (!sync) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - bytes.data());
}

// Where the next frame of the stream starts behind a frame that ends at `end`: right there, or
// for a stream whose frames stand apart, the first frame within kResyncWindow.
std::optional<std::size_t> NextFrame(ByteSpan bytes, std::size_t end, const Stream& stream) {
    if (StreamFrameAt(bytes, end, stream)) return end;
    if (!stream.apart) return std::nullopt;
    const std::size_t limit = end + kResyncWindow + 1;
    for (auto p = NextSync(bytes, end + 1, limit); p; p = NextSync(bytes, *p + 1, limit))
        if (StreamFrameAt(bytes, *p, stream)) return p;
    return std::nullopt;
}

// A frame of the stream at `at` starts a run: kRunFrames frames follow it, each where NextFrame
// finds it, or the audio ends behind the second or a later one (endsAudio: the bytes end where
// the audio does; a stream whose frames stand apart may end in junk shorter than the window).
bool StartsRun(ByteSpan bytes, std::size_t at, const Stream& stream, bool endsAudio) {
    std::size_t p = at;
    for (int i = 0; i < kRunFrames; ++i) {
        const auto frame = StreamFrameAt(bytes, p, stream);
        if (!frame) return false;
        const std::size_t end = p + frame->Size;
        const auto next = NextFrame(bytes, end, stream);
        if (!next) {
            const std::size_t tail = stream.apart ? kResyncWindow : 0;
            return i > 0 && endsAudio && end <= bytes.size() && bytes.size() - end <= tail;
        }
        p = *next;
    }
    return StreamFrameAt(bytes, p, stream).has_value();
}

// The first confirmed frame that starts in [from, limit). Without a stream: a header whose next
// frame's header of the same stream follows right behind it, or which ends exactly at the end of
// the audio (endsAudio: the block's end is the audio's end). With a stream, only its frames count,
// and a frame of a stream whose frames stand apart is confirmed by the run it starts.
std::optional<std::size_t> FindConfirmedFrame(ByteSpan block, std::size_t from, std::size_t limit,
                                              bool endsAudio, const Stream* stream,
                                              bool* undecided = nullptr) {
    limit = std::min(limit, block.size());
    // A position the block cannot decide (its header or the next one runs past the block's end,
    // and the audio goes on) ends the search when the caller asks: it reads more and searches
    // again, so a frame is never passed over for want of bytes.
    const auto cannotDecide = [&](std::size_t end) { return undecided && !endsAudio && end > block.size(); };
    for (auto sync = NextSync(block, from, limit); sync; sync = NextSync(block, *sync + 1, limit)) {
        const std::size_t p = *sync;
        if (cannotDecide(p + 4)) {
            *undecided = true;
            return std::nullopt;
        }
        const auto frame = stream ? StreamFrameAt(block, p, *stream) : HeaderAt(block, p);
        if (!frame) continue;
        if (stream && stream->apart) {
            if (StartsRun(block, p, *stream, endsAudio)) return p;
            continue;
        }
        const std::size_t q = p + frame->Size;
        if (cannotDecide(q + 4)) {
            *undecided = true;
            return std::nullopt;
        }
        const bool next = stream ? StreamFrameAt(block, q, *stream).has_value() : [&] {
            const auto header = HeaderAt(block, q);
            return header && SameStream(*header, *frame);
        }();
        if (next || (endsAudio && q == block.size())) return p;
    }
    return std::nullopt;
}

// Where no frame is confirmed right behind another: the first frame of a stream whose frames
// stand apart, with junk between them (a table-rate header that starts a run across junk).
std::optional<Stream> FindStreamApart(ByteSpan block, std::size_t limit, bool endsAudio, std::size_t& at) {
    for (auto p = NextSync(block, 0, limit); p; p = NextSync(block, *p + 1, limit)) {
        const auto frame = HeaderAt(block, *p);
        if (!frame) continue;
        const Stream stream{*frame, 0, true};
        if (StartsRun(block, *p, stream, endsAudio)) {
            at = *p;
            return stream;
        }
    }
    return std::nullopt;
}

// The first frame of a free-format stream: a header with bit-rate index 0 followed, kMinFreeLength
// to kMaxFreeLength bytes on, by another of its stream; the distance less the first frame's padding
// is the length of every unpadded frame, and it must hold for a run of frames.
std::optional<Stream> FindFreeFormat(ByteSpan block, std::size_t limit, bool endsAudio, std::size_t& at) {
    for (auto p = NextSync(block, 0, limit); p; p = NextSync(block, *p + 1, limit)) {
        const auto first = FreeHeaderAt(block, *p);
        if (!first) continue;
        const std::size_t padding = PaddingSize(*first);
        const std::size_t nearest = *p + kMinFreeLength + padding;
        const std::size_t farthest = *p + kMaxFreeLength + padding + 1;
        for (auto q = NextSync(block, nearest, farthest); q; q = NextSync(block, *q + 1, farthest)) {
            const auto second = FreeHeaderAt(block, *q);
            if (!second || !SameStream(*second, *first)) continue;
            const Stream stream{*first, static_cast<std::uint16_t>(*q - *p - padding), false};
            if (StartsRun(block, *p, stream, endsAudio)) {
                at = *p;
                return stream;
            }
        }
    }
    return std::nullopt;
}

struct Walk {
    int frames = 0;     // frames that agree, one after the other
    bool agree = true;  // false: the walk met a header that disagrees, or no header
};

// Walks consecutive frames from `at` while they agree with `like` in stream and bit rate and
// their headers lie in the block.
Walk WalkAgreeing(ByteSpan block, std::size_t at, const FrameInfo& like) {
    Walk walk;
    while (Has(block, at, 4)) {
        const auto frame = HeaderAt(block, at);
        if (!frame || !SameStream(*frame, like) || frame->BitRateID != like.BitRateID) {
            walk.agree = false;
            break;
        }
        ++walk.frames;
        at += frame->Size;
    }
    return walk;
}

// --- Xing, Info, VBRI and LAME headers ---------------------------------------------------------

struct StreamHeader {
    bool present = false;   // a Xing, Info or VBRI header fills the first frame: it holds no sound
    bool variable = false;  // "Xing" or "VBRI"; "Info" marks a constant bit rate
    const char* method = "";
    std::optional<std::uint32_t> frames;  // the audio frames behind the header frame
    std::int64_t trim = 0;                // encoder delay + padding (samples) from a LAME tag
};

// Encoder delay and padding from the LAME tag right behind a Xing or Info header:
//   0 encoder, 9 bytes ("LAME3.100"; other encoders put their own 4-character id first)
//   9 tag revision, VBR method | 10 lowpass | 11 peak, 4 | 15 radio gain, 2 | 17 audiophile gain, 2
//   19 encoding flags | 20 bit rate
//   21 DDDD DDDD | 22 DDDD PPPP | 23 PPPP PPPP   D encoder delay, P padding, in samples
std::int64_t LameTrim(ByteSpan frame, std::size_t at) {
    if (!Has(frame, at, 24)) return 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (!IsAlphanumeric(frame[at + i])) return 0;
    const std::uint32_t bits = *BigEndian(frame, at + 21, 3);
    const std::uint32_t delay = bits >> 12, padding = bits & 0xFFF;
    return std::int64_t{delay} + padding;
}

// Xing or Info header, numbers most significant byte first:
//   0 "Xing" or "Info" | 4 flags: bit 0 frames, bit 1 bytes, bit 2 TOC, bit 3 quality
//   8 the fields the flags announce, in that order: frames 4, bytes 4, TOC 100, quality 4
StreamHeader ReadXing(ByteSpan frame, std::size_t at) {
    StreamHeader header;
    header.present = true;
    header.variable = TextAt(frame, at, "Xing");
    header.method = "xing";
    const auto flags = BigEndian(frame, at + 4, 4);
    if (!flags) return header;
    std::size_t field = at + 8;
    if (*flags & 1) {
        header.frames = BigEndian(frame, field, 4);
        field += 4;
    }
    if (*flags & 2) field += 4;
    if (*flags & 4) field += 100;
    if (*flags & 8) field += 4;
    header.trim = LameTrim(frame, field);
    return header;
}

// VBRI header, 32 bytes after the frame header whatever the mode, numbers most significant
// byte first:
//   0 "VBRI" | 4 version, 2 | 6 delay, 2 | 8 quality, 2 | 10 bytes, 4 | 14 frames, 4 | 18 TOC ...
StreamHeader ReadVbri(ByteSpan frame, std::size_t at) {
    StreamHeader header;
    header.present = true;
    header.variable = true;
    header.method = "vbri";
    header.frames = BigEndian(frame, at + 14, 4);
    return header;
}

// The header in the first frame (its bytes: `frame`). Only Layer III frames carry one. The Xing
// header starts behind the side information (VBRHeaderOffset), and behind the 2-byte CRC when
// the frame has one; a few writers leave the CRC out of the count, so both places are tried.
StreamHeader ReadStreamHeader(ByteSpan frame, const FrameInfo& first) {
    if (first.LayerID != kLayer3) return {};
    const std::size_t side = VBRHeaderOffset(first);
    for (const std::size_t at : {side + (first.CRCPresent ? 2 : 0), side}) {
        if (TextAt(frame, at, "Xing") || TextAt(frame, at, "Info")) return ReadXing(frame, at);
    }
    if (TextAt(frame, 36, "VBRI")) return ReadVbri(frame, 36);
    return {};
}

// A frame count the audio's bytes cannot hold is not believed: each frame of the stream is at
// least as long as its lowest bit rate makes it (index 1, unpadded) and at most as long as its
// highest (index 14, padded); a free-format stream's frames are its one length, padded or not.
bool PlausibleFrameCount(std::uint32_t frames, std::int64_t bytes, const Stream& stream) {
    FrameInfo shortest = stream.like, longest = stream.like;
    shortest.BitRateID = 1;
    shortest.Padded = false;
    longest.BitRateID = 14;
    longest.Padded = true;
    std::int64_t low = FrameLength(shortest), high = FrameLength(longest);
    if (stream.freeLength > 0) {
        low = stream.freeLength;
        high = stream.freeLength + PaddingSize(longest);
    }
    const std::int64_t count = frames;
    return count > 0 && count * low <= bytes && count * high >= bytes;
}

// --- Constant bit rate and the walk over every frame -----------------------------------------

// The middle of a stream whose first frames agree: the frames found there have the same bit rate.
// ok false on a read error.
bool MiddleAgrees(ByteFile& file, std::int64_t from, std::int64_t end, const Stream& stream, bool& ok) {
    const std::int64_t middle = from + (end - from) / 2;
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kProbeBlock, end - middle));
    const auto probe = ReadUpTo(file, middle, count, ok);
    if (!ok) return false;
    const bool endsAudio = middle + static_cast<std::int64_t>(probe.size()) == end;
    const auto at = FindConfirmedFrame(probe, 0, probe.size(), endsAudio, &stream);
    if (!at) return false;
    return WalkAgreeing(probe, *at, stream.like).agree;
}

struct Scan {
    bool ok = true;  // false: a read error
    std::int64_t samples = 0;
    std::int64_t frames = 0;
    std::int64_t frameBytes = 0;  // the bytes of the frames counted
    bool variable = false;        // frames with different bit rates
    std::int64_t end = -1;        // where the audio ended when a long stretch without frames followed
};

// Every frame of the stream in [from, end), read in large sequential blocks. Where the bytes
// are no frame of the stream, the walk goes on at the next confirmed frame, up to kLongStretch
// on; holes of a sparse file are passed over without reading them.
Scan ScanFrames(ByteFile& file, std::int64_t from, std::int64_t end, const Stream& stream,
                const std::atomic<bool>* cancel) {
    Scan scan;
    file.adviseSequential();
    std::vector<std::uint8_t> buffer(kScanBlock + kLookAhead);
    std::int64_t bufferStart = from;  // file position of buffer[0]
    std::size_t filled = 0;
    std::int64_t pos = from;
    std::optional<std::uint16_t> bitRate;
    // While the bytes are no frame of the stream: the end of the last frame (or the start). A
    // header only counts once confirmed then.
    std::int64_t lostAt = -1;

    while (end - pos >= 4) {
        if (lostAt >= 0 && pos - lostAt >= kLongStretch) {
            scan.end = lostAt;
            break;
        }
        // The buffer holds [pos, pos + kLookAhead) or everything up to the end: when it does
        // not, keep what it holds from pos on and read the next block behind it.
        const std::int64_t bufferEnd = bufferStart + static_cast<std::int64_t>(filled);
        if (bufferEnd < end && bufferEnd - pos < static_cast<std::int64_t>(kLookAhead)) {
            // A stop request ends a count of a huge file between its blocks.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return Scan{false};
            // A hole holds no frame: the search goes on where the file stores bytes again.
            if (lostAt >= 0) {
                if (const std::int64_t data = file.nextData(pos); data > pos) {
                    pos = std::min(data, end);
                    bufferStart = pos;
                    filled = 0;
                    continue;
                }
            }
            const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(bufferEnd - pos, 0));
            if (keep > 0) std::memmove(buffer.data(), buffer.data() + (pos - bufferStart), keep);
            bufferStart = pos;
            filled = keep;
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size() - keep), end - (pos + keep)));
            const std::int64_t n =
                file.seek(pos + static_cast<std::int64_t>(keep)) ? file.read(buffer.data() + keep, want) : -1;
            if (n < 0) return Scan{false};
            filled += static_cast<std::size_t>(n);
            // A file cut while it is read ends where its bytes end.
            if (static_cast<std::size_t>(n) < want) end = bufferStart + static_cast<std::int64_t>(filled);
        }
        const auto offset = static_cast<std::size_t>(pos - bufferStart);
        const ByteSpan view(buffer.data() + offset, filled - offset);  // [pos, end of buffer)
        const bool endsAudio = bufferStart + static_cast<std::int64_t>(filled) == end;

        if (lostAt < 0) {
            // In step: a frame of the stream right behind the last frame is the next frame.
            if (const auto frame = StreamFrameAt(view, 0, stream)) {
                if (end - pos < frame->Size) break;  // a last frame cut short holds no whole sound
                scan.samples += SamplesPerFrame(*frame);
                ++scan.frames;
                scan.frameBytes += frame->Size;
                if (!bitRate) bitRate = frame->BitRateID;
                if (frame->BitRateID != *bitRate) scan.variable = true;
                pos += frame->Size;
                continue;
            }
            // Frames that stand apart: the next one within the window, where a frame (or the
            // end of the audio) follows it in turn, as a player resyncs.
            if (stream.apart) {
                std::optional<std::size_t> next;
                constexpr std::size_t kWindowEnd = kResyncWindow + 1;
                for (auto p = NextSync(view, 1, kWindowEnd); p && !next;
                     p = NextSync(view, *p + 1, kWindowEnd)) {
                    const auto frame = StreamFrameAt(view, *p, stream);
                    if (!frame) continue;
                    const std::size_t after = *p + frame->Size;
                    const bool last =
                        endsAudio && after <= view.size() && view.size() - after <= kResyncWindow;
                    if (last || NextFrame(view, after, stream)) next = p;
                }
                if (next) {
                    pos += static_cast<std::int64_t>(*next);
                    continue;
                }
            }
            lostAt = pos;
        }
        // Lost: the next confirmed frame among the positions whose look-ahead is buffered, or
        // past all of them (and the search goes on in the next block).
        const std::size_t limit = endsAudio ? view.size() : view.size() - kLookAhead + 1;
        if (const auto next = FindConfirmedFrame(view, 0, limit, endsAudio, &stream)) {
            pos += static_cast<std::int64_t>(*next);
            lostAt = -1;
        } else {
            pos += static_cast<std::int64_t>(std::max<std::size_t>(limit, 1));
        }
    }
    if (lostAt >= 0 && end - lostAt >= kLongStretch) scan.end = lostAt;
    return scan;
}

AudioLength Measure(ByteFile& file, const std::atomic<bool>* cancel) {
    const std::int64_t length = file.length();
    if (length < 0) return {};
    AudioLength result;
    const std::int64_t start = LeadingTagsEnd(file, length);
    if (start == kReadFailed) return {};
    const std::int64_t end = TrailingTagsStart(file, start, length);
    if (end == kReadFailed) return {};
    result.AudioStart = start;
    result.AudioEnd = end;

    bool ok = true;
    // Most files have their first frame, and in it the Xing or VBRI header, right at the start
    // of the audio: a small read decides that. Behind a short tag it ends where the file's
    // first bytes end, which the tag readers have read already, so it costs no system call.
    // The whole search window is read only when the small read cannot decide where the first
    // frame is, or a file has no such header (the constant bit rate test looks at all the
    // window's frames).
    const auto readWindow = [&](std::size_t size) {
        return ReadUpTo(file, start,
                        static_cast<std::size_t>(std::min(static_cast<std::int64_t>(size), end - start)), ok);
    };
    constexpr std::int64_t kHead = 4096;  // within the first bytes the tag readers have read
    auto block = readWindow(start <= kHead / 2 ? static_cast<std::size_t>(kHead - start) : kQuickWindow);
    if (!ok) return {};
    bool blockEndsAudio = start + static_cast<std::int64_t>(block.size()) == end;
    bool undecided = false;
    std::optional<std::size_t> at =
        FindConfirmedFrame(block, 0, kSearchWindow, blockEndsAudio, nullptr, &undecided);
    // Positions past the small read are still to be searched.
    if (!at && !blockEndsAudio) undecided = true;
    const auto readWholeWindow = [&] {
        if (blockEndsAudio || block.size() >= kSearchWindow + kLookAhead) return true;
        block = readWindow(kSearchWindow + kLookAhead);
        blockEndsAudio = start + static_cast<std::int64_t>(block.size()) == end;
        return ok;
    };
    if (undecided) {
        if (!readWholeWindow()) return {};
        at = FindConfirmedFrame(block, 0, kSearchWindow, blockEndsAudio, nullptr);
    }

    Stream stream;
    std::size_t first = 0;
    if (at) {
        first = *at;
        stream.like = *HeaderAt(block, first);
        // Frames that do not follow each other from the start but do across junk are a stream
        // whose frames stand apart: its first frame is the first one that starts such a run.
        if (!StartsRun(block, first, stream, blockEndsAudio)) {
            if (!readWholeWindow()) return {};
            const Stream apart{stream.like, 0, true};
            if (!StartsRun(block, first, stream, blockEndsAudio) &&
                StartsRun(block, first, apart, blockEndsAudio))
                stream = *FindStreamApart(block, first + 1, blockEndsAudio, first);
        }
    } else {
        // No frame follows another right behind it: a free-format stream, or one whose frames
        // stand apart.
        if (!readWholeWindow()) return {};
        auto found = FindFreeFormat(block, kSearchWindow, blockEndsAudio, first);
        if (!found) found = FindStreamApart(block, kSearchWindow, blockEndsAudio, first);
        if (!found) return result;
        stream = *found;
    }

    const FrameInfo head = *StreamFrameAt(block, first, stream);
    result.SampleRate = TableSampleRate(head);
    result.ModeID = head.ModeID;
    result.FreeFormat = stream.freeLength > 0;
    result.FramesApart = stream.apart;
    const ByteSpan firstFrame =
        ByteSpan(block).subspan(first, std::min<std::size_t>(head.Size, block.size() - first));
    const StreamHeader header = ReadStreamHeader(firstFrame, head);
    // The header frame holds no sound: the audio frames begin behind it.
    const std::size_t audioAt = header.present ? first + head.Size : first;
    const std::int64_t audioFrom = start + static_cast<std::int64_t>(audioAt);
    // A Xing or VBRI header marks the stream variable also when its count is not believed.
    result.Variable = header.variable;

    // The length of the frames of sound before any gapless trim, and their bytes, for the
    // average bit rate.
    std::int64_t framesMs = 0;
    std::int64_t soundBytes = end - audioFrom;
    // The header's frame count, less the encoder's delay and padding.
    const auto fromHeader = [&] {
        std::int64_t samples = std::int64_t{*header.frames} * SamplesPerFrame(head);
        framesMs = RoundedQuotient(static_cast<long double>(samples) * 1000, TableSampleRate(head));
        if (header.trim < samples) samples -= header.trim;
        result.DurationMs = RoundedQuotient(static_cast<long double>(samples) * 1000, TableSampleRate(head));
        result.Method = header.method;
    };
    if (header.frames && audioFrom <= end && PlausibleFrameCount(*header.frames, end - audioFrom, stream)) {
        fromHeader();
    } else {
        if (!readWholeWindow()) return {};
        // Constant when at least kConstantFrames frames from the start of the block agree up to
        // its end, and the middle of the stream agrees too. A stream the block holds whole is
        // walked frame by frame instead: that costs nothing and counts exactly. So is a stream
        // of free format or with junk between its frames (its bytes are not all sound), and one
        // in a sparse file (a hole is no sound, wherever the middle falls).
        const auto audioFirst = StreamFrameAt(block, audioAt, stream);
        bool constant = false;
        if (audioFirst && !blockEndsAudio && stream.freeLength == 0 && !stream.apart &&
            file.nextHole(audioFrom) >= end) {
            const Walk walk = WalkAgreeing(block, audioAt, *audioFirst);
            constant = walk.agree && walk.frames >= kConstantFrames &&
                       MiddleAgrees(file, audioFrom, end, stream, ok);
            if (!ok) return {};
        }
        if (constant) {
            // bytes × 8 / kbit/s = milliseconds, counted from the first frame of sound: bytes
            // before it are no sound.
            result.DurationMs =
                RoundedQuotient(static_cast<long double>(end - audioFrom) * 8, TableBitRate(*audioFirst));
            result.Method = "cbr";
        } else {
            const Scan scan = ScanFrames(file, audioFrom, end, stream, cancel);
            if (!scan.ok) return {};
            result.DurationMs =
                RoundedQuotient(static_cast<long double>(scan.samples) * 1000, TableSampleRate(head));
            result.Variable = result.Variable || scan.variable;
            result.Method = "scan";
            // The audio is over where a long stretch without frames begins. A header whose count
            // the rest of the file made unbelievable (a sparse file's hole) is right after all when
            // the walk counted its frames: its encoder's delay and padding come off then.
            if (scan.end >= 0) {
                result.AudioEnd = scan.end;
                soundBytes = scan.end - audioFrom;
                if (header.frames && std::int64_t{*header.frames} == scan.frames) fromHeader();
            }
            // Between frames that stand apart lies junk, not sound.
            if (stream.apart) soundBytes = scan.frameBytes;
        }
    }
    // bits / milliseconds = kbit/s, over the frames of sound (not the header frame, not the
    // bytes before the first frame) and their whole length (not trimmed): a constant bit rate
    // file shows its own rate.
    if (framesMs == 0) framesMs = result.DurationMs;
    const std::int64_t rate =
        soundBytes > 0 ? RoundedQuotient(static_cast<long double>(soundBytes) * 8, framesMs) : 0;
    result.AverageBitRate = static_cast<std::uint32_t>(std::min<std::int64_t>(rate, 0xFFFFFFFF));
    return result;
}

}  // namespace

AudioLength MeasureAudio(ByteFile& file, const std::atomic<bool>* cancel) {
    try {
        return Measure(file, cancel);
    } catch (...) {
        // Only an allocation can throw here; the file then gets the empty result like any other
        // file that cannot be measured.
        return {};
    }
}

std::optional<TagSpan> FindAppendedId3v2(ByteFile& file) noexcept {
    const std::int64_t length = file.length();
    if (length < 0) return std::nullopt;
    const std::int64_t start = LeadingTagsEnd(file, length);
    if (start == kReadFailed) return std::nullopt;
    std::optional<TagSpan> appended;
    if (TrailingTagsStart(file, start, length, &appended) == kReadFailed) return std::nullopt;
    return appended;
}

}  // namespace ploq
