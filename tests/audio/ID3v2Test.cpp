/*
 * Checks how TID3v2 reads the tag at the start of a file, and the two text rules it needs,
 * TrackFromText and GenreFromText. Three tables cover the header, the walk over the frames and the
 * text encodings; they run through one parameterised test that writes the bytes, reads them and
 * compares the fields. TagFile, BodySize and V3 work together: the first builds a tag from frames,
 * the other two derive the size it must report. The text rules have tables of their own. Single
 * tests follow for a reader used again, the limit on frames, paths that are no regular files and a
 * file beyond 4 GiB.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ID3v2.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"

namespace {

using namespace std::string_literals;
using ploq::TID3v2;
using ploq::test::Bytes;
using ploq::test::Concat;
using ploq::test::Id3v2Frame;
using ploq::test::Id3v2Tag;
using ploq::test::Latin1Text;
using ploq::test::TempDir;
using ploq::test::ToBytes;
using ploq::test::Utf16String;
using ploq::test::Utf16Text;

// Audio-like filler that holds no mark.
Bytes Audio(std::size_t n) {
    return Bytes(n, 0xFF);
}

// The defaults are the state after a reset, which a file without a tag also gives. tagSize counts
// the ten header bytes as well as the body.
struct Want {
    bool ok = true;
    bool exists = false;
    std::uint8_t version = 0;
    std::int32_t tagSize = 0;
    std::string title, artist, album;
    std::uint8_t track = 0;
    std::string year, genre, comment;
};

// A failed read leaves the reset values, so nothing but the result differs from the defaults.
Want Failed() {
    Want w;
    w.ok = false;
    return w;
}

// Compares the fields alone; the result of the read, want.ok, is left to the caller. EXPECT lets
// one run show each field that differs.
void ExpectFields(const TID3v2& tag, const Want& want) {
    EXPECT_EQ(tag.Exists(), want.exists);
    EXPECT_EQ(tag.TagVersion(), want.version);
    EXPECT_EQ(tag.TagSize(), want.tagSize);
    EXPECT_EQ(tag.Title(), want.title);
    EXPECT_EQ(tag.Artist(), want.artist);
    EXPECT_EQ(tag.Album(), want.album);
    EXPECT_EQ(tag.Track(), want.track);
    EXPECT_EQ(tag.Year(), want.year);
    EXPECT_EQ(tag.Genre(), want.genre);
    EXPECT_EQ(tag.Comment(), want.comment);
}

// The name ends up in the test's name, so it must be unique within its table and hold only
// letters, digits or underscores.
struct Case {
    const char* name;
    Bytes file;
    Want want;
};

// Case names, not their bytes, in test listings and failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A version 3 tag of the given frames (its size covers exactly them) followed by audio.
Bytes TagFile(std::initializer_list<Bytes> frames, std::size_t audio = 100) {
    // Passing 0 for audio makes the file end with the tag, which the cases about data past the end
    // depend on.
    Id3v2Tag tag;
    for (const auto& f : frames) tag.add(f);
    return Concat({tag.bytes(), Audio(audio)});
}

// What a version 3 tag of bodySize bytes gives with the given texts.
Want V3(std::size_t bodySize) {
    // The texts are left empty, so a case sets just those it expects and thereby also checks that
    // the others were not filled.
    Want w;
    w.exists = true;
    w.version = 3;
    // The size in the header leaves out the header's own ten bytes, while TagSize() includes them.
    w.tagSize = static_cast<std::int32_t>(bodySize + 10);
    return w;
}

// Counts the bytes present, frame headers included, and not the sizes the frames claim. The two
// differ where a case gives a frame a false size.
std::size_t BodySize(std::initializer_list<Bytes> frames) {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.size();
    return n;
}

std::vector<Case> HeaderCases() {
    std::vector<Case> cases;
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Title"));

    {
        Bytes file = TagFile({title});
        // One byte short of the ten-byte header. The read fails although the file begins with the
        // mark, while a longer file without the mark succeeds as untagged.
        file.resize(9);
        cases.push_back({"File9Bytes", file, Failed()});
    }
    cases.push_back({"EmptyFile", Bytes{}, Failed()});
    cases.push_back({"NoTag", Audio(300), Want{}});
    {
        Id3v2Tag tag;
        tag.mark = "id3";
        tag.add(title);
        cases.push_back({"LowerCaseMarkIsNoTag", Concat({tag.bytes(), Audio(100)}), Want{}});
    }
    // A header with size 0 and nothing after it: S + 10 equals the file's length.
    cases.push_back({"HeaderOnly", Id3v2Tag{}.bytes(), V3(0)});
    {  // Every size byte is taken whole: 2 x 128 + 1 = 257.
        Id3v2Tag tag;
        // Each size byte weighs 128 times the next one. Read as an ordinary big-endian number,
        // these bytes would give 513 and the tag would run past the end of the file.
        tag.size = {0x00, 0x00, 0x02, 0x01};
        // Zero bytes bring the body up to the 257 bytes that the header claims.
        tag.add(title).add(Bytes(257 - title.size(), 0));
        Want w = V3(257);
        w.title = "Title";
        cases.push_back({"SizeBytes00000201", Concat({tag.bytes(), Audio(50)}), w});
    }
    {  // The top bit is not masked off: 0x80 counts 128.
        Id3v2Tag tag;
        // With the top bit masked off the size would be 0, and the title would lie outside the
        // tag.
        tag.size = {0x00, 0x00, 0x00, 0x80};
        tag.add(title).add(Bytes(128 - title.size(), 0));
        Want w = V3(128);
        w.title = "Title";
        cases.push_back({"SizeBytes00000080", Concat({tag.bytes(), Audio(50)}), w});
    }
    {
        Want w = V3(title.size());
        w.title = "Title";
        // The limit is inclusive: a tag that ends exactly where the file ends is still read.
        cases.push_back({"TagSizeEqualsFileLength", TagFile({title}, 0), w});
    }
    {
        Id3v2Tag tag;
        tag.add(title);
        // The title frame has 16 bytes (ten of header, one for the encoding, five of text), so the
        // file has 26. A claimed size of 17 makes 17 + 10 = 27, one too many.
        const auto n = static_cast<std::uint8_t>(title.size() + 1);
        tag.size = {0, 0, 0, n};
        // Mark and version are reported even so, but the size stays 0 and no frame is read.
        Want w;
        w.exists = true;
        w.version = 3;
        cases.push_back({"TagSizeOneMoreThanFileLength", tag.bytes(), w});
    }
    // The frame is laid out as in version 3, so a reader that ignored the version would find the
    // title. Version and size are still reported for these tags.
    for (int m : {2, 4}) {
        const auto major = static_cast<std::uint8_t>(m);
        Id3v2Tag tag;
        tag.major = major;
        tag.add(title);
        Want w = V3(title.size());
        w.version = major;
        cases.push_back(
            {major == 2 ? "Major2HasNoTexts" : "Major4HasNoTexts", Concat({tag.bytes(), Audio(10)}), w});
    }
    return cases;
}

std::vector<Case> FrameCases() {
    std::vector<Case> cases;
    // Every file made here has a version 3 header whose size covers the given frames. Cases that
    // need another header build their tag by hand.
    auto add = [&](const char* name, std::initializer_list<Bytes> frames, Want w, std::size_t audio = 100) {
        cases.push_back({name, TagFile(frames, audio), w});
    };
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Title"));
    // Placed behind a frame that should end the pass, the album shows whether reading went on: it
    // must then stay empty.
    const Bytes album = Id3v2Frame("TALB", Latin1Text("Album"));

    {
        // The list is a named variable because it is used twice, for the expected size and for the
        // file. Its elements live as long as the variable does.
        const std::initializer_list<Bytes> frames = {
            Id3v2Frame("TIT2", Latin1Text("Title")),
            Id3v2Frame("TPE1", Latin1Text(" \tArtist  ")),
            Id3v2Frame("TXXX", Latin1Text("ignored")),
            Id3v2Frame("TALB", Latin1Text("Caf\xE9"), std::nullopt, 0xE0E0),  // flags ignored
            Id3v2Frame("TRCK", Latin1Text("3/12")),
            Id3v2Frame("TYER", Latin1Text("2001")),
            Id3v2Frame("TCON", Latin1Text("(17)Rock")),
            Id3v2Frame("COMM", ToBytes("\0engfine\0Nice one"s)),
        };
        Want w = V3(BodySize(frames));
        w.title = "Title";
        w.artist = "Artist";
        w.album = "Caf\xE9";
        w.track = 3;
        w.year = "2001";
        w.genre = "Rock";
        // Only the encoding byte and the three-letter language are dropped from a comment. The
        // description "fine" and the zero byte after it stay in front of the text.
        w.comment = "fine\0Nice one"s;
        add("AllSevenFrames", frames, w);
    }
    {  // Zero bytes inside a text stay; only the ends are trimmed.
        const std::initializer_list<Bytes> frames = {Id3v2Frame("TIT2", Latin1Text("ab\0cd\0\0"s))};
        Want w = V3(BodySize(frames));
        w.title = "ab\0cd"s;
        add("InnerZeroByteStays", frames, w);
    }
    {
        // Each frame overwrites what an earlier one of the same ID gave, so the last one counts.
        const std::initializer_list<Bytes> frames = {album, Id3v2Frame("TALB", Latin1Text("Second"))};
        Want w = V3(BodySize(frames));
        w.album = "Second";
        add("LaterFrameWins", frames, w);
    }
    {
        const std::initializer_list<Bytes> frames = {album, Id3v2Frame("TALB", Bytes{})};
        // The album stays empty: a frame without data replaces the earlier text instead of being
        // skipped.
        Want w = V3(BodySize(frames));
        add("LaterEmptyFrameWins", frames, w);
    }
    {  // Only the first 250 data bytes are text; the next frame starts 300 bytes on.
        // The encoding byte and 249 letters A make up the 250 bytes that are kept, so no B may
        // appear. The artist shows that the step to the next frame uses the declared size, not the
        // number of bytes kept.
        const std::string text = std::string(249, 'A') + std::string(50, 'B');
        const std::initializer_list<Bytes> frames = {Id3v2Frame("TIT2", Latin1Text(text)),
                                                     Id3v2Frame("TPE1", Latin1Text("Artist"))};
        Want w = V3(BodySize(frames));
        w.title = std::string(249, 'A');
        w.artist = "Artist";
        add("Frame300Bytes", frames, w);
    }
    {  // Only the first character of an ID is tested.
        // "Tx1!" begins with a capital letter, so it is stepped over like an unknown frame and the
        // album behind it is found.
        const std::initializer_list<Bytes> frames = {title, Id3v2Frame("Tx1!", Latin1Text("odd")), album};
        Want w = V3(BodySize(frames));
        w.title = "Title";
        w.album = "Album";
        add("OnlyFirstIdCharacterTested", frames, w);
    }
    {
        // A small first letter is taken as the end of the frames, not as an unknown ID, so neither
        // this artist nor the album is read.
        const std::initializer_list<Bytes> frames = {title, Id3v2Frame("tPE1", Latin1Text("Artist")), album};
        Want w = V3(BodySize(frames));
        w.title = "Title";
        add("LowerCaseIdEndsPass", frames, w);
    }
    {
        // The first zero byte stands where an ID should begin, which ends the pass. Frames behind
        // padding are not searched for.
        const std::initializer_list<Bytes> frames = {title, Bytes(20, 0), album};
        Want w = V3(BodySize(frames));
        w.title = "Title";
        add("PaddingEndsPass", frames, w);
    }
    {  // An extended header's first byte is the high byte of its size: the pass ends at once.
        Id3v2Tag tag;
        tag.flags = 0x40;
        tag.add(Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0}).add(title);
        cases.push_back({"ExtendedHeaderEndsPass", Concat({tag.bytes(), Audio(10)}), V3(tag.body.size())});
    }
    {  // The tag's size covers the file; the last frame claims more than there is.
        // The frame claims 100 bytes but holds four, the encoding byte and "Art". The cut text is
        // not used: the artist stays empty, and the title read before it is kept.
        const std::initializer_list<Bytes> frames = {title, Id3v2Frame("TPE1", Latin1Text("Art"), 100)};
        Want w = V3(BodySize(frames));
        w.title = "Title";
        add("LastFrameRunsPastEnd", frames, w, 0);
    }
    {
        // Six bytes, where a frame header needs ten. The pass ends without an error and keeps what
        // it has.
        const std::initializer_list<Bytes> frames = {title, ToBytes("TPE1\0\0"s)};
        Want w = V3(BodySize(frames));
        w.title = "Title";
        add("FrameHeaderCutShort", frames, w, 0);
    }
    {  // A size of 2^32 - 10 would bring a 32-bit position back to this frame's start.
        const std::initializer_list<Bytes> frames = {album, Id3v2Frame("TXXX", Bytes(250, 'x'), 0xFFFFFFF6u),
                                                     title};
        // The title behind the huge frame stays empty, since the next position lies far past the
        // end of the tag. If it wrapped around, the same frame would be read again and again.
        Want w = V3(BodySize(frames));
        w.album = "Album";
        add("HugeFrameSizeMovesForward", frames, w);
    }
    {  // A frame beyond the tag's size is not read, even when it is in the file.
        Id3v2Tag tag;
        tag.add(title);
        Bytes file = Concat({tag.bytes(), album});
        Want w = V3(title.size());
        w.title = "Title";
        cases.push_back({"FramesEndWithTheTag", file, w});
    }
    {
        const std::initializer_list<Bytes> frames = {Id3v2Frame("TRCK", Latin1Text("300"))};
        Want w = V3(BodySize(frames));
        // 300 is 256 + 44, and the field has eight bits.
        w.track = 44;
        add("TrackKeepsLow8Bits", frames, w);
    }
    {
        const std::initializer_list<Bytes> frames = {Id3v2Frame("TRCK", Latin1Text("-1"))};
        Want w = V3(BodySize(frames));
        // -1 is accepted as a number and becomes 255 in the eight-bit field.
        w.track = 255;
        add("TrackMinusOne", frames, w);
    }
    {
        const std::initializer_list<Bytes> frames = {Id3v2Frame("COMM", ToBytes("\0eng\0Just text"s))};
        Want w = V3(BodySize(frames));
        // The empty description leaves just its closing zero byte, which goes when the ends are
        // trimmed.
        w.comment = "Just text";
        add("CommentEmptyDescription", frames, w);
    }
    {
        // Three data bytes, where encoding and language need four. The frame gives no comment and
        // the read still succeeds.
        const std::initializer_list<Bytes> frames = {Id3v2Frame("COMM", ToBytes("\0en"s))};
        add("CommentShorterThanItsPrefix", frames, V3(BodySize(frames)));
    }
    return cases;
}

// Encoding 1 is UTF-16, decoded to the ANSI code page (1252 here); other encodings stay bytes.
std::vector<Case> EncodingCases() {
    std::vector<Case> cases;
    auto add = [&](const char* name, std::initializer_list<Bytes> frames, Want w) {
        cases.push_back({name, TagFile(frames), w});
    };
    // For cases about a single text: the data goes into a title frame as it is, so its first byte
    // chooses the encoding.
    auto one = [&](const char* name, const Bytes& titleData, std::string title) {
        const std::initializer_list<Bytes> frames = {Id3v2Frame("TIT2", titleData)};
        Want w = V3(BodySize(frames));
        w.title = std::move(title);
        add(name, frames, w);
    };
    one("Utf16LittleEndian", Utf16Text(u"Caf\u00E9", false), "Caf\xE9");
    one("Utf16BigEndian", Utf16Text(u"Caf\u00E9", true), "Caf\xE9");
    // The last argument leaves out the byte order mark.
    one("Utf16WithoutBomIsLittleEndian", Utf16Text(u"Caf\u00E9", false, false), "Caf\xE9");
    // The length of 5 is given because the literal would otherwise end at its zero character. The
    // result differs from the byte encodings, where an inner zero stays in the text.
    one("Utf16EndsAtU0000", Utf16Text(std::u16string_view(u"Ab\0Cd", 5), false), "Ab");
    // The euro sign is 0x80 in code page 1252. The Chinese character has no place there and
    // becomes a question mark.
    one("Utf16ToCodePage", Utf16Text(u"\u20AC \u4E2D", true), "\x80 ?");
    // A pair cut by the 250-byte buffer leaves a lone surrogate; a whole pair is one character.
    one("Utf16Surrogates",
        Utf16Text(u"\xD83D"
                  u"A\U0001F600",
                  false),
        "?A?");
    // After the byte order mark come one whole unit, 'A', and half of another, which is ignored.
    one("Utf16OddByteDropped", Bytes{1, 0xFF, 0xFE, 'A', 0, 'B'}, "A");
    one("Utf16EmptyText", Bytes{1}, "");
    one("Utf8StaysBytes", Concat({Bytes{3}, ToBytes("Caf\xC3\xA9")}), "Caf\xC3\xA9");
    // The zero bytes look like UTF-16, but the encoding byte alone decides. The text stays bytes
    // and loses just the zero at its end.
    one("Latin1WithZeroBytesStaysBytes", Latin1Text("A\0B\0"s), "A\0B"s);
    {  // Trim, track and genre rules act on the converted text.
        const std::initializer_list<Bytes> frames = {
            Id3v2Frame("TPE1", Utf16Text(u"  Artist \t", false)),
            Id3v2Frame("TRCK", Utf16Text(u" 3/12", true)),
            Id3v2Frame("TCON", Utf16Text(u"(17)Rock", false)),
        };
        Want w = V3(BodySize(frames));
        w.artist = "Artist";
        w.track = 3;
        // The number in parentheses is cut off after the conversion, just as for a byte text.
        w.genre = "Rock";
        add("Utf16TrimTrackGenre", frames, w);
    }
    for (bool bigEndian : {false, true}) {
        const std::initializer_list<Bytes> frames = {
            Id3v2Frame("COMM", Concat({Bytes{1}, ToBytes("eng"), Utf16String(u"", bigEndian),
                                       Utf16String(u"Caf\u00E9", bigEndian)}))};
        Want w = V3(BodySize(frames));
        w.comment = "Caf\xE9";
        add(bigEndian ? "Utf16CommentEmptyDescriptionBE" : "Utf16CommentEmptyDescriptionLE", frames, w);
    }
    for (bool bigEndian : {false, true}) {
        const std::initializer_list<Bytes> frames = {
            Id3v2Frame("COMM", Concat({Bytes{1}, ToBytes("eng"), Utf16String(u"D\u00E9sc", bigEndian),
                                       Utf16String(u"Text", bigEndian)}))};
        Want w = V3(BodySize(frames));
        // The comment has the same form as in the byte encodings: description, one zero byte,
        // text.
        w.comment = "D\xE9sc\0Text"s;
        add(bigEndian ? "Utf16CommentWithDescriptionBE" : "Utf16CommentWithDescriptionLE", frames, w);
    }
    {  // The separator is the first 00 00 on a unit boundary: "\u0100" is 00 01 in big-endian order,
       // and its 00 must not pair with the 00 before it.
        const std::initializer_list<Bytes> frames = {Id3v2Frame(
            "COMM", Concat({Bytes{1}, ToBytes("eng"), Bytes{0xFE, 0xFF, 0x00, 'A', 0x01, 0x00, 0x00, 0x00},
                            Utf16String(u"Text", true)}))};
        Want w = V3(BodySize(frames));
        // The character U+0100 is missing from code page 1252 and becomes "?". A split at the
        // unaligned zeros would cut the description and shift the text by one byte.
        w.comment = "A?\0Text"s;
        add("Utf16CommentSplitIsAligned", frames, w);
    }
    return cases;
}

// Holds nothing itself; it gives the three tables below one test body to share.
class ID3v2ReadTest : public testing::TestWithParam<Case> {};

TEST_P(ID3v2ReadTest, Reads) {
    TempDir dir;
    const auto path = dir.write("a.mp3", GetParam().file);
    // Taken after the file is written, so a difference afterwards means that the read left a
    // descriptor open.
    const int descriptors = ploq::test::OpenDescriptorCount();
    TID3v2 tag;
    EXPECT_EQ(tag.ReadFromFile(path.string()), GetParam().want.ok);
    ExpectFields(tag, GetParam().want);
    EXPECT_EQ(ploq::test::OpenDescriptorCount(), descriptors) << "file left open";
}

// Generic, so it serves each table whose case type has a name, including those for tracks and
// genres.
auto CaseName = [](const auto& param) { return std::string(param.param.name); };
// The prefixes Header, Frames and Encodings keep the tables apart in test names, so a case name
// has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Header, ID3v2ReadTest, testing::ValuesIn(HeaderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Frames, ID3v2ReadTest, testing::ValuesIn(FrameCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Encodings, ID3v2ReadTest, testing::ValuesIn(EncodingCases()), CaseName);

struct TrackCase {
    const char* name;
    const char* text;
    // Wider than the tag's field: TrackFromText gives 300 and -1 unchanged, and they are cut to
    // eight bits only when stored in the tag.
    std::int32_t track;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackFromTextTest : public testing::TestWithParam<TrackCase> {};

TEST_P(TrackFromTextTest, Converts) {
    EXPECT_EQ(ploq::TrackFromText(GetParam().text), GetParam().track) << '"' << GetParam().text << '"';
}

// The text is trimmed as a whole, then cut at the first slash; what is left must be a number from
// end to end, or the track is 0. So " \t5\n " gives 5, but "3 /12" gives 0 because of the space
// left before the slash. "\x01" and "7" are separate literals because "\x017" would be read as one
// escape.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackFromTextTest,
    testing::Values(TrackCase{"NumberAndCount", "3/12", 3}, TrackCase{"LeadingZero", "07", 7},
                    TrackCase{"Empty", "", 0},
                    TrackCase{"SpaceBeforeSlash", "3 /12", 0},  // the part before "/" is not trimmed
                    TrackCase{"SpaceAfterSlash", "3/ 12", 3}, TrackCase{"TwoSlashes", "1/2/3", 1},
                    TrackCase{"NothingBeforeSlash", "/12", 0}, TrackCase{"TrailingLetter", "12a", 0},
                    TrackCase{"Above255", "300", 300}, TrackCase{"MinusOne", "-1", -1},
                    TrackCase{"Trimmed", " \t5\n ", 5},
                    TrackCase{"EncodingByteTrimmed",
                              "\x01"
                              "7",
                              7},
                    TrackCase{"Hex", "$1F", 31}, TrackCase{"HexBeforeSlash", "0x10/20", 16},
                    TrackCase{"Overflow", "99999999999", 0}, TrackCase{"Word", "seven", 0}),
    CaseName);

struct GenreCase {
    const char* name;
    const char* text;
    const char* genre;
};

void PrintTo(const GenreCase& c, std::ostream* os) {
    *os << c.name;
}

class GenreFromTextTest : public testing::TestWithParam<GenreCase> {};

TEST_P(GenreFromTextTest, Converts) {
    EXPECT_EQ(ploq::GenreFromText(GetParam().text), GetParam().genre) << '"' << GetParam().text << '"';
}

// The genre is what follows the last closing parenthesis. "(17)(31)Trance" gives "Trance", and
// "(17)" gives nothing, since the number is not looked up. Trimming comes before the cut, which is
// why "(17) Rock" keeps its space.
INSTANTIATE_TEST_SUITE_P(Table, GenreFromTextTest,
                         testing::Values(GenreCase{"NumberOnly", "(17)", ""},
                                         GenreCase{"NumberThenName", "(17)Rock", "Rock"},
                                         GenreCase{"NameOnly", "Rock", "Rock"},
                                         GenreCase{"SpaceAfterNumberStays", "(17) Rock", " Rock"},
                                         GenreCase{"EndsWithParenthesis", "Rock (live)", ""},
                                         GenreCase{"TwoNumbers", "(17)(31)Trance", "Trance"},
                                         GenreCase{"LoneParenthesis", "Hard)Rock", "Rock"},
                                         GenreCase{"Trimmed", "\x01  Pop  ", "Pop"},
                                         GenreCase{"Empty", "", ""}),
                         CaseName);

TEST(ID3v2Test, EveryReadStartsFromTheResetValues) {
    TempDir dir;
    const auto tagged =
        dir.write("tagged.mp3",
                  TagFile({Id3v2Frame("TIT2", Latin1Text("Title")), Id3v2Frame("TRCK", Latin1Text("4"))}));
    const auto untagged = dir.write("untagged.mp3", Audio(200));
    // Holds the mark but not a whole header, so the read fails instead of finding no tag.
    const auto shortFile = dir.write("short.mp3", Bytes{'I', 'D', '3'});

    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    // Makes sure there are old values to clear; otherwise the comparisons below would hold without
    // any reset.
    ASSERT_EQ(tag.Track(), 4);
    EXPECT_TRUE(tag.ReadFromFile(untagged.string()));
    ExpectFields(tag, Want{});

    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    EXPECT_FALSE(tag.ReadFromFile(shortFile.string()));
    ExpectFields(tag, Want{});

    ASSERT_TRUE(tag.ReadFromFile(tagged.string()));
    tag.ResetData();
    ExpectFields(tag, Want{});
}

// A tag made to stall the reader: hundreds of thousands of empty frames before the artist. The
// frame pass stops after 4096 frames, far beyond any real tag, so the artist behind them is not
// read; 4000 frames before it still are.
TEST(ID3v2Test, TheFramePassStopsAfter4096Frames) {
    // A frame without data is ten bytes of header, the smallest step the pass can make. That fits
    // the most frames into a given size.
    const Bytes empty = Id3v2Frame("TXXX", {});
    // The two counts lie on either side of the limit: 4000 frames and the artist fit within 4096,
    // while 200000 do not.
    for (const auto& [frames, artist] : {std::pair{4000, "found"}, std::pair{200000, ""}}) {
        Id3v2Tag tag;
        for (int i = 0; i < frames; ++i) tag.add(empty);
        tag.add(Id3v2Frame("TPE1", Latin1Text("found")));
        TempDir dir;
        const auto file = dir.write("many.mp3", Concat({tag.bytes(), Audio(100)}));
        TID3v2 reader;
        EXPECT_TRUE(reader.ReadFromFile(file.string()));
        EXPECT_EQ(reader.Artist(), artist) << frames << " frames";
        // The size comes from the header, so stopping early must not change it, and neither does
        // it make the read fail.
        EXPECT_EQ(reader.TagSize(), static_cast<std::int32_t>(tag.bytes().size())) << frames << " frames";
    }
}

TEST(ID3v2Test, MissingFilesFoldersAndFifosFail) {
    TempDir dir;
    const auto fifo = dir / "x.mp3";
    ASSERT_TRUE(ploq::test::MakeFifo(fifo));
    for (const auto& path : {fifo, dir.path(), dir / "missing.mp3"}) {
        SCOPED_TRACE(path);
        TID3v2 tag;
        // Set to true beforehand, so a read that never assigned a result would fail the check
        // below.
        bool ok = true;
        EXPECT_TRUE(
            ploq::test::ReturnsWithoutBlockingOn(fifo, [&] { ok = tag.ReadFromFile(path.string()); }));
        EXPECT_FALSE(ok);
        ExpectFields(tag, Want{});
    }
}

// The tag size is checked against the true length: cut to 32 bits, 4 GiB + 1000 would be 1000
// and the 2000-byte tag would not fit.
TEST(ID3v2Test, TagInAFileBeyond4GiB) {
    TempDir dir;
    Id3v2Tag tag;
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Far away"));
    // The zero bytes fill the body up to 2000 bytes, which with the header makes the 2010 expected
    // below.
    tag.add(title).add(Bytes(2000 - title.size(), 0));
    const auto path = dir / "big.mp3";
    // The tag goes to the start of the file and nothing to its end. Where such a large sparse file
    // can't be made, the test is skipped and does not fail.
    if (!ploq::test::MakeSparseFile(path, (std::int64_t{1} << 32) + 1000, tag.bytes(), {}))
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    TID3v2 reader;
    ASSERT_TRUE(reader.ReadFromFile(path.string()));
    EXPECT_EQ(reader.TagSize(), 2010);
    EXPECT_EQ(reader.Title(), "Far away");
}

}  // namespace
