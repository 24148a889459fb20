// Whole-file analysis: which blocks are read, what a file without a frame yields, the average
// bit rate of a VBR file, and real encoder output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

#include "audio/MPEGaudio.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/Lame.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq;
using namespace ploq::test;

// The Header's default values, on which most rows here rest. The 417 passed beside it is the frame
// length rounded down: 144 × 128000 / 44100 = 417.96.
const Header kStereo128;  // FF FB 90 00: MPEG 1 Layer III, 128 kbit/s, 44100 Hz, 417 bytes

// The state shared by a fresh object, a failed open and a readable file without a frame. A text
// file that does have an ID3v1 tag must still show length 0 and no tag.
void expectReset(const TMPEGaudio& a) {
    EXPECT_EQ(a.FileLength(), 0);
    EXPECT_FALSE(a.Frame().Found);
    EXPECT_EQ(a.BitRate(), 0);
    EXPECT_EQ(a.SampleRate(), 0);
    EXPECT_EQ(a.ChannelMode(), "Unknown");
    EXPECT_EQ(a.Encoder(), "Unknown");
    EXPECT_FALSE(a.VBR().Found);
    EXPECT_EQ(a.EncoderMark(), "");
    EXPECT_FALSE(a.ID3v1().Exists());
    EXPECT_FALSE(a.ID3v2().Exists());
    EXPECT_EQ(a.ID3v2().TagSize(), 0);
}

TEST(TMPEGaudio, StartsReset) {
    expectReset(TMPEGaudio{});
}

// --- Which blocks are read -----------------------------------------------------------------

struct FileCase {
    const char* name;
    Bytes file;
    // What ReadFromFile returns. It is separate from found: a readable file without a frame gives
    // true, while one that is too short gives false.
    bool result;
    bool found;  // false: every fact has its reset value
    // Counted from the start of the block in which the frame was found, not from the start of the
    // file.
    std::int32_t position = 0;
    std::string encoderMark = "";
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFromFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(ReadFromFileTest, Facts) {
    const FileCase& c = GetParam();
    TempDir dir;
    const auto path = dir.write("a.mp3", c.file);
    TMPEGaudio a;
    EXPECT_EQ(a.ReadFromFile(path.string()), c.result);
    // The facts below are the same for each row with a frame, so such a row has to be built from
    // kStereo128.
    if (!c.found) {
        expectReset(a);
        return;
    }
    EXPECT_EQ(a.FileLength(), static_cast<std::int64_t>(c.file.size()));
    EXPECT_TRUE(a.Frame().Found);
    EXPECT_EQ(a.Frame().Position, c.position);
    EXPECT_EQ(a.BitRate(), 128);
    EXPECT_EQ(a.SampleRate(), 44100);
    EXPECT_EQ(a.ChannelMode(), "Stereo");
    EXPECT_EQ(a.EncoderMark(), c.encoderMark);
}

// An ID3v2 tag of total bytes, header included, holding only padding.
Bytes id3v2Tag(std::size_t total) {
    Id3v2Tag tag;
    // The header takes 10 bytes, so total must be at least 10; a smaller value would wrap around
    // in the unsigned subtraction.
    tag.body = Bytes(total - 10, 0);
    return tag.bytes();
}
Bytes id3v1Tag(std::string title) {
    Id3v1Block block;
    block.title = std::move(title);
    return block.bytes();
}

Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}
Bytes text(std::size_t n) {
    Bytes b;
    while (b.size() < n) {
        // The line holds no 0xFF byte, with which an MPEG frame header starts, so no part of the
        // text can pass for a frame.
        const Bytes line = ToBytes("Just a line of text in a file that is not audio.\r\n");
        b.insert(b.end(), line.begin(), line.end());
    }
    b.resize(n);
    return b;
}

