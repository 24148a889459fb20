// VBR headers, the encoder mark near the end of the audio data, and the encoder guess, over
// frames built byte by byte.

#include <gtest/gtest.h>

#include <optional>

#include "audio/MPEGaudio.h"
#include "fixtures/FrameBuilder.h"

namespace {

using namespace ploq;
using namespace ploq::test;

Header stereo1() {
    return Header{};
}  // MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes
Header mono1() {
    Header h;
    h.mode = 3;
    return h;
}
Header stereo2() {  // MPEG 2 Layer III, 64 kbit/s, 22050 Hz: 208 bytes
    Header h;
    h.version = 2;
    h.bitRateIndex = 8;
    return h;
}
Header mono2() {
    Header h = stereo2();
    h.mode = 3;
    return h;
}
Header mono25() {  // MPEG 2.5 Layer III, 64 kbit/s, 11025 Hz: 417 bytes
    Header h = mono2();
    h.version = 0;
    return h;
}

// A 3458-byte block: junk, then two frames at position, the VBR bytes at an offset into the first.
Bytes firstBlock(const Header& h, std::size_t length, std::size_t position, std::size_t offset,
                 const Bytes& vbr, std::uint8_t fill = 0x55) {
    Bytes b(kDataBlockSize, 0x11);
    place(b, position, frames(h, length, 2, fill));
    place(b, position + offset, vbr);
    return b;
}

std::string id(const VBRData& v) {
    return std::string(v.ID.data(), v.ID.size());
}

// --- ReadVBRHeader -------------------------------------------------------------------------

struct VBRCase {
    const char* name;
    Bytes block;
    bool found;
    std::string id = "";
    std::int32_t frames = 0, bytes = 0;
    std::uint8_t quality = 0;
    std::string vendor = "";
};

void PrintTo(const VBRCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadVBRHeaderTest : public testing::TestWithParam<VBRCase> {};

TEST_P(ReadVBRHeaderTest, AtTheOffsetOfVersionAndMode) {
    const VBRCase& c = GetParam();
    const FrameInfo frame = FindFrame(c.block);
    ASSERT_TRUE(frame.Found);
    const VBRData vbr = ReadVBRHeader(c.block, frame);
    EXPECT_EQ(vbr.Found, c.found);
    EXPECT_EQ(id(vbr), c.found ? c.id : std::string(4, '\0'));
    EXPECT_EQ(vbr.Frames, c.frames);
    EXPECT_EQ(vbr.Bytes, c.bytes);
    EXPECT_EQ(vbr.Quality, c.quality);
    EXPECT_EQ(vbr.Vendor, c.vendor);
}

const std::string kZeros8(8, '\0');

INSTANTIATE_TEST_SUITE_P(
    Table, ReadVBRHeaderTest,
    testing::Values(
        VBRCase{"XingMpeg1Stereo",
                firstBlock(stereo1(), 417, 0, 36, xingHeader(3000, 1000000, 57, "LAME3.93")), true, "Xing",
                3000, 1000000, 57, "LAME3.93"},
        VBRCase{"XingAfterJunk", firstBlock(stereo1(), 417, 100, 36, xingHeader(1, 2, 3, "abc")), true,
                "Xing", 1, 2, 3, "abc" + std::string(5, '\0')},
        VBRCase{"XingMpeg1Mono", firstBlock(mono1(), 417, 0, 21, xingHeader(7, 8, 0, "")), true, "Xing", 7, 8,
                0, kZeros8},
        VBRCase{"XingMpeg2Stereo", firstBlock(stereo2(), 208, 0, 21, xingHeader(7, 8, 0, "")), true, "Xing",
                7, 8, 0, kZeros8},
        VBRCase{"XingMpeg2Mono", firstBlock(mono2(), 208, 0, 13, xingHeader(7, 8, 0, "")), true, "Xing", 7, 8,
                0, kZeros8},
        VBRCase{"XingMpeg25Mono", firstBlock(mono25(), 417, 0, 13, xingHeader(7, 8, 0, "")), true, "Xing", 7,
                8, 0, kZeros8},
        // Counts of 2^31 and more are kept in signed fields.
        VBRCase{"CountsAboveSignedRange",
                firstBlock(stereo1(), 417, 0, 36, xingHeader(0x80000001u, 0xFFFFFFFFu, 0, "")), true, "Xing",
                -2147483647, -1, 0, kZeros8},
        VBRCase{"VBRIMpeg1Stereo", firstBlock(stereo1(), 417, 0, 36, vbriHeader(123456789, 4242, 75)), true,
                "VBRI", 4242, 123456789, 75, ""},
        VBRCase{"XingAtWrongOffset", firstBlock(stereo1(), 417, 0, 21, xingHeader(7, 8, 0, "")), false},
        VBRCase{"LowerCaseXing", firstBlock(stereo1(), 417, 0, 36, Concat({ToBytes("xing"), Bytes(124, 1)})),
                false},
        VBRCase{"VBRIAt36InMonoFrame", firstBlock(mono1(), 417, 0, 36, vbriHeader(1, 2, 3)), false},
        VBRCase{"VBRIAt36InMpeg2Frame", firstBlock(stereo2(), 208, 0, 36, vbriHeader(1, 2, 3)), false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReadVBRHeader, HeaderCutByEndOfBlockReadsNoFurther) {
    // A direct call on a block that ends inside the header: the missing bytes count as zero.
    Bytes b = frame(stereo1(), 36);
    place(b, 36, Bytes{'X', 'i', 'n', 'g', 0, 0, 0, 0x0F, 0, 0, 0, 5});  // ID, flags, frame count
    FrameInfo f;
    DecodeFrameHeader(std::span<const std::uint8_t, 4>(b.data(), 4), f);
    const VBRData vbr = ReadVBRHeader(b, f);
    EXPECT_TRUE(vbr.Found);
    EXPECT_EQ(vbr.Frames, 5);
    EXPECT_EQ(vbr.Bytes, 0);
    EXPECT_EQ(vbr.Vendor, kZeros8);
}

// --- FindEncoderMark -----------------------------------------------------------------------

struct MarkCase {
    const char* name;
    EndMarks marks;  // text at distance from the block's end
    std::uint16_t size = 417;
    std::string expected;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class FindEncoderMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(FindEncoderMarkTest, NearestToTheEnd) {
    EXPECT_EQ(FindEncoderMark(endBlock(GetParam().marks), GetParam().size), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindEncoderMarkTest,
    testing::Values(
        MarkCase{"None", {}, 417, ""}, MarkCase{"LameInLastWindow", {{8, "LAME3.90"}}, 417, "LAME3.90"},
        MarkCase{"LameKeepsZeroBytes",
                 {{8, std::string("LAME\0\0\0\x01", 8)}},
                 417,
                 std::string("LAME\0\0\0\x01", 8)},
        MarkCase{"LameSixBytesBeforeEndNotFound", {{6, "LAME3.90"}}, 417, ""},
        MarkCase{"Gogo", {{20, "GOGO"}}, 417, "GOGO"},
        MarkCase{"NearerGogoWins", {{20, "GOGO"}, {30, "LAME3.90"}}, 417, "GOGO"},
        MarkCase{"NearerLameWins", {{20, "LAME3.90"}, {30, "GOGO"}}, 417, "LAME3.90"},
        MarkCase{"NearMissesPassedOver", {{12, "LAMB"}, {16, "GOGL"}, {40, "LAME3.90"}}, 417, "LAME3.90"},
        MarkCase{"LowerCaseNotAMark", {{20, "lame3.90"}}, 417, ""},
        MarkCase{"MpgeIsNoEndMark", {{20, "MPGE"}}, 417, ""},
        // 2 × Size + 1 windows: the last begins 2 × Size + 8 bytes before the end.
        MarkCase{"LastWindow", {{2 * 417 + 8, "GOGO"}}, 417, "GOGO"},
        MarkCase{"BeyondLastWindow", {{2 * 417 + 9, "GOGO"}}, 417, ""},
        MarkCase{"WholeBlockForLongFrames", {{kDataBlockSize, "GOGO"}}, 1729, "GOGO"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FindEncoderMark, BlockShorterThanOneWindow) {
    EXPECT_EQ(FindEncoderMark(ToBytes("LAME3.9"), 417), "");
    EXPECT_EQ(FindEncoderMark(ToBytes("LAME3.90"), 417), "LAME3.90");
    EXPECT_EQ(FindEncoderMark({}, 417), "");
}

// --- The encoder guess ---------------------------------------------------------------------

struct EncoderCase {
    const char* name;
    Header header;
    std::optional<Bytes> vbr;      // laid at the header's VBR offset in the first frame
    bool zeroAfterHeader = false;  // the first frame's body is zero instead of 0x55
    EndMarks marks;                // in the end block, looked at without VBR header
    std::string expected;
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
    *os << c.name;
}

class EncoderTest : public testing::TestWithParam<EncoderCase> {};

// The way a file is analysed: find the frame, read its VBR header, and only without one search
// the end block for a mark.
TEST_P(EncoderTest, Guess) {
    const EncoderCase& c = GetParam();
    FrameInfo header;
    const auto bytes = headerBytes(c.header);
    DecodeFrameHeader(bytes, header);
    const Bytes first = firstBlock(c.header, FrameLength(header), 0, VBRHeaderOffset(header),
                                   c.vbr.value_or(Bytes{}), c.zeroAfterHeader ? 0 : 0x55);
    const FrameInfo frame = FindFrame(first);
    ASSERT_TRUE(frame.Found);
    ASSERT_EQ(frame.ZeroBytesAfterHeader, c.zeroAfterHeader);
    const VBRData vbr = ReadVBRHeader(first, frame);
    ASSERT_EQ(vbr.Found, c.vbr.has_value());
    const std::string mark = vbr.Found ? std::string() : FindEncoderMark(endBlock(c.marks), frame.Size);
    EXPECT_EQ(Encoder(frame, vbr, mark), c.expected);
}

Header with(Header h, std::initializer_list<void (*)(Header&)> changes) {
    for (auto change : changes) change(h);
    return h;
}
void crc(Header& h) {
    h.crc = true;
}
void original(Header& h) {
    h.original = true;
}
void copyright(Header& h) {
    h.copyright = true;
}
void joint(Header& h) {
    h.mode = 1;
}
void dual(Header& h) {
    h.mode = 2;
}
void at160(Header& h) {
    h.bitRateIndex = 10;
}
void at192(Header& h) {
    h.bitRateIndex = 11;
}

const Header kStereo128;
const Header kJoint128 = with(kStereo128, {joint});

INSTANTIATE_TEST_SUITE_P(
    Vbr, EncoderTest,
    testing::Values(
        EncoderCase{
            "XingLameWithVersion", kJoint128, xingHeader(10, 4170, 0, "LAME3.93"), false, {}, "LAME 3.93"},
        EncoderCase{
            "XingLameVersionNotDigits", kJoint128, xingHeader(10, 4170, 0, "LAME3.9x"), false, {}, "LAME"},
        EncoderCase{"XingLameNoPoint", kJoint128, xingHeader(10, 4170, 0, "LAME3990"), false, {}, "LAME"},
        EncoderCase{"XingGogo", kJoint128, xingHeader(10, 4170, 0, "GOGO1.0"), false, {}, "GoGo"},
        EncoderCase{"XingMpge", kJoint128, xingHeader(10, 4170, 0, "MPGE"), false, {}, "GoGo"},
        EncoderCase{"XingZeroVendor", kJoint128, xingHeader(10, 4170, 0, ""), false, {}, "Xing"},
        EncoderCase{"XingOtherVendor", kJoint128, xingHeader(10, 4170, 0, "Lavf58.2"), false, {}, "Xing"},
        // The header bits and end marks count for nothing once a VBR header is read.
        EncoderCase{"XingIgnoresHeaderBitsAndMarks",
                    with(kStereo128, {dual, crc}),
                    xingHeader(1, 1, 0, ""),
                    false,
                    {{8, "LAME3.90"}},
                    "Xing"},
        EncoderCase{"VBRI", kStereo128, vbriHeader(4170, 10, 0), false, {}, "FhG"}),
    [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cbr, EncoderTest,
    testing::Values(
        // Step 1: FhG.
        EncoderCase{"Plain", kJoint128, std::nullopt, false, {}, "FhG"},
        // Step 2: original with CRC is LAME (no version without a mark)...
        EncoderCase{"OriginalWithCrc", with(kJoint128, {original, crc}), std::nullopt, false, {}, "LAME"},
        EncoderCase{"OriginalWithCrcAt192Stereo",
                    with(kStereo128, {original, crc, at192}),
                    std::nullopt,
                    false,
                    {},
                    "LAME"},
        // ...step 3 replaces it: 160 kbit/s or less in stereo is Blade.
        EncoderCase{"OriginalWithCrcAt128Stereo",
                    with(kStereo128, {original, crc}),
                    std::nullopt,
                    false,
                    {},
                    "Blade"},
        EncoderCase{"StereoAt160", with(kStereo128, {at160}), std::nullopt, false, {}, "Blade"},
        EncoderCase{"StereoAt192", with(kStereo128, {at192}), std::nullopt, false, {}, "FhG"},
        // Step 4: copyright and original without CRC is Xing, even over step 3.
        EncoderCase{
            "CopyrightOriginal", with(kStereo128, {copyright, original}), std::nullopt, false, {}, "Xing"},
        EncoderCase{"CopyrightOriginalWithCrc",
                    with(kJoint128, {copyright, original, crc}),
                    std::nullopt,
                    false,
                    {},
                    "LAME"},
        // Step 5: zero bytes after the header and original is Xing, even over step 2.
        EncoderCase{
            "ZeroBytesOriginalWithCrc", with(kJoint128, {original, crc}), std::nullopt, true, {}, "Xing"},
        EncoderCase{"ZeroBytesWithoutOriginal", kJoint128, std::nullopt, true, {}, "FhG"},
        // Step 6: dual channel with CRC is Shine, even over step 2 and step 5.
        EncoderCase{"DualWithCrc", with(kStereo128, {dual, crc}), std::nullopt, false, {}, "Shine"},
        EncoderCase{"DualWithCrcOriginalZeroBytes",
                    with(kStereo128, {dual, crc, original}),
                    std::nullopt,
                    true,
                    {},
                    "Shine"},
        EncoderCase{"DualWithoutCrc", with(kStereo128, {dual}), std::nullopt, false, {}, "FhG"},
        // Steps 7 and 8: a mark overrides every header rule; the version comes from the mark.
        EncoderCase{"DualWithCrcAndLameMark",
                    with(kStereo128, {dual, crc}),
                    std::nullopt,
                    false,
                    {{8, "LAME3.90"}},
                    "LAME 3.90"},
        EncoderCase{"LameMarkVersionBad", kJoint128, std::nullopt, false, {{8, "LAME3.9a"}}, "LAME"},
        EncoderCase{
            "GogoMark", with(kStereo128, {copyright, original}), std::nullopt, false, {{8, "GOGO"}}, "GoGo"},
        EncoderCase{
            "NearestMarkGogo", kJoint128, std::nullopt, false, {{8, "GOGO"}, {18, "LAME3.90"}}, "GoGo"},
        EncoderCase{
            "NearestMarkLame", kJoint128, std::nullopt, false, {{8, "LAME3.90"}, {18, "GOGO"}}, "LAME 3.90"},
        EncoderCase{"LameSixBytesBeforeEnd", kJoint128, std::nullopt, false, {{6, "LAME3.90"}}, "FhG"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Encoder, NoFrameIsUnknown) {
    FrameInfo frame;  // Found false
    frame.ModeID = 2;
    frame.CRCPresent = true;
    VBRData vbr;
    vbr.Found = true;
    vbr.ID = {'V', 'B', 'R', 'I'};
    EXPECT_EQ(EncoderID(frame, vbr, "LAME3.90"), 0);
    EXPECT_EQ(Encoder(frame, vbr, "LAME3.90"), "Unknown");
}

TEST(Encoder, MarkTakesPrecedenceOverVendorForTheVersion) {
    FrameInfo frame;
    frame.Found = true;
    VBRData vbr;
    vbr.Found = true;
    vbr.ID = {'X', 'i', 'n', 'g'};
    vbr.Vendor = "LAME3.93";
    EXPECT_EQ(Encoder(frame, vbr, "LAME3.97"), "LAME 3.97");
    EXPECT_EQ(Encoder(frame, vbr, ""), "LAME 3.93");
    vbr.Vendor = "LAME";  // too short for a version
    EXPECT_EQ(Encoder(frame, vbr, ""), "LAME");
}

}  // namespace
