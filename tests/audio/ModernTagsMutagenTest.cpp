// The all-tag-versions reader against mutagen (a peer) on tags that real files carry and that
// once made the two disagree, each rebuilt byte by byte: a frame with an ID no version defines,
// ID3v2.2 IDs inside a 2.3 tag, the extended-header flag without an extended header, a frame
// size one byte past the tag, ID3v1 fields with bytes after their zero byte. For each, title,
// artist, album and year as both read them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/ModernTags.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace {

using namespace ploq::test;

// Title, artist, album and year as mutagen reads them (ID3v2, or the ID3v1 tag it falls back
// to), "|" between them.
constexpr const char* MutagenRead = R"py(
import sys
from mutagen.id3 import ID3
try:
    t = ID3(sys.argv[1])
except Exception:
    t = {}
def get(*ids):
    for i in ids:
        if i in t and str(t[i].text[0]).strip():
            return str(t[i].text[0]).strip()
    return ""
print("|".join([get("TIT2"), get("TPE1"), get("TALB"), get("TDRC", "TYER")[:4]]))
)py";

struct MutagenCase {
    const char* name;
    Bytes front, back;
    std::string want;  // title|artist|album|year, as both read them
};

void PrintTo(const MutagenCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<MutagenCase> Cases() {
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Song"));
    const Bytes artist = Id3v2Frame("TPE1", Latin1Text("Band"));
    const Bytes album = Id3v2Frame("TALB", Latin1Text("Record"));
    const Bytes year = Id3v2Frame("TYER", Latin1Text("1999"));
    std::vector<MutagenCase> cases;
    {
        Id3v2Tag tag;  // "Date" is no frame ID of any version: passed over by its size
        tag.add(title).add(Id3v2Frame("Date", Latin1Text("2001"))).add(artist).add(album).add(year);
        cases.push_back({"UnknownFrameId", tag.bytes(), {}, "Song|Band|Record|1999"});
    }
    {
        Id3v2Tag tag;  // 2.2 IDs, padded to four bytes, inside a 2.3 tag: the frames they name
        tag.add(title)
            .add(Id3v2Frame(std::string_view("TP1\0", 4), Latin1Text("Old")))
            .add(artist)
            .add(album)
            .add(Id3v2Frame(std::string_view("TYE\0", 4), Latin1Text("1998")))
            .add(year);
        cases.push_back({"Id3v22IdsInId3v23Tag", tag.bytes(), {}, "Song|Old|Record|1998"});
    }
    {
        Id3v2Tag tag;  // the flag says an extended header follows; the frames do
        tag.flags = 0x40;
        tag.add(title).add(artist).add(album);
        cases.push_back({"ExtendedHeaderFlagWithoutHeader", tag.bytes(), {}, "Song|Band|Record|"});
    }
    {
        Id3v2Tag tag;  // the last frame's size counts one byte more than the tag holds
        tag.add(title).add(artist).add(Id3v2Frame("TALB", Latin1Text("Record"), 8));
        cases.push_back({"FrameSizeOneBytePastTheTag", tag.bytes(), {}, "Song|Band|Record|"});
    }
    {
        Id3v1Block v1;  // each field ends at its zero byte; an older, longer value's rest follows
        v1.title = std::string("Short\0Longer old title", 22);
        v1.artist = std::string("Pavel Dobes\0\xF0\xA6Q \x8BQ\x85", 18);
        v1.album = "Record";
        v1.year = "1999";
        cases.push_back({"Id3v1FieldsEndAtTheirZeroByte", {}, v1.bytes(), "Short|Pavel Dobes|Record|1999"});
    }
    return cases;
}

class ModernTagsMutagenTest : public testing::TestWithParam<MutagenCase> {};

TEST_P(ModernTagsMutagenTest, AgreesWithMutagen) {
    const MutagenCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "song.mp3";
    PlaceMp3WithTags(path, c.front, c.back);
    // PLOQ_FIXTURE_OUT keeps the fixtures (the agreement table of the closing note is made from them).
    if (const char* out = std::getenv("PLOQ_FIXTURE_OUT"))
        std::filesystem::copy_file(path, std::filesystem::path(out) / (std::string(c.name) + ".mp3"),
                                   std::filesystem::copy_options::overwrite_existing);

    ploq::ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    const ploq::ModernTags tags = ploq::ReadModernTags(file);
    const std::string ours =
        tags.Title.text + "|" + tags.Artist.text + "|" + tags.Album.text + "|" + tags.Year.text;
    EXPECT_EQ(ours, c.want);

    const RunResult mutagen = RunProgram("/usr/bin/python3", {"-c", MutagenRead, path.string()});
    ASSERT_EQ(mutagen.status, 0) << mutagen.err;
    EXPECT_EQ(mutagen.out, c.want + "\n");
}

INSTANTIATE_TEST_SUITE_P(RealWorldFaults, ModernTagsMutagenTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MutagenCase>& param) { return param.param.name; });

}  // namespace