// MiddleBlock in numbers: the file has 100 + 2000 + 20 × 417 = 10440 bytes, so the middle block
// starts at (10440 − 100) / 2 = 5170. That is 3070 bytes into the frames, or 7 frames and 151
// bytes, and the next frame starts 417 − 151 = 266 bytes later. NoMiddleBlockAfterShortFirst
// leaves 1730 + 4 × 417 = 3398 bytes after the tag, short of 3458. In MarkBeforeId3v1Tag the title
// looks like a mark, so the search must stop before the tag.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadFromFileTest,
    testing::Values(
        // The first block starts right after the ID3v2 tag; positions count from there.
        FileCase{"FrameRightAfterTag", Concat({id3v2Tag(1000), frames(kStereo128, 417, 10)}), true, true, 0},
        FileCase{"FrameAfterJunk", Concat({id3v2Tag(1000), text(50), frames(kStereo128, 417, 10)}), true,
                 true, 50},
        FileCase{"HundredBytes", frames(kStereo128, 50, 2), false, false},
        FileCase{"TextWithId3v1Tag", Concat({text(5000), id3v1Tag("Not audio")}), true, false},
        // Nothing before 1730 bytes after the tag, and a full first block: the middle block, read
        // at (length − tag) / 2 from the file's start = 5170, holds frames from 2100 on.
        FileCase{"MiddleBlock", Concat({id3v2Tag(100), zeros(2000), frames(kStereo128, 417, 20)}), true, true,
                 417 - (5170 - 2100) % 417},
        // The same with a first block that is not full: no second search.
        FileCase{"NoMiddleBlockAfterShortFirst",
                 Concat({id3v2Tag(100), zeros(1730), frames(kStereo128, 417, 4)}), true, false},
        // The end block (the last 3458 bytes, before an ID3v1 tag) is searched for a mark.
        FileCase{"MarkAtEnd", Concat({frames(kStereo128, 417, 10), ToBytes("LAME3.97")}), true, true, 0,
                 "LAME3.97"},
        FileCase{"MarkBeforeId3v1Tag",
                 Concat({frames(kStereo128, 417, 10), ToBytes("GOGO...."), id3v1Tag("LAME3.90")}), true, true,
                 0, "GOGO"},
        // A VBR header: the end block is not read.
        FileCase{"NoMarkWithVbrHeader",
                 [] {
                     Bytes b = Concat({frames(kStereo128, 417, 10), ToBytes("LAME3.97")});
                     // Offset 36 is the 4-byte frame header plus the 32 bytes of side information
                     // of MPEG 1 stereo. 4170 bytes over 10 frames average 417 × 44100 / 144 /
                     // 1000 = 127.7, which rounds to the 128 that the shared check expects.
                     place(b, 36, xingHeader(10, 4170, 0, "GOGO"));
                     return b;
                 }(),
                 true, true, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TMPEGaudio, EndBlockBeforeStartOfFileFailsButKeepsWhatWasFound) {
    TempDir dir;
    // Four frames take 1668 bytes and zeros fill up to 2000. An end block of 3458 bytes would have
    // to start at 2000 − 3458 = −1458, so the read fails after the first block has already
    // supplied the frame.
    Bytes file = Concat({frames(kStereo128, 417, 4), zeros(2000 - 4 * 417)});
    place(file, 2000 - 8, ToBytes("LAME3.97"));
    const auto path = dir.write("a.mp3", file);
    TMPEGaudio a;
    EXPECT_FALSE(a.ReadFromFile(path.string()));
    EXPECT_EQ(a.FileLength(), 2000);
    EXPECT_TRUE(a.Frame().Found);
    EXPECT_EQ(a.BitRate(), 128);
    EXPECT_EQ(a.SampleRate(), 44100);
    EXPECT_EQ(a.ChannelMode(), "Stereo");
    EXPECT_EQ(a.EncoderMark(), "");
    EXPECT_FALSE(a.VBR().Found);
}

TEST(TMPEGaudio, FilesOfFourGigabytesAndMore) {
    // Length and the end block's position are 64-bit: the mark 8 bytes before the end of a
    // 5 GiB file is found, and the length is not cut to 32 bits.
    TempDir dir;
    const auto path = dir / "big.mp3";
    const std::int64_t length = (std::int64_t{5} << 30) + 4321;
    // The mark ends where the ID3v1 tag begins, so the end block has to be placed in front of the
    // tag.
    if (!MakeSparseFile(path, length, frames(kStereo128, 417, 10),
                        Concat({ToBytes("LAME3.98"), id3v1Tag("Big")})))
        GTEST_SKIP() << "no sparse files here";
    TMPEGaudio a;
    EXPECT_TRUE(a.ReadFromFile(path.string()));
    EXPECT_EQ(a.FileLength(), length);
    EXPECT_EQ(a.BitRate(), 128);
    EXPECT_EQ(a.EncoderMark(), "LAME3.98");
    EXPECT_EQ(a.Encoder(), "LAME 3.98");
    EXPECT_TRUE(a.ID3v1().Exists());
}

TEST(TMPEGaudio, ReadFailuresGiveResetValues) {
    TempDir dir;
    TMPEGaudio a;
    EXPECT_FALSE(a.ReadFromFile((dir / "missing.mp3").string()));
    expectReset(a);
    // The same object is used again. On Linux a folder can be opened and only reading it fails, a
    // different path from a file that does not exist.
    EXPECT_FALSE(a.ReadFromFile(dir.path().string()));  // a folder
    expectReset(a);
}

TEST(TMPEGaudio, SecondReadStartsFromScratch) {
    TempDir dir;
    const auto mp3 = dir.write("a.mp3", Concat({id3v2Tag(200), frames(kStereo128, 417, 10), id3v1Tag("x")}));
    // The second file has an ID3v1 tag of its own, but no frame, so that tag must not show either.
    const auto txt = dir.write("b.txt", Concat({text(5000), id3v1Tag("y")}));
    TMPEGaudio a;
    EXPECT_TRUE(a.ReadFromFile(mp3.string()));
    EXPECT_TRUE(a.ID3v1().Exists());
    EXPECT_TRUE(a.ID3v2().Exists());
    EXPECT_TRUE(a.ReadFromFile(txt.string()));
    expectReset(a);
}

// Inputs that once broke a reader: each still reads without a fault, and the facts agree.
TEST(TMPEGaudio, KeptCorruptInputs) {
    const char* data = std::getenv("PLOQ_TEST_DATA");
    ASSERT_NE(data, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(data) / "corrupt")) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
        SCOPED_TRACE(entry.path().string());
        TMPEGaudio a;
        const bool ok = a.ReadFromFile(entry.path().string());
        // A read may fail after finding a frame, as with a file shorter than the end block. Then
        // neither check applies.
        if (!a.Frame().Found) {
            expectReset(a);
        } else if (ok) {
            EXPECT_EQ(a.FileLength(), static_cast<std::int64_t>(entry.file_size()));
        }
    }
}

