// The all-tag-versions reader on tags written by real taggers (Debian's id3v2, eyeD3 and
// python3-mutagen, installed by the Makefile's deps step) onto lame output: the values read are
// the values the tagger was given, and the audio starts where lame's first frame is.
// No Debian tagger writes ID3v2.2; ModernTagsTest covers it byte by byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ModernTags.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace {

using ploq::ModernTags;
using ploq::ModernValue;
using ploq::test::Bytes;
using ploq::test::TempDir;

// Debian's python, which has mutagen (another python3 may come first on PATH).
constexpr const char* Python = "/usr/bin/python3";

// Writes an ID3v2 tag with mutagen: argv[2] is the version, 3 or 4. Multi-value frames in 2.3
// are joined with "/" by mutagen itself (update_to_v23), which also turns TDRC into TYER.
constexpr const char* MutagenId3 = R"py(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TCON, COMM, TRCK
path, version = sys.argv[1], int(sys.argv[2])
tags = ID3()
tags.add(TPE1(encoding=3, text=["\u0401\u043b\u043a\u0430", "Guest"]))
tags.add(TALB(encoding=1, text=["\u0410\u043b\u044c\u0431\u043e\u043c"]))
tags.add(TIT2(encoding=0, text=["Caf\u00e9"]))
tags.add(TDRC(encoding=3, text=["2005-06-07"]))
tags.add(TCON(encoding=3, text=["(17)", "Pop"]))
tags.add(COMM(encoding=3, lang="eng", desc="", text=["Hi there"]))
tags.add(TRCK(encoding=3, text=["4/10"]))
if version == 3:
    tags.update_to_v23()
tags.save(path, v2_version=version)
)py";

constexpr const char* MutagenApe = R"py(
import sys
from mutagen.apev2 import APEv2
tags = APEv2()
tags["Artist"] = "\u0401\u043b\u043a\u0430"
tags["Album"] = "\u0410\u043b\u044c\u0431\u043e\u043c"
tags["Title"] = "Title"
tags["Year"] = "2006"
tags["Comment"] = "Said"
tags["Track"] = "2/5"
tags.save(sys.argv[1])
)py";

std::string Render(const ModernTags& tags) {
    const std::pair<const char*, const ModernValue*> fields[] = {
        {"Artist", &tags.Artist}, {"Album", &tags.Album},     {"Title", &tags.Title}, {"Year", &tags.Year},
        {"Genre", &tags.Genre},   {"Comment", &tags.Comment}, {"Track", &tags.Track}};
    std::string out;
    for (const auto& [name, value] : fields) {
        if (value->text.empty() && value->source.empty()) continue;
        if (!out.empty()) out += "; ";
        out += std::string(name) + "=" + value->text + " (" + value->source +
               (value->eightBit ? ", 8-bit" : "") + ")";
    }
    return out;
}

struct TaggerCase {
    const char* name;
    Bytes end;                                       // bytes appended to lame's file before tagging
    std::vector<std::vector<std::string>> commands;  // run in turn; "FILE" stands for the file
    std::string want;                                // Render of the result
    std::vector<std::string> bytes = {};             // for 8-bit values: "Field=raw bytes"
};

void PrintTo(const TaggerCase& c, std::ostream* os) {
    *os << c.name;
}

class ModernTagsTaggerTest : public testing::TestWithParam<TaggerCase> {};

