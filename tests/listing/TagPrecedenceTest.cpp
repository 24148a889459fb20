// Where each text of an album comes from: the ID3v2 tag, else the ID3v1 tag (for the genre: the
// name of its genre number), else, for artist and album only, the folder's name. The files are
// built byte by byte with a different value in each source, so a source taken out of turn shows.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/MPEGaudio.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/TempDir.h"
#include "audio/AudioReader.h"
#include "listing/Album.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Id3v1Block;

// artist, album, year, genre, comment
using Texts = std::array<std::string, 5>;

constexpr const char* kFolder = "/music/Folder_Band-Folder_Album";

struct TagCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> v2;  // frame ID and text; none: no ID3v2 tag
    std::optional<Id3v1Block> v1;
    Texts want;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes FileOf(const TagCase& c) {
    Bytes v2;
    if (!c.v2.empty()) {
        test::Id3v2Tag tag;
        for (const auto& [id, text] : c.v2)
            tag.add(test::Id3v2Frame(id, id == "COMM" ? test::ToBytes("\0eng\0"s + text)  // no description
                                                      : test::Latin1Text(text)));
        v2 = tag.bytes();
    }
    // 128 kbit/s stereo, 417-byte frames
    return test::Concat({v2, test::frames(test::Header{}, 417, 10), c.v1 ? c.v1->bytes() : Bytes{}});
}

Id3v1Block FullV1(std::uint8_t genre = 17) {
    Id3v1Block v1;
    v1.artist = "V1 Artist";
    v1.album = "V1 Album";
    v1.year = "1991";
    v1.comment = "v1 note";
    v1.genre = genre;  // 17: "Rock"
    return v1;
}

Id3v1Block GenreOnlyV1(std::uint8_t genre) {
    Id3v1Block v1;
    v1.genre = genre;
    return v1;
}

const std::vector<std::pair<std::string, std::string>> kFullV2 = {
    {"TPE1", "V2 Artist"}, {"TALB", "V2 Album"}, {"TYER", "2002"}, {"TCON", "Jazz"}, {"COMM", "v2 note"}};

class TagPrecedence : public testing::TestWithParam<TagCase> {};

TEST_P(TagPrecedence, EachTextFromTheFirstSourceThatHasIt) {
    const TagCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir.write("a.mp3", FileOf(c));
    TMPEGaudio audio;
    ASSERT_TRUE(audio.ReadFromFile(file.string()));
    ASSERT_EQ(audio.ID3v2().Exists(), !c.v2.empty());
    ASSERT_EQ(audio.ID3v1().Exists(), c.v1.has_value());
    // The file as the lister folds it into an album of the folder.
    ByteFile reader;
    FileFacts facts;
    ReadAudioFile(reader, file.string(), "a.mp3", ReadOptions{}, facts);
    AlbumFold fold("");
    fold.add(kFolder, true, false, std::move(facts));
    const std::optional<Album> album = fold.finish();
    ASSERT_TRUE(album);
    EXPECT_EQ((Texts{album->artist.line, album->album.line, album->year.line, album->genre.line,
                     album->comment.line}),
              c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TagPrecedence,
    testing::Values(
        TagCase{"BothTagsV2Wins", kFullV2, FullV1(), {"V2 Artist", "V2 Album", "2002", "Jazz", "v2 note"}},
        TagCase{"OnlyV2", kFullV2, std::nullopt, {"V2 Artist", "V2 Album", "2002", "Jazz", "v2 note"}},
        TagCase{"OnlyV1", {}, FullV1(), {"V1 Artist", "V1 Album", "1991", "Rock", "v1 note"}},
        // Each field on its own: what the ID3v2 tag lacks comes from the ID3v1 tag.
        TagCase{"V2ArtistYearCommentOnly",
                {{"TPE1", "V2 Artist"}, {"TYER", "2002"}, {"COMM", "v2 note"}},
                FullV1(),
                {"V2 Artist", "V1 Album", "2002", "Rock", "v2 note"}},
        TagCase{"V2AlbumGenreOnly",
                {{"TALB", "V2 Album"}, {"TCON", "Jazz"}},
                FullV1(),
                {"V1 Artist", "V2 Album", "1991", "Jazz", "v1 note"}},
        // A frame with no text is no value.
        TagCase{"EmptyV2FramesCountAsAbsent",
                {{"TPE1", ""}, {"TALB", ""}, {"TYER", ""}, {"TCON", ""}, {"COMM", ""}},
                FullV1(),
                {"V1 Artist", "V1 Album", "1991", "Rock", "v1 note"}},
        // Only artist and album fall back to the folder's name, each on its own.
        TagCase{"NoTags", {}, std::nullopt, {"Folder Band", "Folder Album", "", "", ""}},
        TagCase{"V1ArtistAlbumFromFolder",
                {},
                [] {
                    Id3v1Block v1;
                    v1.artist = "V1 Artist";
                    return v1;
                }(),
                {"V1 Artist", "Folder Album", "", "", ""}},
        TagCase{"V2AlbumArtistFromFolder",
                {{"TALB", "V2 Album"}},
                std::nullopt,
                {"Folder Band", "V2 Album", "", "", ""}},
        // The ID3v1 genre is the name of its number, from the first to the last named one; a
        // number without a name is an empty genre, and the ID3v2 genre still comes first.
        TagCase{
            "GenreNumberZeroIsBlues", {}, GenreOnlyV1(0), {"Folder Band", "Folder Album", "", "Blues", ""}},
        TagCase{"GenreNumber147IsSynthpop",
                {},
                GenreOnlyV1(147),
                {"Folder Band", "Folder Album", "", "Synthpop", ""}},
        TagCase{"GenreNumber148HasNoName", {}, GenreOnlyV1(148), {"Folder Band", "Folder Album", "", "", ""}},
        TagCase{"GenreNumber255HasNoName", {}, FullV1(255), {"V1 Artist", "V1 Album", "1991", "", "v1 note"}},
        TagCase{"V2GenreBeforeANamelessNumber",
                {{"TCON", "Jazz"}},
                FullV1(200),
                {"V1 Artist", "V1 Album", "1991", "Jazz", "v1 note"}}),
    [](const testing::TestParamInfo<TagCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ploq