// --- Bit rate ------------------------------------------------------------------------------

struct RateCase {
    const char* name;
    Header header;
    std::size_t frameLength;
    // Counts written into the VBR header, not those of the ten frames in the file. They are
    // unsigned so that a row can set the top bit, which makes the count negative when read as
    // signed.
    std::uint32_t frames, bytes;
    std::uint16_t bitRate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class BitRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(BitRateTest, AverageOfVbrFileElseFirstFrame) {
    const RateCase& c = GetParam();
    Bytes file = frames(c.header, c.frameLength, 10);
    // The VBR header follows the 4-byte frame header and the side information, which takes 32
    // bytes in MPEG 1 stereo and 17 in MPEG 2 stereo. Version 3 is the header code of MPEG 1.
    const std::size_t offset = c.header.version == 3 ? 36 : 21;  // stereo
    place(file, offset, xingHeader(c.frames, c.bytes, 0, "LAME3.90"));
    TempDir dir;
    TMPEGaudio a;
    EXPECT_TRUE(a.ReadFromFile(dir.write("a.mp3", file).string()));
    // Without this stop, a VBR header at the wrong offset would go unnoticed in the rows that
    // expect the table rate of 128.
    ASSERT_TRUE(a.VBR().Found);
    EXPECT_EQ(a.BitRate(), c.bitRate);
}

Header at48000(bool padded) {
    Header h;
    h.sampleRateIndex = 1;
    h.padded = padded;
    return h;
}
// Bit rate index 8 is 64 kbit/s in MPEG 2. At 22050 Hz a frame takes 72 × 64000 / 22050 = 208.98,
// so 208 bytes.
Header mpeg2() {
    Header h;
    h.version = 2;
    h.bitRateIndex = 8;
    return h;
}

// Halves go to the even neighbour: 615 / 2 / 3 = 102.5 gives 102, and 621 / 2 / 3 = 103.5 gives
// 104. With the padding byte left in, 302 / 3 would round to 101, not 100. The huge average
// 657666867 is 10035 × 65536 + 13107, so 13107 is left; its negative leaves 65536 − 13107 = 52429.
INSTANTIATE_TEST_SUITE_P(
    Table, BitRateTest,
    testing::Values(
        // Round(1000000 / 3000 × 44100 / 144 / 1000) = Round(102.08)
        RateCase{"WorkedExample", kStereo128, 417, 3000, 1000000, 102},
        // 48000 Hz: the rate is bytes per frame / 3.
        RateCase{"HalfRoundsToEvenDown", at48000(false), 384, 2, 615, 102},          // 102.5
        RateCase{"HalfRoundsToEvenUp", at48000(false), 384, 2, 621, 104},            // 103.5
        RateCase{"PaddingOfFirstFrameSubtracted", at48000(true), 385, 1, 302, 100},  // 301 / 3
        RateCase{"Mpeg2", mpeg2(), 208, 100, 20800, 64},                             // 63.7
        RateCase{"ZeroFramesGivesTableRate", kStereo128, 417, 0, 1000000, 128},
        RateCase{"NegativeFramesGivesTableRate", kStereo128, 417, 0x80000000u, 1000000, 128},
        // Low 16 bits of Round(±2^31 × 44100 / 144 / 1000).
        RateCase{"HugeAverageKeepsLow16Bits", kStereo128, 417, 1, 0x7FFFFFFFu, 13107},     // 657666867
        RateCase{"NegativeBytesKeepsLow16Bits", kStereo128, 417, 1, 0x80000000u, 52429}),  // -657666867
    [](const auto& p) { return std::string(p.param.name); });

// --- Real encoder output -------------------------------------------------------------------

struct LameCase {
    const char* name;
    LameJob job;
    bool vbr;
    // 0 in the VBR rows, where the average depends on the encoder and is checked only against a
    // range.
    std::uint16_t bitRate;  // CBR: exact
    std::uint16_t sampleRate;
    const char* channelMode;
};

void PrintTo(const LameCase& c, std::ostream* os) {
    *os << c.name;
}

class LameTest : public testing::TestWithParam<LameCase> {
protected:
    // One folder serves the whole suite. Each row writes a file with its own name there, so rows
    // do not overwrite one another.
    static void SetUpTestSuite() { dir_ = std::make_unique<TempDir>(); }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> LameTest::dir_;

// "LAME" and the version as the encoder writes it into its frames: 8 characters, "LAME3.10"
// for version 3.100, so the text shown is "LAME 3.10".
std::string expectedEncoder() {
    const std::string version = lameVersion();
    // The pattern takes one digit, a dot and two digits, and 4 characters are kept. A version of
    // another form gives the bare name.
    if (std::regex_search(version, std::regex("^[0-9]\\.[0-9][0-9]"))) return "LAME " + version.substr(0, 4);
    return "LAME";
}

TEST_P(LameTest, FactsOfTheEncoderSettings) {
    const LameCase& c = GetParam();
    if (lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    const auto path = *dir_ / (std::string(c.name) + ".mp3");
    encodeWithLame(c.job, path);
    TMPEGaudio a;
    EXPECT_TRUE(a.ReadFromFile(path.string()));
    EXPECT_EQ(a.FileLength(), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(a.VBR().Found, c.vbr);
    if (c.vbr) {
        EXPECT_EQ(std::string(a.VBR().ID.data(), 4), "Xing");
        EXPECT_GT(a.VBR().Frames, 0);
        EXPECT_GT(a.BitRate(), 8);
        EXPECT_LT(a.BitRate(), 320);
        EXPECT_EQ(a.EncoderMark(), "");
    } else {
        EXPECT_EQ(a.BitRate(), c.bitRate);
        EXPECT_EQ(a.EncoderMark().substr(0, 4), "LAME");
    }
    EXPECT_EQ(a.SampleRate(), c.sampleRate);
    EXPECT_EQ(a.ChannelMode(), c.channelMode);
    EXPECT_EQ(a.Encoder(), expectedEncoder());
}

LameJob job(const char* args, int sampleRate = 44100, bool mono = false) {
    LameJob j;
    j.args = args;
    j.sampleRate = sampleRate;
    j.mono = mono;
    return j;
}

LameJob tagged(LameJob j) {
    j.title = "Title";
    j.artist = "Artist";
    j.album = "Album";
    j.year = "2003";
    return j;
}

// Two-channel rows without -m expect Joint Stereo because lame picks the mode itself there. The
// mono rows get their single channel from the job, not from args.
INSTANTIATE_TEST_SUITE_P(
    Table, LameTest,
    testing::Values(LameCase{"Cbr192Stereo", job("-b 192 -m s"), false, 192, 44100, "Stereo"},
                    LameCase{"Cbr128JointWithTags", tagged(job("-b 128 -m j")), false, 128, 44100,
                             "Joint Stereo"},
                    LameCase{"Vbr", job("-V 2"), true, 0, 44100, "Joint Stereo"},
                    LameCase{"VbrWithTags", tagged(job("-V 4 -m s", 48000)), true, 0, 48000, "Stereo"},
                    LameCase{"Mpeg2At16000", job("-b 32", 16000, true), false, 32, 16000, "Mono"},
                    LameCase{"VbrMono", job("-V 5", 44100, true), true, 0, 44100, "Mono"},
                    LameCase{"VbrMpeg25At8000", job("-V 6", 8000), true, 0, 8000, "Joint Stereo"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
