// Frame headers: which 4 bytes are accepted, how they decode, how long a frame is, and the
// search for the first confirmed frame of a block.

#include <gtest/gtest.h>

#include "audio/MPEGaudio.h"
#include "fixtures/FrameBuilder.h"

namespace {

using namespace ploq;
using namespace ploq::test;

using HeaderBytes = std::array<std::uint8_t, 4>;

// Only the header fields come from h; Found, Position, Size and ZeroBytesAfterHeader keep their
// FrameInfo defaults, since DecodeFrameHeader leaves them alone.
ploq::FrameInfo decoded(const Header& h) {
    FrameInfo info;
    const HeaderBytes bytes = headerBytes(h);
    DecodeFrameHeader(bytes, info);
    return info;
}

// --- IsFrameHeader -------------------------------------------------------------------------

struct HeaderCase {
    // The name becomes part of the test's name through the lambda at the end of the table, so
    // GoogleTest requires it to be unique within the suite and made of letters, digits and
    // underscores.
    const char* name;
    HeaderBytes bytes;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase. With it a failing row is reported by name instead of as a dump of its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class IsFrameHeaderTest : public testing::TestWithParam<HeaderCase> {};

// The verdict rests on the four bytes alone; whether another frame follows is a matter for
// FindFrame.
TEST_P(IsFrameHeaderTest, AcceptsOnlyUsableHeaders) {
    EXPECT_EQ(IsFrameHeader(GetParam().bytes), GetParam().accepted);
}

// Each rejected row differs from the accepted FF FB 90 00 in one field, so a failure points at one
// check. For example 0x9C is 1001 11 0 0: the bit-rate index stays 9 while the sampling-rate index
// becomes the reserved 3.
INSTANTIATE_TEST_SUITE_P(
    Table, IsFrameHeaderTest,
    testing::Values(HeaderCase{"Mpeg1Layer3", {0xFF, 0xFB, 0x90, 0x00}, true},
                    HeaderCase{"WithCrc", {0xFF, 0xFA, 0x90, 0x00}, true},
                    HeaderCase{"Mpeg25Layer1AllOtherBitsSet", {0xFF, 0xE6, 0xEB, 0xFF}, true},
                    HeaderCase{"FirstByteNotSync", {0xFE, 0xFB, 0x90, 0x00}, false},
                    HeaderCase{"SecondByteSyncBitMissing", {0xFF, 0xDB, 0x90, 0x00}, false},
                    HeaderCase{"ReservedVersion", {0xFF, 0xEB, 0x90, 0x00}, false},
                    HeaderCase{"ReservedLayer", {0xFF, 0xF9, 0x90, 0x00}, false},
                    HeaderCase{"FreeFormatBitRate", {0xFF, 0xFB, 0x00, 0x00}, false},
                    HeaderCase{"BadBitRate", {0xFF, 0xFB, 0xF0, 0x00}, false},
                    HeaderCase{"ReservedSampleRate", {0xFF, 0xFB, 0x9C, 0x00}, false},
                    HeaderCase{"ReservedEmphasis", {0xFF, 0xFB, 0x90, 0x02}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// --- DecodeFrameHeader ---------------------------------------------------------------------

TEST(DecodeFrameHeader, TakesEveryFieldAndLeavesTheSearchFields) {
    FrameInfo info;
    // The four search fields start with non-default values, so a decoder that reset them would be
    // caught below.
    info.Found = true;
    info.Position = 77;
    info.Size = 99;
    info.ZeroBytesAfterHeader = true;
    const HeaderBytes bytes = {
        0xFF,  // sync
        0xF4,  // 111 10 10 0: sync, MPEG 2, Layer II, CRC present
        0x57,  // 0101 01 1 1: bit-rate index 5, sampling-rate index 1, padded, private
        0xBD,  // 10 11 1 1 01: dual channel, mode extension 3, copyright, original, emphasis 1
    };
    DecodeFrameHeader(bytes, info);
    EXPECT_EQ(info.HeaderBytes, bytes);
    EXPECT_EQ(info.VersionID, 2);
    EXPECT_EQ(info.LayerID, 2);
    EXPECT_TRUE(info.CRCPresent);
    EXPECT_EQ(info.BitRateID, 5);
    EXPECT_EQ(info.SampleRateID, 1);
    EXPECT_TRUE(info.Padded);
    EXPECT_TRUE(info.PrivateBit);
    EXPECT_EQ(info.ModeID, 2);
    EXPECT_EQ(info.ModeExtensionID, 3);
    EXPECT_TRUE(info.Copyrighted);
    EXPECT_TRUE(info.Original);
    EXPECT_EQ(info.EmphasisID, 1);
    // Left as they were.
    EXPECT_TRUE(info.Found);
    EXPECT_EQ(info.Position, 77);
    EXPECT_EQ(info.Size, 99);
    EXPECT_TRUE(info.ZeroBytesAfterHeader);

    // Decodes into the same info, whose flags are all true by now, to show that clear bits reset
    // them and are not merely skipped. The CRC bit works the other way round: 0xFB has its lowest
    // bit set, which means no CRC.
    const HeaderBytes clear = {0xFF, 0xFB, 0x90, 0x00};
    DecodeFrameHeader(clear, info);
    EXPECT_FALSE(info.CRCPresent);
    EXPECT_FALSE(info.Padded || info.PrivateBit || info.Copyrighted || info.Original);
}

// --- Rates and frame length ----------------------------------------------------------------

struct LengthCase {
    const char* name;
    Header header;
    // Bit rate in kbit/s, sampling rate in Hz, length in bytes including the header and any
    // padding.
    std::uint16_t bitRate, sampleRate, length;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameLengthTest : public testing::TestWithParam<LengthCase> {};

// The length is worked out from the two rates, so checking these first tells a wrong table entry
// from a wrong formula. For Layer III the factor is 144 in MPEG 1 but 72 in MPEG 2 and 2.5: 72 ×
// 64000 / 22050 = 208.98 gives 208 bytes.
TEST_P(FrameLengthTest, FromTheTables) {
    const FrameInfo info = decoded(GetParam().header);
    EXPECT_EQ(TableBitRate(info), GetParam().bitRate);
    EXPECT_EQ(TableSampleRate(info), GetParam().sampleRate);
    EXPECT_EQ(FrameLength(info), GetParam().length);
}

// Takes the raw codes of the header, not rates: make(3, 1, 9, 0) is 128 kbit/s at 44100 Hz. Mode,
// emphasis and the other flags keep the defaults of Header.
Header make(std::uint8_t version, std::uint8_t layer, std::uint8_t bitRateIndex, std::uint8_t sampleRateIndex,
            bool padded = false, bool crc = false) {
    Header h;
    h.version = version;
    h.layer = layer;
    h.bitRateIndex = bitRateIndex;
    h.sampleRateIndex = sampleRateIndex;
    h.padded = padded;
    h.crc = crc;
    return h;
}

// version 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5; layer 1 III, 2 II, 3 I
INSTANTIATE_TEST_SUITE_P(
    Table, FrameLengthTest,
    testing::Values(
        // 144 × 128000 / 44100 = 417.96 truncated
        LengthCase{"Mpeg1Layer3At128And44100", make(3, 1, 9, 0), 128, 44100, 417},
        LengthCase{"Padded", make(3, 1, 9, 0, true), 128, 44100, 418},
        LengthCase{"CrcDoesNotChangeLength", make(3, 1, 9, 0, false, true), 128, 44100, 417},
        LengthCase{"Mpeg1Layer3At320And48000", make(3, 1, 14, 1), 320, 48000, 960},
        LengthCase{"Mpeg2Layer3At64And22050", make(2, 1, 8, 0), 64, 22050, 208},
        LengthCase{"Mpeg1Layer2At384And32000Padded", make(3, 2, 14, 2, true), 384, 32000, 1729},
        // Layer I: 48 in every version, whole 4-byte slots, one more when padded (12 × 32000 / 44100
        // = 8.7 slots gives 32 bytes); Layer II: 144 in every version.
        LengthCase{"Mpeg1Layer1At448And32000", make(3, 3, 14, 2), 448, 32000, 672},
        LengthCase{"Mpeg1Layer1Padded", make(3, 3, 14, 2, true), 448, 32000, 676},
        LengthCase{"Mpeg2Layer1At256And16000", make(2, 3, 14, 2), 256, 16000, 768},
        LengthCase{"Mpeg25Layer2At160And8000", make(0, 2, 14, 2), 160, 8000, 2880},
        LengthCase{"Mpeg1Layer1At32And44100Slots", make(3, 3, 1, 0), 32, 44100, 32},
        LengthCase{"Mpeg1Layer1At32And44100SlotsPadded", make(3, 3, 1, 0, true), 32, 44100, 36},
        LengthCase{"Mpeg25Layer3At8And11025", make(0, 1, 1, 0), 8, 11025, 52}),
    [](const auto& p) { return std::string(p.param.name); });

// Codes without a table entry must give rate 0, and a sampling rate of 0 must give length 0
// instead of reaching the division.
TEST(FrameLength, ResetFrameHasNoRatesAndNoLength) {
    FrameInfo info;
    info.VersionID = 1;  // reserved
    info.SampleRateID = 3;
    EXPECT_EQ(TableBitRate(info), 0);
    EXPECT_EQ(TableSampleRate(info), 0);
    EXPECT_EQ(FrameLength(info), 0);
}

// --- FindFrame -----------------------------------------------------------------------------

struct FindCase {
    const char* name;
    Bytes block;
    bool found;
    // Position, size and zeroBytes are compared only when found is true, so rows that expect no
    // frame leave them out.
    std::int32_t position = 0;
    std::uint16_t size = 0;
    bool zeroBytes = false;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindFrameTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindFrameTest, FirstConfirmedFrame) {
    const FindCase& c = GetParam();
    const FrameInfo info = FindFrame(c.block);
    EXPECT_EQ(info.Found, c.found);
    // Without a confirmed frame the remaining fields are not part of what is tested.
    if (!c.found) return;
    EXPECT_EQ(info.Position, c.position);
    EXPECT_EQ(info.Size, c.size);
    EXPECT_EQ(info.ZeroBytesAfterHeader, c.zeroBytes);
}

// A block of size bytes (zero) with the parts laid at their offsets.
Bytes block(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> parts) {
    Bytes b(size, 0);
    for (const auto& [at, bytes] : parts) place(b, at, bytes);
    // Holds the block to exactly size bytes even if a part runs past the end; the boundary rows
    // depend on exact sizes such as 1728 and 1732.
    b.resize(size);
    return b;
}

const Header kDefault;  // FF FB 90 00: 417 bytes
Bytes header(const Header& h) {
    const auto a = headerBytes(h);
    return Bytes(a.begin(), a.end());
}

// Works on its own copy and does not check at, which must lie inside b. Offsets count from the
// start of the header, so the six bytes after it are 4 to 9: a change at 9 counts, one at 10 does
// not.
Bytes withByte(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

// 144 × 384000 / 32000 = 1728 without padding; the padded form has 1729.
const Header kLongest = make(3, 2, 14, 2);  // 1728 bytes

// The last position tried is the block size less 1729: 1729 in a block of 3458 bytes, 3 in one of
// 1732, and none in one of 1728. In AfterJunk the junk at 5 starts like a header, FF FB 20 6A, but
// the low two bits of 6A are the reserved emphasis 2, so the search goes on to 300. In
// SuccessorOfAnotherKind the successor is expected at 10 + 417 = 427, and the zero filling of the
// block makes zeroBytes true.
INSTANTIATE_TEST_SUITE_P(
    Table, FindFrameTest,
    testing::Values(
        FindCase{"AtStart", block(3458, {{0, frames(kDefault, 417, 3)}}), true, 0, 417, false},
        FindCase{"AfterJunk", block(3458, {{5, ToBytes("\xFF\xFB junk")}, {300, frames(kDefault, 417, 2)}}),
                 true, 300, 417},
        FindCase{"LoneHeaderIsNotAFrame", block(3458, {{0, header(kDefault)}}), false},
        // The successor need only be a header by itself: here MPEG 2.5 Layer I, 8000 Hz.
        FindCase{"SuccessorOfAnotherKind",
                 block(3458, {{10, header(kDefault)}, {427, header(make(0, 3, 1, 2))}}), true, 10, 417, true},
        FindCase{"BlockShorterThanLongestFrame", block(1728, {{0, frames(kDefault, 417, 4)}}), false},
        FindCase{"LastPositionTried", block(3458, {{1729, frames(kDefault, 417, 2)}}), true, 1729, 417},
        FindCase{"PositionAfterLastNotTried", block(3458, {{1730, frames(kDefault, 417, 2)}}), false},
        // At the last position of a 1732-byte block the successor of a 1728-byte frame would
        // begin at 1731, its first byte the last of the block.
        FindCase{"SuccessorPastEnd", block(1732, {{3, header(kLongest)}, {1731, ToBytes("\xFF")}}), false},
        FindCase{"SixZeroBytesAfterHeader", block(3458, {{0, frames(kDefault, 417, 2, 0)}}), true, 0, 417,
                 true},
        FindCase{"NonZeroAmongTheSix", block(3458, {{0, withByte(frames(kDefault, 417, 2, 0), 9, 1)}}), true,
                 0, 417, false},
        FindCase{"NonZeroAfterTheSix", block(3458, {{0, withByte(frames(kDefault, 417, 2, 0), 10, 1)}}), true,
                 0, 417, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
