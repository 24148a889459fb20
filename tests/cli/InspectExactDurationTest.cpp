// ploqmaker-cli inspect --exact-duration on files whose audio the classic frame search does not
// find: the extended reader measures it, and the classic facts stay what they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/FrameBuilder.h"
#include "fixtures/Lame.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;

// The JSON line's text from key on, up to the length of what is expected.
std::string From(const std::string& json, const std::string& expected) {
    const auto key = json.find(expected.substr(0, expected.find(':') + 1));
    return key == std::string::npos ? "(missing)" : json.substr(key, expected.size());
}

struct InspectCase {
    const char* name;
    Bytes file;
    std::vector<std::string> expected;  // pieces of the JSON line, each from its key on
};

void PrintTo(const InspectCase& c, std::ostream* os) {
    *os << c.name;
}

class InspectExactDuration : public testing::TestWithParam<InspectCase> {};

TEST_P(InspectExactDuration, ExtendedReaderMeasuresTheAudio) {
    const InspectCase& c = GetParam();
    if (c.file.empty()) GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    const auto path = dir.write("a.mp3", c.file).string();
    const RunResult r = RunCli({"inspect", "--json", "--exact-duration", path});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& piece : c.expected) EXPECT_EQ(From(r.out, piece), piece);
}

// 3 seconds of lame's 128 kbit/s output (an Info header with its frame count) behind 32 ID3v2
// tags of 4 KiB each: the classic reader looks for a frame behind the first tag and in the middle
// of the file, both among the tags, and finds none.
Bytes behindTags(int tags) {
    if (lameVersion().empty()) return {};
    Bytes bytes;
    for (int i = 0; i < tags; ++i) {
        Id3v2Tag tag;
        tag.add(Id3v2Frame("TIT2", Latin1Text("Tag " + std::to_string(i)))).add(Bytes(4000, 0));
        const Bytes b = tag.bytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    LameJob job;
    const Bytes audio = readAll(EncodedOnce(job));
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    return bytes;
}

// 100 frames of 128 kbit/s at 44100 Hz, each followed by 1 to 300 bytes of junk.
Bytes junkAfterEveryFrame() {
    Bytes b;
    for (std::size_t i = 0; i < 100; ++i) {
        const Bytes f = frame(Header{}, 417);
        b.insert(b.end(), f.begin(), f.end());
        b.insert(b.end(), 1 + (i * 37) % 300, static_cast<std::uint8_t>(i * 7));
    }
    return b;
}

// 100 free-format frames: bit-rate index 0, 1306 bytes (400 kbit/s at 44100 Hz), none padded.
Bytes freeFormat() {
    Header h;
    h.bitRateIndex = 0;
    return frames(h, 1306, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, InspectExactDuration,
    testing::Values(
        InspectCase{"ThirtyTwoLeadingTags",
                    behindTags(32),
                    {"\"Frame\":{\"Found\":false", "\"DurationMs\":3000,\"DurationMethod\":\"xing\"",
                     "\"AverageBitRate\":128,\"FreeFormat\":false,\"FramesApart\":false"}},
        InspectCase{"JunkAfterEveryFrame",
                    junkAfterEveryFrame(),
                    {"\"Frame\":{\"Found\":false", "\"DurationMs\":2612,\"DurationMethod\":\"scan\"",
                     "\"AverageBitRate\":128,\"FreeFormat\":false,\"FramesApart\":true"}},
        InspectCase{"FreeFormat",
                    freeFormat(),
                    {"\"Frame\":{\"Found\":false", "\"DurationMs\":2612,\"DurationMethod\":\"scan\"",
                     "\"AverageBitRate\":400,\"FreeFormat\":true,\"FramesApart\":false"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The albums of those files are listed with exact durations, and a folder whose file holds no
// audio at all gets its line too, flagged no-audio, with its size. The classic reading lists what
// it always did: the album of plain frames alone.
TEST(ListExactDuration, AlbumsTheExtendedReaderFindsAudioInAreListed) {
    const Bytes tagged = behindTags(32);
    if (tagged.empty()) GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    dir.write("tree/Band-Tags/a.mp3", tagged);
    dir.write("tree/Band-Junk/a.mp3", junkAfterEveryFrame());
    dir.write("tree/Band-Free/a.mp3", freeFormat());
    Bytes garbage(40000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 13 + 7);
    dir.write("tree/Band-Garbage/a.mp3", garbage);
    dir.write("tree/Band-Plain/a.mp3", frames(Header{}, 417, 100));
    const std::string tree = (dir / "tree").string();
    const std::vector<std::string> line = {"list",    "--defaults", "-t",         "%A|%D|%B|%S", "-w",
                                           "album=0", "-w",         "duration=0", "-w",          "bitrate=0"};
    const auto run = [&](std::vector<std::string> args) {
        args.push_back(tree);
        const RunResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(run(line), "Plain|0:00:02|128|44100\n");
    std::vector<std::string> exact = line;
    exact.push_back("--exact-duration");
    EXPECT_EQ(run(exact),
              "Free|0:00:03|400|44100\n"
              "Garbage|0:00:00|0|0\n"
              "Junk|0:00:03|128|44100\n"
              "Plain|0:00:03|128|44100\n"
              "Tags|0:00:03|128|44100\n");
    exact.insert(exact.end(), {"--format", "csv"});
    const std::string csv = run(exact);
    EXPECT_NE(csv.find("Band-Garbage,,Band,Garbage,,,,1,0,40000,,false,,,,,untagged;no-audio\r\n"),
              std::string::npos)
        << csv;
}

}  // namespace