TEST_P(ModernTagsTaggerTest, ReadsWhatTheTaggerWrote) {
    const auto& c = GetParam();
    ploq::test::LameJob job;
    job.seconds = 1;
    const Bytes audio = ploq::test::readAll(ploq::test::EncodedOnce(job));
    ASSERT_GT(audio.size(), 1000u);

    TempDir dir;
    Bytes untagged = audio;
    untagged.insert(untagged.end(), c.end.begin(), c.end.end());
    const auto path = dir.write("song.mp3", untagged);
    for (const auto& command : c.commands) {
        std::vector<std::string> args(command.begin() + 1, command.end());
        for (auto& arg : args)
            if (arg == "FILE") arg = path.string();
        const auto run = ploq::test::RunProgram(command.front(), args, {.setEnv = {"LC_ALL=C.UTF-8"}});
        ASSERT_EQ(run.status, 0) << command.front() << ": " << run.out << run.err;
    }

    ploq::ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    const ModernTags tags = ploq::ReadModernTags(file);
    EXPECT_EQ(Render(tags), c.want);
    for (const auto& expected : c.bytes) {
        const auto eq = expected.find('=');
        const std::string field = expected.substr(0, eq), raw = expected.substr(eq + 1);
        const ModernValue& v = field == "Artist" ? tags.Artist : field == "Title" ? tags.Title : tags.Album;
        EXPECT_EQ(v.bytes, raw) << field;
    }

    // The audio starts with lame's first frame, whatever the tagger put in front of it.
    const Bytes tagged = ploq::test::readAll(path);
    ASSERT_LE(tags.AudioStart + 1000, static_cast<std::int64_t>(tagged.size()));
    EXPECT_TRUE(std::equal(audio.begin(), audio.begin() + 1000, tagged.begin() + tags.AudioStart))
        << "AudioStart " << tags.AudioStart;
}

ploq::test::Id3v1Block Id3v1Rock() {
    ploq::test::Id3v1Block v1;
    v1.title = "v1 title";
    v1.genre = 17;
    return v1;
}

