#include "audio/MPEGaudio.h"

#include <cmath>
#include <cstring>

#include "platform/ByteFile.h"

namespace ploq {

const std::array<std::string_view, 4> VersionNames = {"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
const std::array<std::string_view, 4> LayerNames = {"Layer ?", "Layer III", "Layer II", "Layer I"};
// Index 4 is the channel mode of a frame that was never found.
const std::array<std::string_view, 5> ModeNames = {"Stereo", "Joint Stereo", "Dual Channel", "Mono",
                                                   "Unknown"};
const std::array<std::string_view, 4> EmphasisNames = {"None", "50/15 ms", "Unknown", "CCIT J.17"};
const std::array<std::string_view, 7> EncoderNames = {"Unknown", "Xing", "FhG",  "LAME",
                                                      "Blade",   "GoGo", "Shine"};

namespace {

// The frame header, bit 7 the most significant bit of each byte:
//
//   byte 0: SSSS SSSS   S frame sync (all ones)
//   byte 1: SSSV VLLP   V version (0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1)
//                       L layer (0 reserved, 1 Layer III, 2 Layer II, 3 Layer I)
//                       P protection (0: a CRC follows the header)
//   byte 2: BBBB RRDp   B bit-rate index, R sampling-rate index (3 reserved), D padding, p private
//   byte 3: MMXX COEE   M channel mode, X mode extension, C copyright, O original, E emphasis

constexpr std::uint8_t kVersionReserved = 1, kVersion1 = 3;
constexpr std::uint8_t kLayerReserved = 0, kLayer1 = 3;
constexpr std::uint8_t kModeStereo = 0, kModeDual = 2, kModeMono = 3;

using BitRateRow = std::array<std::uint16_t, 16>;

// kbit/s by [version][layer][bit-rate index]. Index 0 (free format) and 15 (bad) are 0, and so is
// every entry of the reserved version and the reserved layer. MPEG 2.5 uses the MPEG 2 rows.
constexpr BitRateRow kNoRates{};
constexpr BitRateRow kV1L1 = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitRateRow kV1L2 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitRateRow kV1L3 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr BitRateRow kV2L1 = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitRateRow kV2L23 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

//                                               layer:  reserved   III     II      I
static constexpr std::array<std::array<BitRateRow, 4>, 4> BitRateTable = {{
    {kNoRates, kV2L23, kV2L23, kV2L1},         // MPEG 2.5
    {kNoRates, kNoRates, kNoRates, kNoRates},  // reserved
    {kNoRates, kV2L23, kV2L23, kV2L1},         // MPEG 2
    {kNoRates, kV1L3, kV1L2, kV1L1},           // MPEG 1
}};

// Hz by [version][sampling-rate index]; index 3 is reserved.
static constexpr std::array<std::array<std::uint16_t, 4>, 4> SampleRateTable = {{
    {11025, 12000, 8000, 0},   // MPEG 2.5
    {0, 0, 0, 0},              // reserved
    {22050, 24000, 16000, 0},  // MPEG 2
    {44100, 48000, 32000, 0},  // MPEG 1
}};

// Length factor of an unpadded frame (bytes = factor × bit rate × 1000 / sample rate) by
// [version][layer]: samples per frame / 8. Layer III frames of MPEG 2 and 2.5 hold 576
// samples (72); Layer II frames hold 1152 samples (144) and Layer I frames 384 (48) in every
// version, so that frames of those kinds are found one frame length on as well.
static constexpr std::array<std::array<std::uint8_t, 4>, 4> CoefficientTable = {{
    {0, 72, 144, 48},   // MPEG 2.5
    {0, 0, 0, 0},       // reserved
    {0, 72, 144, 48},   // MPEG 2
    {0, 144, 144, 48},  // MPEG 1
}};

bool SameBytes(std::span<const std::uint8_t> block, std::size_t at, std::string_view text) {
    if (at > block.size() || block.size() - at < text.size()) return false;
    return std::memcmp(block.data() + at, text.data(), text.size()) == 0;
}

// One byte of a header field; a byte behind the end of the block reads as 0.
std::uint8_t ByteAt(std::span<const std::uint8_t> block, std::size_t at) {
    return at < block.size() ? block[at] : 0;
}

// A 4-byte count, most significant byte first, assembled byte by byte as an unsigned number
// and kept in a signed 32-bit field: counts of 2^31 and more come out negative.
std::int32_t CountAt(std::span<const std::uint8_t> block, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | ByteAt(block, at + i);
    return static_cast<std::int32_t>(value);
}

std::string TextAt(std::span<const std::uint8_t> block, std::size_t at, std::size_t count) {
    std::string text(count, '\0');
    for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>(ByteAt(block, at + i));
    return text;
}

// Nearest whole number, a half going to the even neighbour, whatever the rounding mode.
std::int64_t RoundHalfEven(long double x) {
    const long double lower = std::floor(x);
    const long double fraction = x - lower;
    auto whole = static_cast<std::int64_t>(lower);
    if (fraction > 0.5L || (fraction == 0.5L && whole % 2 != 0)) ++whole;
    return whole;
}

std::string_view Head(std::string_view text) {
    return text.substr(0, 4);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The frame of an object that has found nothing: the reserved version and sampling-rate index
// make both table look-ups 0, and mode 4 names "Unknown".
FrameInfo ResetFrame() {
    FrameInfo frame;
    frame.VersionID = kVersionReserved;
    frame.SampleRateID = 3;
    frame.ModeID = 4;
    frame.ModeExtensionID = 4;
    frame.EmphasisID = 2;
    return frame;
}

}  // namespace

bool IsFrameHeader(std::span<const std::uint8_t, 4> bytes) {
    const std::uint8_t version = (bytes[1] >> 3) & 3;
    const std::uint8_t layer = (bytes[1] >> 1) & 3;
    const std::uint8_t bitRateIndex = bytes[2] >> 4;
    const std::uint8_t sampleRateIndex = (bytes[2] >> 2) & 3;
    const std::uint8_t emphasis = bytes[3] & 3;
    return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && version != kVersionReserved &&
           layer != kLayerReserved && bitRateIndex != 15 && bitRateIndex != 0 && sampleRateIndex != 3 &&
           emphasis != 2;
}

void DecodeFrameHeader(std::span<const std::uint8_t, 4> bytes, FrameInfo& Frame) {
    Frame.HeaderBytes = {bytes[0], bytes[1], bytes[2], bytes[3]};
    Frame.VersionID = (bytes[1] >> 3) & 3;
    Frame.LayerID = (bytes[1] >> 1) & 3;
    Frame.CRCPresent = (bytes[1] & 1) == 0;
    Frame.BitRateID = bytes[2] >> 4;
    Frame.SampleRateID = (bytes[2] >> 2) & 3;
    Frame.Padded = (bytes[2] & 2) != 0;
    Frame.PrivateBit = (bytes[2] & 1) != 0;
    Frame.ModeID = bytes[3] >> 6;
    Frame.ModeExtensionID = (bytes[3] >> 4) & 3;
    Frame.Copyrighted = (bytes[3] & 8) != 0;
    Frame.Original = (bytes[3] & 4) != 0;
    Frame.EmphasisID = bytes[3] & 3;
}

// The look-ups take any field values: an index outside its table gives 0.
std::uint16_t TableBitRate(const FrameInfo& Frame) {
    if (Frame.VersionID > 3 || Frame.LayerID > 3 || Frame.BitRateID > 15) return 0;
    return BitRateTable[Frame.VersionID][Frame.LayerID][Frame.BitRateID];
}

std::uint16_t TableSampleRate(const FrameInfo& Frame) {
    if (Frame.VersionID > 3 || Frame.SampleRateID > 3) return 0;
    return SampleRateTable[Frame.VersionID][Frame.SampleRateID];
}

std::uint8_t FrameCoefficient(const FrameInfo& Frame) {
    if (Frame.VersionID > 3 || Frame.LayerID > 3) return 0;
    return CoefficientTable[Frame.VersionID][Frame.LayerID];
}

std::uint8_t PaddingSize(const FrameInfo& Frame) {
    if (!Frame.Padded) return 0;
    return Frame.LayerID == kLayer1 ? 4 : 1;
}

std::uint16_t FrameLength(const FrameInfo& Frame) {
    const std::uint16_t sampleRate = TableSampleRate(Frame);
    const std::uint32_t product = std::uint32_t{FrameCoefficient(Frame)} * TableBitRate(Frame) * 1000u;
    // Only the reserved fields, which no accepted header carries, get here without a rate.
    if (sampleRate == 0 || product == 0) return 0;
    // The quotient is formed in extended precision and truncated before the padding is added.
    const long double quotient = static_cast<long double>(product) / static_cast<long double>(sampleRate);
    if (Frame.LayerID == kLayer1) {
        // Layer I frames are counted in 4-byte slots: whole slots, plus one slot when padded.
        const auto slots = static_cast<std::uint32_t>(quotient / 4);
        return static_cast<std::uint16_t>(slots * 4 + PaddingSize(Frame));
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(quotient) + PaddingSize(Frame));
}

FrameInfo FindFrame(std::span<const std::uint8_t> block) {
    const std::size_t L = block.size();
    if (L < kMaxFrameLength) return FrameInfo{};
    // Candidates begin at 0 .. L − 1729, so the longest frame's successor header can still fit.
    for (std::size_t P = 0; P <= L - kMaxFrameLength; ++P) {
        const std::span<const std::uint8_t, 4> header(block.data() + P, 4);
        if (!IsFrameHeader(header)) continue;
        FrameInfo result;
        DecodeFrameHeader(header, result);
        const std::uint16_t length = FrameLength(result);
        const std::size_t Q = P + length;
        // The successor only has to be a header by itself; it need not match this one.
        if (Q + 4 <= L && IsFrameHeader(std::span<const std::uint8_t, 4>(block.data() + Q, 4))) {
            result.Found = true;
            result.Position = static_cast<std::int32_t>(P);
            result.Size = length;
            // P + 9 < L: at least 1729 bytes begin at P.
            result.ZeroBytesAfterHeader = true;
            for (std::size_t i = P + 4; i < P + 10; ++i)
                if (block[i] != 0) result.ZeroBytesAfterHeader = false;
            return result;
        }
    }
    return FrameInfo{};
}

std::uint8_t VBRHeaderOffset(const FrameInfo& Frame) {
    const bool mono = Frame.ModeID == kModeMono;
    if (Frame.VersionID == kVersion1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

// Xing header, offsets from its first byte:
//   0 "Xing" | 4 flags (not read) | 8 frames, MSB first | 12 bytes, MSB first | 16 TOC (not read)
//   116 quality (only byte 119 read) | 120 vendor text, 8 bytes
VBRData ReadXingHeader(std::span<const std::uint8_t> block, std::size_t X) {
    VBRData vbr;
    vbr.Found = true;
    vbr.ID = {'X', 'i', 'n', 'g'};
    vbr.Frames = CountAt(block, X + 8);
    vbr.Bytes = CountAt(block, X + 12);
    vbr.Quality = ByteAt(block, X + 119);
    vbr.Vendor = TextAt(block, X + 120, 8);
    return vbr;
}

// VBRI header, offsets from its first byte:
//   0 "VBRI" | 4 version and delay (not read) | 8 quality (only byte 9 read)
//   10 bytes, MSB first | 14 frames, MSB first
VBRData ReadVBRIHeader(std::span<const std::uint8_t> block, std::size_t X) {
    VBRData vbr;
    vbr.Found = true;
    vbr.ID = {'V', 'B', 'R', 'I'};
    vbr.Quality = ByteAt(block, X + 9);
    vbr.Bytes = CountAt(block, X + 10);
    vbr.Frames = CountAt(block, X + 14);
    return vbr;
}

VBRData ReadVBRHeader(std::span<const std::uint8_t> block, const FrameInfo& Frame) {
    if (Frame.Position < 0) return VBRData{};
    // Both headers are looked for at the one offset the frame's version and mode give.
    const std::size_t X = static_cast<std::size_t>(Frame.Position) + VBRHeaderOffset(Frame);
    if (SameBytes(block, X, "Xing")) return ReadXingHeader(block, X);
    if (SameBytes(block, X, "VBRI")) return ReadVBRIHeader(block, X);
    return VBRData{};
}

namespace {

// Where the last text of block starting at or after first and at or before last begins; npos
// when none does. last leaves room for the text.
std::size_t LastTextIn(std::span<const std::uint8_t> block, std::size_t first, std::size_t last,
                       std::string_view text) {
    const std::uint8_t* base = block.data();
    std::size_t end = last + 1;  // candidates before end
    while (end > first) {
        const void* hit = ::memrchr(base + first, text.front(), end - first);
        if (hit == nullptr) break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        if (std::memcmp(base + at, text.data(), text.size()) == 0) return at;
        end = at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string FindEncoderMark(std::span<const std::uint8_t> block, std::uint16_t Size) {
    // Windows of 8 bytes from the end of the block backwards, 2 × Size + 1 of them: the mark
    // nearest to the end wins ("LAME" and "GOGO" cannot start at the same place).
    if (block.size() < 8) return {};
    const std::size_t last = block.size() - 8;
    const std::size_t reach = 2 * std::size_t{Size};
    const std::size_t first = last > reach ? last - reach : 0;
    const std::size_t lame = LastTextIn(block, first, last, "LAME");
    const std::size_t gogo = LastTextIn(block, first, last, "GOGO");
    if (lame != std::string_view::npos && (gogo == std::string_view::npos || lame > gogo))
        return TextAt(block, lame, 8);
    if (gogo != std::string_view::npos) return "GOGO";
    return {};
}

std::uint8_t VBREncoderID(const VBRData& VBR) {
    const std::string_view head = Head(VBR.Vendor);
    const std::string_view id(VBR.ID.data(), VBR.ID.size());
    // Each step whose condition holds replaces what the steps before chose.
    std::uint8_t encoder = 0;
    if (head == "LAME") encoder = 3;
    if (head == "GOGO") encoder = 5;
    if (head == "MPGE") encoder = 5;
    if (id == "Xing" && head != "LAME" && head != "GOGO" && head != "MPGE") encoder = 1;
    if (id == "VBRI") encoder = 2;
    return encoder;
}

std::uint8_t CBREncoderID(const FrameInfo& Frame, std::string_view EncoderMark) {
    const std::string_view head = Head(EncoderMark);
    // Each step whose condition holds replaces what the steps before chose.
    std::uint8_t encoder = 2;
    if (Frame.Original && Frame.CRCPresent) encoder = 3;
    if (TableBitRate(Frame) <= 160 && Frame.ModeID == kModeStereo) encoder = 4;
    if (Frame.Copyrighted && Frame.Original && !Frame.CRCPresent) encoder = 1;
    if (Frame.ZeroBytesAfterHeader && Frame.Original) encoder = 1;
    if (Frame.ModeID == kModeDual && Frame.CRCPresent) encoder = 6;
    if (head == "LAME") encoder = 3;
    if (head == "GOGO") encoder = 5;
    return encoder;
}

std::uint8_t EncoderID(const FrameInfo& Frame, const VBRData& VBR, std::string_view EncoderMark) {
    if (!Frame.Found) return 0;
    if (VBR.Found) return VBREncoderID(VBR);
    return CBREncoderID(Frame, EncoderMark);
}

std::string Encoder(const FrameInfo& Frame, const VBRData& VBR, std::string_view EncoderMark) {
    const std::uint8_t id = EncoderID(Frame, VBR, EncoderMark);
    std::string result(EncoderNames[id]);
    // The version follows "LAME" in the vendor text or the mark: "LAME3.90" gives "LAME 3.90".
    std::string_view T;
    if (!VBR.Vendor.empty()) T = VBR.Vendor;
    if (!EncoderMark.empty()) T = EncoderMark;
    if (id == 3 && T.size() >= 8 && IsDigit(T[4]) && T[5] == '.' && IsDigit(T[6]) && IsDigit(T[7])) {
        result += ' ';
        result += T.substr(4, 4);
    }
    return result;
}

TMPEGaudio::TMPEGaudio() {
    ResetData();
}

void TMPEGaudio::ResetData() {
    FFileLength = 0;
    FEncoderMark.clear();
    FVBR = VBRData{};
    FFrame = ResetFrame();
    FID3v1.ResetData();
    FID3v2.ResetData();
}

namespace {

// Reads up to a block at an absolute position into the start of block; the bytes behind a
// short read keep what they held. Returns the count read, or -1 when a file operation failed.
std::int64_t ReadBlock(ByteFile& file, std::int64_t position,
                       std::array<std::uint8_t, kDataBlockSize>& block) {
    if (!file.seek(position)) return -1;
    return file.read(block.data(), block.size());
}

}  // namespace

bool TMPEGaudio::ReadFromFile(const std::string& FileName) {
    ByteFile file;  // one open for the two tag readers and the audio; closed on every path
    if (!file.open(FileName)) {
        ResetData();
        return false;
    }
    return ReadFromFile(file);
}

bool TMPEGaudio::ReadFromFile(ByteFile& file) {
    // Steps after a failed file operation are skipped; what they set before it stays.
    const auto analyse = [&]() -> bool {
        const std::int64_t length = file.length();
        if (length < 0) return false;
        FFileLength = length;

        // One block, zero-filled once, for all the reads of this file.
        std::array<std::uint8_t, kDataBlockSize> block{};
        const std::int64_t start = FID3v2.TagSize();
        const std::int64_t count = ReadBlock(file, start, block);
        if (count < 0) return false;
        FFrame = FindFrame(block);
        if (FFrame.Found) FVBR = ReadVBRHeader(block, FFrame);

        // A full first block without a frame: one more try in the middle of the file (the half of
        // the length after the tag, counted from the file's start).
        if (!FFrame.Found && count == static_cast<std::int64_t>(kDataBlockSize)) {
            if (ReadBlock(file, (length - start) / 2, block) < 0) return false;
            FFrame = FindFrame(block);
            if (FFrame.Found) FVBR = ReadVBRHeader(block, FFrame);
        }

        // Without a VBR header the encoder may have left its mark near the end of the audio data:
        // the block ends right before the ID3v1 tag, or at the end of the file. A file too short
        // for that block puts its position before the start, which is a failure.
        if (FFrame.Found && !FVBR.Found) {
            const std::int64_t tag = FID3v1.Exists() ? 128 : 0;
            if (ReadBlock(file, length - static_cast<std::int64_t>(kDataBlockSize) - tag, block) < 0)
                return false;
            FEncoderMark = FindEncoderMark(block, FFrame.Size);
        }
        return true;
    };

    bool result = false;
    ResetData();
    try {
        // The ID3v2 reader only runs when the ID3v1 reader could read the file's end.
        if (file.isOpen() && FID3v1.ReadFromFile(file) && FID3v2.ReadFromFile(file)) result = analyse();
    } catch (...) {
        // Nothing leaves a reader; what was found before stays, the result says it failed.
        result = false;
    }
    // A file without a confirmed frame yields no facts at all, its tags included.
    if (!FFrame.Found) ResetData();
    return result;
}

std::uint16_t TMPEGaudio::BitRate() const {
    if (FVBR.Found && FVBR.Frames > 0) {
        const std::uint8_t coefficient = FrameCoefficient(FFrame);
        if (coefficient == 0) return 0;
        // The average frame length less its padding, turned back into a rate, all in extended
        // precision, rounded to the nearest whole number with halves to even; the result keeps
        // the low 16 bits of that number.
        const long double average =
            static_cast<long double>(FVBR.Bytes) / static_cast<long double>(FVBR.Frames);
        const long double rate =
            (average - PaddingSize(FFrame)) * TableSampleRate(FFrame) / coefficient / 1000;
        const std::int64_t whole = RoundHalfEven(rate);
        return static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xFFFFu);
    }
    return TableBitRate(FFrame);
}

std::uint16_t TMPEGaudio::SampleRate() const {
    return TableSampleRate(FFrame);
}

std::string TMPEGaudio::ChannelMode() const {
    return std::string(FFrame.ModeID < ModeNames.size() ? ModeNames[FFrame.ModeID] : ModeNames[4]);
}

std::string TMPEGaudio::Encoder() const {
    return ploq::Encoder(FFrame, FVBR, FEncoderMark);
}

}  // namespace ploq
