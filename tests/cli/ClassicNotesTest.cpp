// A classic run says what the classic reading could not show, with the option that reads it,
// and its records lose nothing: they take every text from the file's own encoding.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ploq::test;

Id3v2Tag Tag(std::uint8_t major, const Bytes& artist, const Bytes& album) {
    Id3v2Tag tag;
    tag.major = major;
    if (major == 4) {
        tag.add(Id3v24Frame("TPE1", artist)).add(Id3v24Frame("TALB", album));
    } else {
        tag.add(Id3v2Frame("TPE1", artist)).add(Id3v2Frame("TALB", album));
    }
    return tag;
}

// One album for each thing the classic reading passes over, and a plain one.
class ClassicNotes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const fs::path all = *dir_ / "all", plain = *dir_ / "plain";
        const Bytes plainTag = Tag(3, Latin1Text("Plain"), Latin1Text("Album")).bytes();
        PlaceMp3WithTags(plain / "Plain/01.mp3", plainTag);
        PlaceMp3WithTags(all / "Plain/01.mp3", plainTag);
        // ID3v2.4 in two albums, ID3v2.2-free, one APEv2 album: three albums with skipped tags.
        PlaceMp3WithTags(all / "V24-One/01.mp3",
                         Tag(4, Utf8Text("Sigur R\xc3\xb3s"), Utf8Text("Takk")).bytes());
        PlaceMp3WithTags(all / "V24-Two/01.mp3", Tag(4, Utf8Text("M\xc3\xbam"), Utf8Text("Sing")).bytes());
        ApeTag ape;
        ape.add("Artist", "Ape Artist").add("Album", "Ape Album");
        PlaceMp3WithTags(all / "Ape-Album/01.mp3", {}, ape.bytes());
        // UTF-16 names no code page 1252 holds: 3 + 6 + 2 + 4 characters.
        PlaceMp3WithTags(all / "Cyrillic/01.mp3",
                         Tag(3, Utf16Text(u"Кин", false), Utf16Text(u"Группа", false)).bytes());
        PlaceMp3WithTags(all / "Cjk/01.mp3",
                         Tag(3, Utf16Text(u"歌手", false), Utf16Text(u"アルバム", false)).bytes());
        // A cover picture of 40,000 bytes: more than two seconds at 128 kbit/s.
        Id3v2Tag cover = Tag(3, Latin1Text("Covered"), Latin1Text("Art"));
        Bytes picture = {0, 'i', 'm', 'a', 'g', 'e', '/', 'j', 'p', 'e', 'g', 0, 3, 0};
        picture.resize(40000, 0x55);
        cover.add(Id3v2Frame("APIC", picture));
        PlaceMp3WithTags(all / "Cover/01.mp3", cover.bytes());
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static fs::path Tree(const char* name) { return *dir_ / name; }
    static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> ClassicNotes::dir_;

TEST_F(ClassicNotes, AClassicRunSaysWhatItPassedOverWithTheOptionThatReadsIt) {
    const RunResult classic = RunCli({"list", "--defaults", Tree("all").string()});
    ASSERT_EQ(classic.status, 0) << classic.err;
    EXPECT_EQ(
        classic.err,
        "ploqmaker-cli: 15 characters could not be shown in code page 1252; use --unicode to keep them\n"
        "ploqmaker-cli: 3 albums have ID3v2.4 or APEv2 tags that the classic reading skips: use --all-tags\n"
        "ploqmaker-cli: 1 album has cover art or other tags that count in their durations: use "
        "--exact-duration\n");
    // Each option reads what its note is about, and then its note goes.
    const RunResult modern =
        RunCli({"list", "--defaults", "--unicode", "--all-tags", "--exact-duration", Tree("all").string()});
    ASSERT_EQ(modern.status, 0) << modern.err;
    EXPECT_EQ(modern.err, "");
    const RunResult tags = RunCli({"list", "--defaults", "--all-tags", Tree("all").string()});
    EXPECT_EQ(tags.err.find("the classic reading skips"), std::string::npos) << tags.err;
    // Nothing passed over, nothing said.
    const RunResult plain = RunCli({"list", "--defaults", Tree("plain").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
}

// The records of a classic run hold the names as the tags hold them, where its lines show "?".
TEST_F(ClassicNotes, TheRecordsOfAClassicRunAreLossless) {
    const RunResult lines = RunCli(
        {"list", "--defaults", "-t", "%I|%A", "-w", "artist=0", "-w", "album=0", Tree("all").string()});
    EXPECT_NE(lines.out.find("???|??????"), std::string::npos) << lines.out;
    const RunResult json = RunCli({"list", "--defaults", "--format", "json", Tree("all").string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"artist\":\"Кин\",\"album\":\"Группа\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"artist\":\"歌手\",\"album\":\"アルバム\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find('?'), std::string::npos) << json.out;
}

}  // namespace
