// The exact length of a file's audio: the region between the tags, the duration from a Xing,
// Info or VBRI header, from the bytes of a constant stream or from every frame, hostile inputs,
// and real encoder output against what the decoder makes of it.

#include "audio/AudioLength.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/EndTags.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/Lame.h"
#include "fixtures/Mp3Files.h"
#include "audio/MPEGaudio.h"
#include "audio/ModernTags.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace {

using namespace ploq;
using namespace ploq::test;

const Header kStereo128;  // FF FB 90 00: MPEG 1 Layer III, 128 kbit/s, 44100 Hz, 417 bytes, 1152 samples

double decodedMs(const std::filesystem::path& path, bool lameTag);

AudioLength measure(const std::filesystem::path& path) {
    ByteFile file;
    EXPECT_TRUE(file.open(path.string()));
    return MeasureAudio(file);
}

AudioLength measure(const Bytes& bytes) {
    TempDir dir;
    return measure(dir.write("a.mp3", bytes));
}

Header withBitRate(std::uint8_t index) {
    Header h;
    h.bitRateIndex = index;
    return h;
}

// An ID3v2.3 tag of total bytes, header included, holding only padding.
Bytes id3v2Tag(std::size_t total) {
    Id3v2Tag tag;
    tag.body = Bytes(total - 10, 0);
    return tag.bytes();
}

// An ID3v2.4 tag with its footer (flag bit 4): header, 50 bytes, footer.
Bytes id3v24WithFooter() {
    Id3v2Tag tag;
    tag.major = 4;
    tag.flags = 0x10;
    tag.body = Bytes(50, 0);
    return Concat({tag.bytes(), Id3v2Footer(tag)});
}

Bytes id3v1() {
    Id3v1Block block;
    block.title = "Title";
    return block.bytes();
}

Bytes repeat(const Bytes& part, std::size_t times) {
    Bytes b;
    for (std::size_t i = 0; i < times; ++i) b.insert(b.end(), part.begin(), part.end());
    return b;
}

Bytes text(std::size_t n) {
    Bytes b = repeat(ToBytes("Just a line of text in a file that is not audio.\r\n"), n / 50 + 1);
    b.resize(n);
    return b;
}

// --- The audio region ------------------------------------------------------------------------

// The file is front + middle + back: the audio region is the middle. Its audio is 20 frames of
// kStereo128 (20 × 1152 / 44100 s = 522 ms); a hostile tag that is not taken stays in the middle,
// and the walk over the frames passes over it.
struct RegionCase {
    const char* name;
    Bytes front, middle, back;
    std::int64_t durationMs = 522;
    const char* method = "scan";
};

void PrintTo(const RegionCase& c, std::ostream* os) {
    *os << c.name;
}

class RegionTest : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionTest, AudioBetweenTheTags) {
    const RegionCase& c = GetParam();
    const AudioLength a = measure(Concat({c.front, c.middle, c.back}));
    EXPECT_EQ(a.AudioStart, static_cast<std::int64_t>(c.front.size()));
    EXPECT_EQ(a.AudioEnd, static_cast<std::int64_t>(c.front.size() + c.middle.size()));
    EXPECT_EQ(a.DurationMs, c.durationMs);
    EXPECT_EQ(a.Method, c.method);
}

const Bytes kAudio = frames(kStereo128, 417, 20);

Bytes apeTag(bool header, std::optional<std::uint32_t> size = std::nullopt) {
    ApeTag tag;
    tag.add("Artist", "Some Band").add("Album", "Some Album");
    tag.header = header;
    tag.size = size;
    return tag.bytes();
}

// An ID3v2 header that claims 2^28 − 1 bytes: more than any file here holds.
Bytes id3v2HeaderPastEnd() {
    Id3v2Tag tag;
    tag.size = std::array<std::uint8_t, 4>{0x7F, 0x7F, 0x7F, 0x7F};
    return tag.bytes();
}