INSTANTIATE_TEST_SUITE_P(
    Taggers, ModernTagsTaggerTest,
    testing::Values(
        // id3lib's tool: ID3v2.3, ISO-8859-1 text, "(17)" for genre 17, and an ID3v1 tag too.
        TaggerCase{
            "Id3v2ToolV23",
            {},
            {{"/usr/bin/id3v2", "-a", "Bj\xF6rk", "-A", "Homogenic", "-t", "J\xF3ga", "-y", "1997", "-g",
              "17", "-c", "Comment text", "-T", "3/12", "FILE"}},
            "Artist=Bj\u00F6rk (ID3v2.3, 8-bit); Album=Homogenic (ID3v2.3, 8-bit); Title=J\u00F3ga (ID3v2.3, "
            "8-bit); Year=1997 (ID3v2.3, 8-bit); Genre=Rock (ID3v2.3, 8-bit); Comment=Comment text (ID3v2.3, "
            "8-bit); Track=3/12 (ID3v2.3, 8-bit)",
            {"Artist=Bj\xF6rk", "Title=J\xF3ga"}},
        TaggerCase{
            "EyeD3V24Utf8",
            {},
            {{"/usr/bin/eyeD3",
              "--to-v2.4",
              "--encoding",
              "utf8",
              "-a",
              "\u041C\u0443\u043C\u0438\u0439 \u0422\u0440\u043E\u043B\u043B\u044C",
              "-A",
              "\u041C\u043E\u0440\u0435",
              "-t",
              "\u0423\u0442\u0435\u043A\u0430\u0439",
              "--recording-date",
              "1997-05-01",
              "-G",
              "Rock",
              "-c",
              "\u00C9t\u00E9 \u263A",
              "-n",
              "3",
              "-N",
              "12",
              "FILE"}},
            "Artist=\u041C\u0443\u043C\u0438\u0439 \u0422\u0440\u043E\u043B\u043B\u044C (ID3v2.4); "
            "Album=\u041C\u043E\u0440\u0435 (ID3v2.4); Title=\u0423\u0442\u0435\u043A\u0430\u0439 (ID3v2.4); "
            "Year=1997 (ID3v2.4, 8-bit); Genre=Rock (ID3v2.4); Comment=\u00C9t\u00E9 \u263A (ID3v2.4); "
            "Track=03/12 (ID3v2.4)"},
        // eyeD3's release year is a TDRL frame, the last resort for the year.
        TaggerCase{"EyeD3V24ReleaseYear",
                   {},
                   {{"/usr/bin/eyeD3", "--to-v2.4", "-t", "Title", "-Y", "2002", "FILE"}},
                   "Title=Title (ID3v2.4); Year=2002 (ID3v2.4, 8-bit)"},
        TaggerCase{"EyeD3V23Utf16",
                   {},
                   {{"/usr/bin/eyeD3", "--to-v2.3", "--encoding", "utf16", "-a", "\u6771\u4EAC\u4E8B\u5909",
                     "-A", "\u6559\u80B2", "--recording-date", "2004", "-G", "Pop", "-n", "7", "FILE"}},
                   "Artist=\u6771\u4EAC\u4E8B\u5909 (ID3v2.3); Album=\u6559\u80B2 (ID3v2.3); Year=2004 "
                   "(ID3v2.3, 8-bit); "
                   "Genre=Pop (ID3v2.3); Track=07 (ID3v2.3)"},
        TaggerCase{
            "MutagenV24",
            {},
            {{Python, "-c", MutagenId3, "FILE", "4"}},
            "Artist=\u0401\u043B\u043A\u0430 / Guest (ID3v2.4); Album=\u0410\u043B\u044C\u0431\u043E\u043C "
            "(ID3v2.4); Title=Caf\u00E9 (ID3v2.4, 8-bit); Year=2005 (ID3v2.4); Genre=Rock / Pop (ID3v2.4); "
            "Comment=Hi there (ID3v2.4); Track=4/10 (ID3v2.4)",
            {"Title=Caf\xE9"}},
        TaggerCase{
            "MutagenV23",
            {},
            {{Python, "-c", MutagenId3, "FILE", "3"}},
            "Artist=\u0401\u043B\u043A\u0430/Guest (ID3v2.3); Album=\u0410\u043B\u044C\u0431\u043E\u043C "
            "(ID3v2.3); Title=Caf\u00E9 (ID3v2.3, 8-bit); Year=2005 (ID3v2.3); Genre=Rock/Pop (ID3v2.3); "
            "Comment=Hi there (ID3v2.3); Track=4/10 (ID3v2.3)"},
        TaggerCase{
            "MutagenApe",
            {},
            {{Python, "-c", MutagenApe, "FILE"}},
            "Artist=\u0401\u043B\u043A\u0430 (APEv2); Album=\u0410\u043B\u044C\u0431\u043E\u043C (APEv2); "
            "Title=Title (APEv2); Year=2006 (APEv2); Comment=Said (APEv2); Track=2/5 (APEv2)"},
        // An ID3v1 tag written after the APEv2 tag: each field from the first source that has it.
        TaggerCase{
            "MutagenApeThenId3v1",
            {},
            {{Python, "-c", MutagenApe, "FILE"},
             {"/usr/bin/id3v2", "-1", "-a", "v1 artist", "-g", "17", "FILE"}},
            "Artist=\u0401\u043B\u043A\u0430 (APEv2); Album=\u0410\u043B\u044C\u0431\u043E\u043C (APEv2); "
            "Title=Title (APEv2); Year=2006 (APEv2); Genre=Rock (ID3v1, 8-bit); Comment=Said (APEv2); "
            "Track=2/5 (APEv2)"},
        // mutagen appends an APEv2 tag after an ID3v1 tag that is already there. The APEv2 tag is
        // then the last thing in the file and is read; the ID3v1 tag is no longer the last 128
        // bytes, where the classic reader looks, so its genre is not found.
        TaggerCase{
            "MutagenApeAfterId3v1",
            Id3v1Rock().bytes(),
            {{Python, "-c", MutagenApe, "FILE"}},
            "Artist=\u0401\u043B\u043A\u0430 (APEv2); Album=\u0410\u043B\u044C\u0431\u043E\u043C (APEv2); "
            "Title=Title (APEv2); Year=2006 (APEv2); Comment=Said (APEv2); Track=2/5 (APEv2)"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
