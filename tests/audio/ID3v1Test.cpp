/*
 * Checks how TID3v1 reads the 128-byte block at the end of a file. Cases() pairs bytes built in
 * memory with the values expected of them; the parameterised test writes each file to a temporary
 * folder, reads it and passes tag and expectation to ExpectFields. A default Want is also the
 * reset state, so one comparison serves untagged files, failed reads and ResetData. The tests
 * after the table cover a tag object used again, paths that are no regular files, a file beyond 4
 * GiB and the genre names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ID3v1.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"

namespace {

using namespace std::string_literals;
using ploq::TID3v1;
using ploq::test::Bytes;
using ploq::test::Concat;
using ploq::test::Id3v1Block;
using ploq::test::TempDir;

// Audio-like filler that holds no mark.
Bytes Audio(std::size_t n) {
    return Bytes(n, 0xFF);
}

// The defaults are what a tag holds after a reset. "ok" is the result of the read, not the
// presence of a tag: a long enough file without a tag gives ok true and exists false.
struct Want {
    bool ok = true;
    bool exists = false;
    std::uint8_t version = 1;
    std::string title, artist, album, year, comment;
    std::uint8_t track = 0;
    std::uint8_t genreCode = 255;
    std::string genre;
};

// The name becomes part of the test's name, so it must be unique in the table and hold no spaces
// or punctuation.
struct Case {
    const char* name;
    Bytes file;
    Want want;
};

// Case names, not their bytes, in test listings and failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Only the result differs from the defaults, because a failed read must leave the reset values
// behind.
Want Failed() {
    Want w;
    w.ok = false;
    return w;
}

// EXPECT rather than ASSERT, so one run shows each field that differs. want.ok is not looked at
// here; callers check the result of the read themselves.
void ExpectFields(const TID3v1& tag, const Want& want) {
    EXPECT_EQ(tag.Exists(), want.exists);
    EXPECT_EQ(tag.TagVersion(), want.version);
    EXPECT_EQ(tag.Title(), want.title);
    EXPECT_EQ(tag.Artist(), want.artist);
    EXPECT_EQ(tag.Album(), want.album);
    EXPECT_EQ(tag.Year(), want.year);
    EXPECT_EQ(tag.Comment(), want.comment);
    EXPECT_EQ(tag.Track(), want.track);
    EXPECT_EQ(tag.GenreCode(), want.genreCode);
    EXPECT_EQ(tag.Genre(), want.genre);
}

Want Tag(std::uint8_t version, std::string comment, std::uint8_t track = 0) {
    Want w;
    w.exists = true;
    w.version = version;
    w.comment = std::move(comment);
    w.track = track;
    return w;
}

Want Genre(std::uint8_t code, std::string name) {
    Want w = Tag(1, "");
    w.genreCode = code;
    w.genre = std::move(name);
    return w;
}

Bytes WithGenre(std::uint8_t code) {
    Id3v1Block b;
    b.genre = code;
    return b.bytes();
}

// 28 letters fill the comment's bytes 97 to 124 of the block, which leaves 125 and 126, the two
// that decide the version, to each case.
const std::string Letters28 = "ABCDEFGHIJKLMNOPQRSTUVWXYZab";

std::vector<Case> Cases() {
    std::vector<Case> cases;

    {  // One byte short of a block: the block would start before the file.
        Bytes file = Id3v1Block{}.bytes();
        file.pop_back();
        cases.push_back({"File127Bytes", file, Failed()});
    }
    cases.push_back({"EmptyFile", Bytes{}, Failed()});
    {
        Id3v1Block b;
        b.title = "Title";
        b.artist = "Artist";
        b.album = "Album";
        b.year = "1999";
        b.comment = "Comment";
        b.genre = 17;
        Want w = Tag(1, "Comment");
        w.title = "Title";
        w.artist = "Artist";
        w.album = "Album";
        w.year = "1999";
        w.genreCode = 17;
        w.genre = "Rock";
        cases.push_back({"Exactly128Bytes", b.bytes(), w});
    }
    {
        Id3v1Block b;
        b.mark = "tag";
        b.title = "Title";
        cases.push_back({"LowerCaseMarkIsNoTag", Concat({Audio(500), b.bytes()}), Want{}});
    }
    {  // "TAG" that is not at the start of the last 128 bytes is no tag.
        Id3v1Block b;
        // With one byte after the block, the last 128 bytes begin at "AG". The file is still
        // readable, so this is an untagged file and not a failure.
        cases.push_back({"MarkNotInLast128Bytes", Concat({b.bytes(), Audio(1)}), Want{}});
    }

    // Version rule over bytes 125 and 126.
    auto versioned = [](std::optional<std::uint8_t> b125, std::optional<std::uint8_t> b126) {
        Id3v1Block b;
        b.comment = Letters28;
        b.byte125 = b125;
        b.byte126 = b126;
        return Concat({Audio(3000), b.bytes()});
    };
    // In these rows the tag is version 1.1 (told as 2) when byte 125 is zero or a space and byte
    // 126 differs from it; byte 126 is then the track. Otherwise it is 1.0 (told as 1) and both
    // bytes belong to the comment.
    cases.push_back({"ZeroThenTrackIsV11", versioned(0, 5), Tag(2, Letters28, 5)});
    // The track is the byte's value, not the digit it shows: '7' is 55.
    cases.push_back({"SpaceThenDigitIsV11", versioned(' ', '7'), Tag(2, Letters28, 55)});
    cases.push_back({"SpaceThenZeroIsV11", versioned(' ', 0), Tag(2, Letters28, 0)});
    cases.push_back({"BothZeroIsV10", versioned(0, 0), Tag(1, Letters28)});
    cases.push_back({"SpaceThenSpaceIsV10", versioned(' ', ' '), Tag(1, Letters28)});
    // As comment text the two bytes follow the ordinary trimming: the Z stays and the zero after
    // it goes.
    cases.push_back({"LetterThenZeroIsV10", versioned('Z', 0), Tag(1, Letters28 + "Z")});
    cases.push_back({"LetterThenLetterIsV10", versioned('Y', 'Z'), Tag(1, Letters28 + "YZ")});

    {  // Text rule: bytes 0 to 32 go from the end only; bytes of 128 and above are characters.
        Id3v1Block b;
        b.title = std::string(30, ' ');
        b.artist = "  abc";
        // The s suffix keeps the inner zero byte; a plain literal would end at "ab".
        b.album = "ab\0cd"s;
        b.year = "99\t ";
        // The trailing 0x1F, 0x01 and space go and 0xE9 stays. Compared as a signed char, 0xE9
        // would be negative, count as below 32 and be cut off too.
        b.comment = "Caf\xE9\x1F\x01 ";
        Want w = Tag(1, "Caf\xE9");
        w.artist = "  abc";
        w.album = "ab\0cd"s;
        w.year = "99";
        cases.push_back({"TextRule", b.bytes(), w});
    }
    {  // A field filled to its width keeps all of it.
        Id3v1Block b;
        b.title = "123456789012345678901234567890";
        b.year = "2024";
        Want w = Tag(1, "");
        w.title = b.title;
        w.year = "2024";
        cases.push_back({"FullWidthFields", b.bytes(), w});
    }

    cases.push_back({"Genre0", WithGenre(0), Genre(0, "Blues")});
    cases.push_back({"Genre147", WithGenre(147), Genre(147, "Synthpop")});
    // 147 is the last code with a name. From 148 on the code is still reported, with an empty
    // name, so the table must not be indexed unchecked.
    cases.push_back({"Genre148", WithGenre(148), Genre(148, "")});
    cases.push_back({"Genre255", WithGenre(255), Genre(255, "")});
    return cases;
}

class ID3v1ReadTest : public testing::TestWithParam<Case> {};

TEST_P(ID3v1ReadTest, Reads) {
    TempDir dir;
    const auto path = dir.write("a.mp3", GetParam().file);
    // Counted after the file is written, so that a difference at the end comes from the read.
    const int descriptors = ploq::test::OpenDescriptorCount();
    TID3v1 tag;
    EXPECT_EQ(tag.ReadFromFile(path.string()), GetParam().want.ok);
    ExpectFields(tag, GetParam().want);
    EXPECT_EQ(ploq::test::OpenDescriptorCount(), descriptors) << "file left open";
}

INSTANTIATE_TEST_SUITE_P(Table, ID3v1ReadTest, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ID3v1Test, EveryReadStartsFromTheResetValues) {
    TempDir dir;
    Id3v1Block b;
    b.title = "Title";
    b.comment = "Comment";
    b.byte126 = 9;
    b.genre = 3;
    const auto tagged = dir.write("tagged.mp3", b.bytes());
    const auto untagged = dir.write("untagged.mp3", Audio(200));
    const auto shortFile = dir.write("short.mp3", Audio(20));

    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    // Proves that the object holds old values; without them the comparison with the reset state
    // would show nothing. The tagged file is read again before each later step for the same
    // reason.
    ASSERT_EQ(tag.Track(), 9);
    EXPECT_TRUE(tag.ReadFromFile(untagged.string()));
    ExpectFields(tag, Want{});

    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    EXPECT_FALSE(tag.ReadFromFile(shortFile.string()));
    ExpectFields(tag, Want{});

    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    tag.ResetData();
    ExpectFields(tag, Want{});
}

TEST(ID3v1Test, MissingFilesFoldersAndFifosFail) {
    TempDir dir;
    const auto fifo = dir / "x.mp3";
    ASSERT_TRUE(ploq::test::MakeFifo(fifo));
    for (const auto& path : {fifo, dir.path(), dir / "missing.mp3"}) {
        SCOPED_TRACE(path);
        TID3v1 tag;
        // Starts as true, so that the check below passes only if the read really returned false.
        // The wrapper is there because opening a FIFO without a writer can block.
        bool ok = true;
        EXPECT_TRUE(
            ploq::test::ReturnsWithoutBlockingOn(fifo, [&] { ok = tag.ReadFromFile(path.string()); }));
        EXPECT_FALSE(ok);
        ExpectFields(tag, Want{});
    }
}

// 4 GiB and a little more: a length taken as 32 bits would put the block elsewhere.
TEST(ID3v1Test, ReadsTheTagAtTheEndOfAFileBeyond4GiB) {
    TempDir dir;
    Id3v1Block b;
    b.title = "Far away";
    // Differs from the reset value 255, so "Blues" can only come from the block.
    b.genre = 0;
    const auto path = dir / "big.mp3";
    // Cut to 32 bits, 2^32 + 1000 is 1000, and the block would be looked for at 1000 - 128 = 872.
    if (!ploq::test::MakeSparseFile(path, (std::int64_t{1} << 32) + 1000, {}, b.bytes()))
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(path.string()));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Title(), "Far away");
    EXPECT_EQ(tag.Genre(), "Blues");
}

// The numbering must not shift anywhere: check each row's ends and the kept spellings.
TEST(ID3v1Test, GenreNames) {
    const std::vector<std::pair<std::size_t, std::string_view>> names = {
        {0, "Blues"},         {9, "Metal"},        {10, "New Age"},
        {19, "Industrial"},   {20, "Alternative"}, {29, "Jazz+Funk"},
        {30, "Fusion"},       {39, "Noise"},       {40, "AlternRock"},
        {49, "Gothic"},       {50, "Darkwave"},    {59, "Gangsta"},
        {60, "Top 40"},       {67, "Psychadelic"}, {69, "Showtunes"},
        {70, "Trailer"},      {79, "Hard Rock"},   {80, "Folk"},
        {89, "Bluegrass"},    {90, "Avantgarde"},  {92, "Progessive Rock"},
        {99, "Acoustic"},     {100, "Humour"},     {109, "Porn Groove"},
        {110, "Satire"},      {119, "Freestyle"},  {120, "Duet"},
        {123, "A capella"},   {129, "Hardcore"},   {130, "Terror"},
        {133, "Negerpunk"},   {139, "Crossover"},  {140, "Contemporary Christian"},
        {144, "Trash Metal"}, {147, "Synthpop"}};
    for (const auto& [code, name] : names) EXPECT_EQ(ploq::MusicGenre[code], name) << code;
    // Finds an empty name between the codes checked above, which would shift none of them.
    for (const auto& name : ploq::MusicGenre) EXPECT_FALSE(name.empty());
}

}  // namespace