Bytes appendedId3v2FooterPastStart() {
    Id3v2Tag tag;
    tag.major = 4;
    tag.flags = 0x10;
    tag.size = std::array<std::uint8_t, 4>{0x00, 0x7F, 0x7F, 0x7F};  // 2 MiB
    return Id3v2Footer(tag);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegionTest,
    testing::Values(
        RegionCase{"NoTags", {}, kAudio, {}}, RegionCase{"Id3v1", {}, kAudio, id3v1()},
        RegionCase{"TwoId3v2AtStart", Concat({id3v2Tag(100), id3v2Tag(60)}), kAudio, {}},
        RegionCase{"Id3v24FooterAtStart", id3v24WithFooter(), kAudio, {}},
        RegionCase{"ApeWithoutHeaderAndId3v1", {}, kAudio, Concat({apeTag(false), id3v1()})},
        RegionCase{"ApeWithHeaderAndId3v1", {}, kAudio, Concat({apeTag(true), id3v1()})},
        RegionCase{"Lyrics3v2AndId3v1", {}, kAudio, Concat({Lyrics3v2("la la la"), id3v1()})},
        RegionCase{"AppendedId3v2WithFooter", {}, kAudio, id3v24WithFooter()},
        RegionCase{"EveryKindAtBothEnds", Concat({id3v2Tag(100), id3v24WithFooter()}), kAudio,
                   Concat({id3v24WithFooter(), apeTag(true), Lyrics3v2("la"), id3v1()})},
        RegionCase{"OnlyTags", id3v2Tag(100), {}, id3v1(), 0, ""},
        // Hostile tags are not taken; what lies behind (or before) them still is.
        RegionCase{"Id3v2SizePastEnd", {}, Concat({id3v2HeaderPastEnd(), kAudio}), {}},
        RegionCase{"ApeSizeLargerThanFile", {}, Concat({kAudio, apeTag(true, 0xFFFFFFF0u)}), id3v1()},
        RegionCase{"ApeSizeBelowItsFooter", {}, Concat({kAudio, apeTag(false, 8)}), id3v1()},
        RegionCase{"Lyrics3SizeNotDigits", {}, Concat({kAudio, Lyrics3v2("la", "00 3x5")}), id3v1()},
        RegionCase{"Lyrics3SizePastStart", {}, Concat({kAudio, Lyrics3v2("la", "999999")}), id3v1()},
        RegionCase{"Lyrics3SizeMissesItsBegin", {}, Concat({kAudio, Lyrics3v2("la", "000027")}), id3v1()},
        RegionCase{"AppendedId3v2SizePastStart", {}, Concat({kAudio, appendedId3v2FooterPastStart()}), {}},
        // 40 ID3v1 blocks at the end: 32 are taken, the rest are left to the frame walk.
        RegionCase{"MoreTagsThanTheBound", {}, Concat({kAudio, repeat(id3v1(), 8)}), repeat(id3v1(), 32)}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Xing, Info and VBRI headers -------------------------------------------------------------

// A first frame that holds a header (placed at `at`), then 100 frames of sound.
Bytes headerFrame(const Header& h, std::size_t length, std::size_t at, const Bytes& header) {
    Bytes first = frame(h, length, 0);
    place(first, at, header);
    first.resize(length);
    return Concat({first, frames(h, length, 100)});
}

// A Xing header with every field (flags 0x0F, 120 bytes) and a LAME tag behind it.
Bytes xingAndLame(std::string_view id, std::uint32_t count, std::string_view encoder, std::uint16_t delay,
                  std::uint16_t padding) {
    return Concat({xingFields(id, 0x0F, count, 41700), lameTag(encoder, delay, padding)});
}

struct HeaderCase {
    const char* name;
    Bytes file;
    const char* method;
    std::int64_t durationMs;
    bool variable;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(StreamHeaderTest, Duration) {
    const HeaderCase& c = GetParam();
    const AudioLength a = measure(c.file);
    EXPECT_EQ(a.Method, c.method);
    EXPECT_EQ(a.DurationMs, c.durationMs);
    EXPECT_EQ(a.Variable, c.variable);
}

Header mono() {
    Header h;
    h.mode = 3;
    return h;
}
Header withCrc() {
    Header h;
    h.crc = true;
    return h;
}
// MPEG 2 Layer III, 64 kbit/s, 24000 Hz: 192-byte frames of 576 samples.
Header mpeg2() {
    Header h;
    h.version = 2;
    h.bitRateIndex = 8;
    h.sampleRateIndex = 1;
    return h;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamHeaderTest,
    testing::Values(
        // 100 × 1152 / 44100 s = 2612.2 ms: the header frame itself is not counted.
        HeaderCase{"XingFrameCount", headerFrame(kStereo128, 417, 36, xingFields("Xing", 0x0F, 100, 41700)),
                   "xing", 2612, true},
        HeaderCase{"InfoIsConstant", headerFrame(kStereo128, 417, 36, xingFields("Info", 0x0F, 100, 41700)),
                   "xing", 2612, false},
        HeaderCase{"XingInMonoFrame", headerFrame(mono(), 417, 21, xingFields("Xing", 0x0F, 100, 41700)),
                   "xing", 2612, true},
        HeaderCase{"XingBehindCrc", headerFrame(withCrc(), 417, 38, xingFields("Xing", 0x0F, 100, 41700)),
                   "xing", 2612, true},
        // 100 × 576 / 24000 s; the MPEG 2 stereo header sits 21 bytes in.
        HeaderCase{"Mpeg2Layer3", headerFrame(mpeg2(), 192, 21, xingFields("Xing", 0x0F, 100, 19200)), "xing",
                   2400, true},
        HeaderCase{"Vbri", headerFrame(kStereo128, 417, 36, vbriHeader(41700, 100, 75)), "vbri", 2612, true},
        // (115200 − 576 − 1000) / 44100 s = 2576.5 ms
        HeaderCase{"LameDelayAndPadding",
                   headerFrame(kStereo128, 417, 36, xingAndLame("Info", 100, "LAME3.100", 576, 1000)), "xing",
                   2577, false},
        // The LAME tag follows the fields the flags announce, here only the frame count:
        // (115200 − 576 − 1152) / 44100 s = 2573.1 ms
        // The first frame ends past what the first small read holds, behind a short tag and
        // behind a long one: the search reads on instead of taking the next frame.
        HeaderCase{"FirstFrameAcrossTheFirst4KiB",
                   Concat({Bytes(3900, 0), headerFrame(kStereo128, 417, 36,
                                                       xingAndLame("Info", 100, "LAME3.100", 576, 1000))}),
                   "xing", 2577, false},
        HeaderCase{
            "FirstFrameAcrossTheFirstReadBehindALongTag",
            Concat({id3v2Tag(5000), Bytes(7900, 0),
                    headerFrame(kStereo128, 417, 36, xingAndLame("Info", 100, "LAME3.100", 576, 1000))}),
            "xing", 2577, false},
        HeaderCase{"LameTagBehindShortXing",
                   headerFrame(kStereo128, 417, 36,
                               Concat({xingFields("Xing", 0x01, 100, 0), lameTag("Lavf", 576, 1152)})),
                   "xing", 2573, true},
        HeaderCase{"NoEncoderIdNoTrim",
                   headerFrame(kStereo128, 417, 36, xingAndLame("Xing", 100, "\x01LAME", 576, 1000)), "xing",
                   2612, true},
        HeaderCase{"TrimLongerThanTheStreamIgnored",
                   Concat({[] {
                               Bytes first = frame(kStereo128, 417, 0);
                               place(first, 36, xingAndLame("Xing", 1, "LAME3.100", 4095, 4095));
                               return first;
                           }(),
                           frame(kStereo128, 417)}),
                   "xing", 26, true},
        // Counts the bytes cannot hold are not believed: all 100 frames are walked instead.
        HeaderCase{"Xing2Pow31Frames",
                   headerFrame(kStereo128, 417, 36, xingFields("Xing", 0x0F, 0x80000000u, 41700)), "scan",
                   2612, true},
        HeaderCase{"XingTooFewFramesForItsBytes",
                   headerFrame(kStereo128, 417, 36, xingFields("Xing", 0x0F, 3, 41700)), "scan", 2612, true},
        HeaderCase{"XingZeroFrames", headerFrame(kStereo128, 417, 36, xingFields("Xing", 0x0F, 0, 41700)),
                   "scan", 2612, true},
        HeaderCase{"XingWithoutFrameCount",
                   headerFrame(kStereo128, 417, 36, xingFields("Info", 0x0E, 0, 41700)), "scan", 2612, false},
        HeaderCase{"VbriClaiming2Pow32Frames", headerFrame(kStereo128, 417, 36, vbriHeader(41700, ~0u, 75)),
                   "scan", 2612, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A stop request ends a frame count between its blocks: the file gets the empty result.
TEST(MeasureAudio, StopRequestEndsAFrameCount) {
    TempDir dir;
    const auto path =
        dir.write("a.mp3", headerFrame(kStereo128, 417, 36, xingFields("Xing", 0x0F, 0x80000000u, 41700)));
    ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    const std::atomic<bool> stop{true};
    const AudioLength a = MeasureAudio(file, &stop);
    EXPECT_EQ(a.DurationMs, 0);
    EXPECT_EQ(a.Method, "");
}

// --- Constant bit rate, and the walk over every frame ------------------------------------------

struct WalkCase {
    const char* name;
    Bytes file;
    const char* method;
    std::int64_t durationMs;
    bool variable;
    std::uint32_t averageBitRate;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(FrameWalkTest, Duration) {
    const WalkCase& c = GetParam();
    const AudioLength a = measure(c.file);
    EXPECT_EQ(a.Method, c.method);
    EXPECT_EQ(a.DurationMs, c.durationMs);
    EXPECT_EQ(a.Variable, c.variable);
    EXPECT_EQ(a.AverageBitRate, c.averageBitRate);
}

// count frames of 128 and 160 kbit/s (417 and 522 bytes) in turn.
Bytes mixed(std::size_t count) {
    return repeat(Concat({frame(kStereo128, 417), frame(withBitRate(10), 522)}), count / 2);
}

// The mixed stream with 1000 bytes of garbage across the first refill of the walk's buffer
// (behind byte 256 Ki). The garbage holds frame headers every 17 bytes that no next header
// confirms: 13 bytes 11, then FF FB 90 00.
Bytes mixedWithGarbage() {
    const Bytes stream = mixed(1000);
    const auto cut = static_cast<std::ptrdiff_t>(279 * (417 + 522));  // 261981, a frame boundary
    Bytes garbage = repeat(Concat({Bytes(13, 0x11), Bytes{0xFF, 0xFB, 0x90, 0x00}}), 59);
    garbage.resize(1000);
    return Concat(
        {Bytes(stream.begin(), stream.begin() + cut), garbage, Bytes(stream.begin() + cut, stream.end())});
}

// The mixed stream with 1.1 MB between its halves that hold a frame header at every fourth byte
// (FF FB 90 00 over and over), none confirmed by a header one frame length on. That is more than
// four blocks of the walk: wherever the search of one block ends, the next block's may start on
// such a header, and it must not count.
Bytes mixedAroundSyncLikeGarbage() {
    return Concat({mixed(100), Bytes{0x11}, repeat(Bytes{0xFF, 0xFB, 0x90, 0x00}, 275000), mixed(100)});
}

Header layer(std::uint8_t layerId, std::uint8_t bitRateIndex) {
    Header h;
    h.layer = layerId;
    h.bitRateIndex = bitRateIndex;
    return h;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameWalkTest,
    testing::Values(
        // 166800 bytes × 8 / 128 kbit/s. (The frames are all unpadded, so counting them would
        // give 400 × 1152 / 44100 s = 10449 ms instead.)
        WalkCase{"ConstantByBytes", frames(kStereo128, 417, 400), "cbr", 10425, false, 128},
        // The first frame behind 20000 bytes of text: the text is neither sound nor counted in
        // the average bit rate.
        WalkCase{"ConstantAfterText", Concat({text(20000), frames(kStereo128, 417, 400)}), "cbr", 10425,
                 false, 128},
        WalkCase{"FirstFramePastTheSearchWindow", Concat({Bytes(70000, 0), frames(kStereo128, 417, 400)}), "",
                 0, false, 0},
        // 1000 × 1152 / 44100 s = 26122.4 ms
        WalkCase{"MixedBitRates", mixed(1000), "scan", 26122, true, 144},
        WalkCase{"GarbageAcrossABlockBoundary", mixedWithGarbage(), "scan", 26122, true, 144},
        // 200 × 1152 / 44100 s = 5224.5 ms
        WalkCase{"SyncLikeGarbageAcrossBlocks", mixedAroundSyncLikeGarbage(), "scan", 5224, true, 1828},
        // Equal frames at the start, but not in the middle: 600 frames are walked.
        WalkCase{"BitRateChangesInTheMiddle",
                 Concat({frames(kStereo128, 417, 300), frames(withBitRate(11), 626, 300)}), "scan", 15673,
                 true, 160},
        WalkCase{"LastFrameCutShort", Concat({frames(kStereo128, 417, 20), frame(kStereo128, 100)}), "scan",
                 522, false, 129},
        WalkCase{"OnlyFrameCutShort", frame(kStereo128, 100), "", 0, false, 0},
        WalkCase{"SingleFrame", frame(kStereo128, 417), "scan", 26, false, 128},
        // Samples per frame: 384 for Layer I (136-byte frames), 1152 for Layer II, 576 for
        // Layer III of MPEG 2.
        WalkCase{"LayerOne", frames(layer(3, 4), 136, 20), "scan", 174, false, 125},
        WalkCase{"LayerTwo", frames(layer(2, 8), 417, 20), "scan", 522, false, 128},
        WalkCase{"Mpeg2Layer3", frames(mpeg2(), 192, 20), "scan", 480, false, 64},
        WalkCase{"Text", text(5000), "", 0, false, 0}, WalkCase{"EmptyFile", {}, "", 0, false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Streams the classic frame search passes over, and the end of the audio --------------------

// count frames of kStereo128, each followed by minJunk to maxJunk bytes of junk (a fixed
// pseudo-random sequence, FF bytes among it), the first one by firstJunk bytes when given.
Bytes framesApart(std::size_t count, std::uint32_t minJunk, std::uint32_t maxJunk,
                  std::optional<std::size_t> firstJunk = {}) {
    Bytes b;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Bytes f = frame(kStereo128, 417);
        b.insert(b.end(), f.begin(), f.end());
        const std::size_t junk =
            i == 0 && firstJunk ? *firstJunk : minJunk + next() % (maxJunk - minJunk + 1);
        for (std::size_t j = 0; j < junk; ++j) b.push_back(static_cast<std::uint8_t>(next()));
    }
    return b;
}

// count free-format frames (bit-rate index 0) of 400 kbit/s at 44100 Hz: 1306 bytes, every other
// one padded to 1307.
Bytes freeFormat(std::size_t count) {
    Header h;
    h.bitRateIndex = 0;
    Bytes b;
    for (std::size_t i = 0; i < count; ++i) {
        h.padded = i % 2 == 1;
        const Bytes f = frame(h, h.padded ? 1307 : 1306);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

struct ResyncCase {
    const char* name;
    Bytes file;
    const char* method;
    std::int64_t durationMs;
    std::uint32_t averageBitRate;
    std::int64_t audioEnd;  // -1: the end of the file
    bool apart = false;
    bool freeFormat = false;
};

void PrintTo(const ResyncCase& c, std::ostream* os) {
    *os << c.name;
}

class ResyncTest : public testing::TestWithParam<ResyncCase> {};

TEST_P(ResyncTest, StreamAndItsEnd) {
    const ResyncCase& c = GetParam();
    const AudioLength a = measure(c.file);
    EXPECT_EQ(a.Method, c.method);
    EXPECT_EQ(a.DurationMs, c.durationMs);
    EXPECT_EQ(a.AverageBitRate, c.averageBitRate);
    EXPECT_EQ(a.AudioEnd, c.audioEnd < 0 ? static_cast<std::int64_t>(c.file.size()) : c.audioEnd);
    EXPECT_EQ(a.FramesApart, c.apart);
    EXPECT_EQ(a.FreeFormat, c.freeFormat);
    EXPECT_FALSE(a.Variable);
    if (!std::string(c.method).empty()) {
        EXPECT_EQ(a.SampleRate, 44100);
        EXPECT_EQ(a.ModeID, 0);
    }
}

Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}

constexpr std::int64_t k400Frames = 400 * 417;
constexpr std::size_t kFiveMiB = 5u << 20;

INSTANTIATE_TEST_SUITE_P(
    Table, ResyncTest,
    testing::Values(
        // 200 × 1152 / 44100 s; the junk is no sound: the rate is that of the frames.
        ResyncCase{"JunkAfterEveryFrame", framesApart(200, 0, 300), "scan", 5224, 128, -1, true},
        // The first two frames follow each other: the search confirms the first one as usual, the
        // stream is still one whose frames stand apart.
        ResyncCase{"JunkAfterEveryFrameButTheFirst", framesApart(200, 0, 300, 0), "scan", 5224, 128, -1,
                   true},
        ResyncCase{"JunkAfterEveryFrameWiderThanTheWindow", framesApart(200, 1100, 1500), "", 0, 0, -1},
        ResyncCase{"FewFramesApart", framesApart(3, 0, 300), "scan", 78, 128, -1, true},
        // 100 × 1152 / 44100 s; 130650 bytes × 8 / 2612 ms.
        ResyncCase{"FreeFormat", freeFormat(100), "scan", 2612, 400, -1, false, true},
        ResyncCase{"FreeFormatBehindText", Concat({text(3000), freeFormat(100)}), "scan", 2612, 400, -1,
                   false, true},
        // 400 × 1152 / 44100 s: the walk stops in the zeros (more than 4 MiB) that follow the
        // audio, which are no sound and not counted in its rate.
        ResyncCase{"ZerosAfterTheAudio", Concat({frames(kStereo128, 417, 400), zeros(kFiveMiB)}), "scan",
                   10449, 128, k400Frames},
        ResyncCase{"UnconfirmedHeadersAfterTheAudio",
                   Concat({frames(kStereo128, 417, 400), Bytes{0x11},
                           repeat(Bytes{0xFF, 0xFB, 0x90, 0x00}, kFiveMiB / 4)}),
                   "scan", 10449, 128, k400Frames},
        // The audio is over at the first long stretch: what follows it is not looked for.
        ResyncCase{"AudioBehindALongStretch",
                   Concat({frames(kStereo128, 417, 400), zeros(kFiveMiB), frames(kStereo128, 417, 400)}),
                   "scan", 10449, 128, k400Frames}),
    [](const auto& p) { return std::string(p.param.name); });

// The classic reader keeps what it finds in those files (nothing): only the extended reader, under
// "exact durations", resyncs across junk and reads free format.
TEST(MeasureAudio, ClassicReaderKeepsItsResult) {
    TempDir dir;
    for (const auto& [name, bytes] :
         {std::pair{"apart.mp3", framesApart(200, 0, 300)}, std::pair{"free.mp3", freeFormat(100)}}) {
        TMPEGaudio classic;
        classic.ReadFromFile(dir.write(name, bytes).string());
        EXPECT_FALSE(classic.Frame().Found) << name;
        EXPECT_NE(measure(dir / name).Method, "") << name;
    }
}

// 3 seconds of lame's output at the start of a 2 GiB sparse file: the walk stops at the hole
// without reading it, and the rest of the file is no audio. With lame's Info header (whose count
// the hole makes unbelievable until the walk has counted the frames) the length is gapless.
TEST(MeasureAudio, SparseFileAfterItsAudio) {
    if (lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    for (const char* args : {"-b 128 -t", "-b 128"}) {
        SCOPED_TRACE(args);
        LameJob job;
        job.args = args;
        const auto& encoded = EncodedOnce(job);
        const auto audio = static_cast<std::int64_t>(std::filesystem::file_size(encoded));
        TempDir dir;
        const auto path = dir / "sparse.mp3";
        std::filesystem::copy_file(encoded, path);
        std::filesystem::resize_file(path, std::uintmax_t{2} << 30);

        const AudioLength a = measure(path);
        const bool info = std::string(args) == "-b 128";
        EXPECT_EQ(a.Method, info ? "xing" : "scan");
        EXPECT_EQ(a.AudioEnd, audio);
        EXPECT_EQ(a.AverageBitRate, 128u);
        EXPECT_NEAR(static_cast<double>(a.DurationMs), decodedMs(encoded, info), 30.0);
        if (info) {
            EXPECT_EQ(a.DurationMs, 3000);
        }
    }
}

TEST(MeasureAudio, FileThatIsNotOpenGivesTheEmptyResult) {
    ByteFile file;
    const AudioLength a = MeasureAudio(file);
    EXPECT_EQ(a.AudioStart, 0);
    EXPECT_EQ(a.AudioEnd, 0);
    EXPECT_EQ(a.DurationMs, 0);
    EXPECT_EQ(a.Method, "");
}

// --- Real encoder output -----------------------------------------------------------------------

// The reference is Debian's lame decoding the same file. Like is compared with like: when the
// LAME tag gives the encoder delay and padding, both the decoder and MeasureAudio take them off,
// so the decoded length is the source's. Without the tag the measurement counts every sample the
// frames hold, and the decoder drops 529 samples (its own delay) at the start: those are added
// back to the decoded count.
constexpr std::int64_t kLameDecoderDelay = 529;

struct LameCase {
    const char* name;
    LameJob job;
    const char* method;
    bool variable;
    bool lameTag;  // a Xing or Info header with the LAME tag
};

void PrintTo(const LameCase& c, std::ostream* os) {
    *os << c.name;
}

class LameLengthTest : public testing::TestWithParam<LameCase> {};

double decodedMs(const std::filesystem::path& path, bool lameTag) {
    const Decoded d = decodeWithLame(path);
    return static_cast<double>(d.samples + (lameTag ? 0 : kLameDecoderDelay)) * 1000.0 / d.sampleRate;
}

TEST_P(LameLengthTest, WithinThirtyMillisecondsOfTheDecoder) {
    const LameCase& c = GetParam();
    if (lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    const auto& path = EncodedOnce(c.job);
    const AudioLength a = measure(path);
    EXPECT_EQ(a.Method, c.method);
    EXPECT_EQ(a.Variable, c.variable);
    const double reference = decodedMs(path, c.lameTag);
    RecordProperty("measured_ms", std::to_string(a.DurationMs));
    RecordProperty("decoded_ms", std::to_string(reference));
    EXPECT_NEAR(static_cast<double>(a.DurationMs), reference, 30.0);
    if (c.lameTag) {
        EXPECT_EQ(a.DurationMs, std::lround(c.job.seconds * 1000));  // gapless: the source's length
    }
    EXPECT_GT(a.AverageBitRate, 0u);
}

LameJob job(const char* args, double seconds = 8, int sampleRate = 44100, bool mono = false) {
    LameJob j;
    j.args = args;
    j.seconds = seconds;
    j.sampleRate = sampleRate;
    j.mono = mono;
    return j;
}

LameJob tagged(LameJob j) {
    j.title = "Title";
    j.artist = "Artist";
    j.album = "Album";
    return j;
}

// 8 seconds, so that the constant streams are longer than the search window and the bytes decide.
INSTANTIATE_TEST_SUITE_P(
    Table, LameLengthTest,
    testing::Values(LameCase{"CbrWithInfoHeader", job("-b 128"), "xing", false, true},
                    LameCase{"CbrWithoutHeader", job("-b 128 -t"), "cbr", false, false},
                    LameCase{"CbrWithoutHeaderTagged", tagged(job("-b 192 -t")), "cbr", false, false},
                    LameCase{"VbrWithXing", job("-V 2"), "xing", true, true},
                    LameCase{"VbrWithoutHeader", job("-V 2 -t"), "scan", true, false},
                    LameCase{"VbrWithoutHeaderLong", job("-V 0 -t", 30), "scan", true, false},
                    LameCase{"Mpeg2MonoVbr", job("-V 4", 8, 16000, true), "xing", true, true},
                    // 144-byte frames cannot hold the Info header and LAME tag, so lame leaves them
                    // out; the decoder's 529 samples are 33 ms at 16000 Hz.
                    LameCase{"Mpeg2MonoCbrWithoutRoomForInfo", job("-b 32", 8, 16000, true), "scan", false,
                             false},
                    // Free format: every frame's header has bit-rate index 0.
                    LameCase{"FreeFormatWithInfoHeader", job("--freeformat -b 400"), "xing", false, true},
                    LameCase{"FreeFormatWithoutHeader", job("--freeformat -b 400 -t"), "scan", false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LameLength, BigPictureInFrontOfTheAudio) {
    if (lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    // A 500 KB picture whose bytes look like frames throughout: the audio starts behind the tag.
    Bytes picture = Concat({ToBytes(std::string("\0image/jpeg\0\x03\0", 14)), frames(kStereo128, 417, 1200)});
    picture.resize(500 * 1000 + 14);
    Id3v2Tag tag;
    tag.add(Id3v2Frame("TIT2", Latin1Text("With a picture"))).add(Id3v2Frame("APIC", picture));
    const Bytes front = tag.bytes();
    TempDir dir;
    const auto path = dir / "picture.mp3";
    PlaceMp3WithTags(path, front, id3v1());

    const AudioLength a = measure(path);
    EXPECT_EQ(a.AudioStart, static_cast<std::int64_t>(front.size()));
    EXPECT_EQ(a.AudioEnd, static_cast<std::int64_t>(std::filesystem::file_size(path)) - 128);
    EXPECT_EQ(a.Method, "xing");
    EXPECT_EQ(a.DurationMs, 1000);  // PlaceMp3WithTags holds one second of lame's 128 kbit/s output
    EXPECT_NEAR(static_cast<double>(a.DurationMs), decodedMs(path, true), 30.0);
}

// ffmpeg's own muxer, told to leave out the Xing header, behind the ID3v2.4 tag it writes: a VBR
// stream (a tone with noise every other quarter second) whose every frame must be walked.
TEST(FfmpegLength, VbrWithoutXingHeaderBehindItsId3v24Tag) {
    if (lameVersion().empty() || std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame or ffmpeg is not installed";
    TempDir dir;
    const auto path = dir / "ffmpeg.mp3";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "
        "\"aevalsrc=exprs='0.4*sin(2*PI*440*t)+0.4*(random(0)-0.5)*gt(mod(t\\,0.5)\\,0.25)|0.4*sin(2*PI*440*"
        "t)'"
        ":s=44100:d=8\" -c:a libmp3lame -q:a 2 -write_xing 0 -id3v2_version 4 "
        "-metadata artist='Sigur R\xc3\xb3s' -metadata album='\xc3\x81g\xc3\xa6tis byrjun' '" +
        path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const AudioLength a = measure(path);
    EXPECT_EQ(a.Method, "scan");
    EXPECT_TRUE(a.Variable);
    EXPECT_NEAR(static_cast<double>(a.DurationMs), decodedMs(path, false), 30.0);

    ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    const ModernTags tags = ReadModernTags(file);
    EXPECT_EQ(tags.Artist.text, "Sigur R\xc3\xb3s");
    EXPECT_EQ(tags.Artist.source, "ID3v2.4");
    EXPECT_EQ(tags.Album.text, "\xc3\x81g\xc3\xa6tis byrjun");
}

}  // namespace
