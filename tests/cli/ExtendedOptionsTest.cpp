// "all tag versions" and "exact durations" through ploqmaker-cli list: names from ID3v2.4 and
// APEv2 tags that the classic readers do not read, the length of the audio rather than of the
// file; and without the options the classic list, unchanged.

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;

class ExtendedOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // An ID3v2.4 tag with UTF-8 texts and a year from TDRC.
        Id3v2Tag v24;
        v24.major = 4;
        v24.add(Id3v24Frame("TPE1", Utf8Text("Caf\u00e9 Band")))
            .add(Id3v24Frame("TALB", Utf8Text("Modern Album")))
            .add(Id3v24Frame("TDRC", Utf8Text("2019-05-01")));
        PlaceMp3WithTags(dir / "Folder-Four" / "01.mp3", v24.bytes());
        // An APEv2 tag at the end, before an ID3v1 tag that only holds a year.
        ApeTag ape;
        ape.add("Artist", "Ape Artist").add("Album", "Ape Album");
        Id3v1Block v1;
        v1.year = "1999";
        PlaceMp3WithTags(dir / "Folder-Ape" / "01.mp3", {}, Concat({ape.bytes(), v1.bytes()}));
        // A 500 KB picture in front of one second of 128 kbit/s audio: the file's length makes
        // 33 seconds of it, the audio is 1 s.
        Id3v2Tag picture;
        picture.add(Id3v2Frame("TPE1", Latin1Text("Pictured"))).add(Id3v2Frame("APIC", Bytes(500000, 0x55)));
        PlaceMp3WithTags(dir / "Folder-Picture" / "01.mp3", picture.bytes());
    }
    RunResult List(std::vector<std::string> options) const {
        std::vector<std::string> args = {"list", "--defaults", "-t", "%I|%A|%Y|%D|%B", "-w", "artist=0",
                                         "-w",   "album=0",    "-w", "duration=0",     "-w", "year=0"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.path().string());
        return RunCli(args);
    }
    TempDir dir;
};

TEST_F(ExtendedOptions, AllTagVersionsAndExactDurations) {
    const auto classic = List({});
    EXPECT_EQ(classic.status, 0) << classic.err;
    // The classic readers see neither the 2.4 nor the APEv2 names, and time the picture too.
    EXPECT_EQ(classic.out,
              "Folder|Ape|1999|0:00:01|128\n"
              "Folder|Four||0:00:01|128\n"
              "Pictured|Picture||0:00:32|128\n");

    const auto modern = List({"--all-tags", "--exact-duration"});
    EXPECT_EQ(modern.status, 0) << modern.err;
    EXPECT_EQ(modern.out,
              "Ape Artist|Ape Album|1999|0:00:01|128\n"
              "Caf\u00e9 Band|Modern Album|2019|0:00:01|128\n"
              "Pictured|Picture||0:00:01|128\n");
}

// The options come from the settings file when the command line says nothing.
TEST_F(ExtendedOptions, TheSettingsChooseTheOptions) {
    const auto ini = dir.write("ploq.ini", "[ploqmaker]\r\nmoderntags=1\r\nexactduration=1\r\n");
    auto args = std::vector<std::string>{
        "list", "--settings", ini.string(), "-t",         "%I|%D",
        "-w",   "artist=0",   "-w",         "duration=0", (dir / "Folder-Picture").string()};
    EXPECT_EQ(RunCli(args).out, "Pictured|0:00:01\n");
    args.insert(args.begin() + 3, {"--no-all-tags", "--no-exact-duration"});
    EXPECT_EQ(RunCli(args).out, "Pictured|0:00:32\n");
}

// --classic and --modern set the whole reading whatever the settings say; a single option given
// too changes that one; --defaults is the classic reading.
TEST_F(ExtendedOptions, ClassicAndModernSetTheWholeReading) {
    const std::string classic = List({}).out;
    const std::string modern = List({"--unicode", "--all-tags", "--exact-duration"}).out;
    ASSERT_NE(classic, modern);
    const auto run = [&](const std::string& settings, std::vector<std::string> options) {
        std::vector<std::string> args = {"list",
                                         "--settings",
                                         dir.write("ploq.ini", settings).string(),
                                         "-t",
                                         "%I|%A|%Y|%D|%B",
                                         "-w",
                                         "artist=0",
                                         "-w",
                                         "album=0",
                                         "-w",
                                         "duration=0",
                                         "-w",
                                         "year=0"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.path().string());
        const RunResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string allOn = "[ploqmaker]\r\nunicode=1\r\nmoderntags=1\r\nexactduration=1\r\n";
    EXPECT_EQ(run(allOn, {}), modern);
    EXPECT_EQ(run(allOn, {"--classic"}), classic);
    EXPECT_EQ(run("", {}), classic);  // no keys: classic
    EXPECT_EQ(run("", {"--modern"}), modern);
    EXPECT_EQ(run(allOn, {"--classic", "--all-tags"}), List({"--all-tags"}).out);
    EXPECT_EQ(List({"--modern"}).out, modern);
    EXPECT_EQ(RunCli({"list", "--classic", "--modern", dir.path().string()}).status, 2);
}

// inspect --modern shows what both extended readers found, --classic neither.
TEST_F(ExtendedOptions, InspectClassicAndModern) {
    const std::string file = (dir / "Folder-Four" / "01.mp3").string();
    const std::string both = RunCli({"inspect", "--all-tags", "--exact-duration", file}).out;
    EXPECT_NE(both.find("Modern.Artist: Caf\u00e9 Band (ID3v2.4)"), std::string::npos) << both;
    EXPECT_EQ(RunCli({"inspect", "--modern", file}).out, both);
    EXPECT_EQ(RunCli({"inspect", "--classic", file}).out, RunCli({"inspect", file}).out);
}

}  // namespace
