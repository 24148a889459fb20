// The all-tag-versions reader on byte-built files: each ID3v2 version and frame format, APEv2,
// ID3v1 and their precedence, and hostile files that must end in empty values.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio/ModernTags.h"
#include "fixtures/EndTags.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"

namespace {

using namespace std::string_literals;
using ploq::ModernTags;
using ploq::ModernValue;
using ploq::test::ApeItem;
using ploq::test::ApeTag;
using ploq::test::Bytes;
using ploq::test::Compress;
using ploq::test::Concat;
using ploq::test::Id3v1Block;
using ploq::test::Id3v22Frame;
using ploq::test::Id3v24Frame;
using ploq::test::Id3v2Frame;
using ploq::test::Id3v2Tag;
using ploq::test::Latin1Text;
using ploq::test::Syncsafe;
using ploq::test::TempDir;
using ploq::test::ToBytes;
using ploq::test::Unsynchronise;
using ploq::test::Utf16BigEndianText;
using ploq::test::Utf16String;
using ploq::test::Utf16Text;
using ploq::test::Utf8Text;

// Audio-like filler that holds no mark.
Bytes Audio(std::size_t n = 300) {
    // 0xFF bytes cannot spell ID3, TAG or APETAGEX, so a tag a test finds is one it placed itself.
    return Bytes(n, 0xFF);
}

Bytes BigEndian32(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ISO-8859-1 bytes as UTF-8.
std::string Latin1(std::string_view bytes) {
    std::u16string units(bytes.begin(), bytes.end());
    // Where char is signed, the constructor above widens 0xE9 to 0xFFE9. Going through unsigned
    // char gives the intended U+00E9.
    for (std::size_t i = 0; i < bytes.size(); ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    return ploq::Utf16ToUtf8(units);
}

// An ID3v2 tag of the given version and header flags around the given body parts.
Bytes Tag(std::uint8_t major, std::initializer_list<Bytes> parts, std::uint8_t flags = 0) {
    Id3v2Tag tag;
    tag.major = major;
    tag.flags = flags;
    for (const auto& part : parts) tag.add(part);
    return tag.bytes();
}

// An ID3v2.4 tag appended at the end: header with the footer flag, frames, footer.
Bytes Appended(std::initializer_list<Bytes> frames) {
    Id3v2Tag tag;
    tag.major = 4;
    tag.flags = 0x10;
    for (const auto& frame : frames) tag.add(frame);
    // The footer is built from the same tag, so its version and size match the header. The hostile
    // cases spoil exactly this match.
    return Concat({tag.bytes(), ploq::test::Id3v2Footer(tag)});
}

// The values as one line: "Field=text (source)" for every field that has a value, ", 8-bit" after
// the source of 8-bit values.
std::string Render(const ModernTags& tags) {
    const std::pair<const char*, const ModernValue*> fields[] = {
        {"Artist", &tags.Artist}, {"Album", &tags.Album},     {"Title", &tags.Title}, {"Year", &tags.Year},
        {"Genre", &tags.Genre},   {"Comment", &tags.Comment}, {"Track", &tags.Track}};
    std::string out;
    for (const auto& [name, value] : fields) {
        // A field is left out only if nothing at all is set. Stray bytes or a stray 8-bit mark
        // without a text are shown, so that they break the comparison.
        if (value->text.empty() && value->source.empty() && value->bytes.empty() && !value->eightBit)
            continue;
        if (!out.empty()) out += "; ";
        out += std::string(name) + "=" + value->text + " (" + value->source +
               (value->eightBit ? ", 8-bit" : "") + ")";
    }
    return out;
}

// What holds for every value: text is UTF-8; a value has a source exactly when it has a text; an
// 8-bit value's text is the ISO-8859-1 decoding of its bytes, and other values have no bytes.
void ExpectWellFormed(const ModernTags& tags) {
    for (const ModernValue* v :
         {&tags.Artist, &tags.Album, &tags.Title, &tags.Year, &tags.Genre, &tags.Comment, &tags.Track}) {
        EXPECT_TRUE(ploq::IsValidUtf8(v->text)) << v->text;
        EXPECT_EQ(v->text.empty(), v->source.empty()) << v->text;
        if (v->eightBit) {
            // bytes is thus the finished value in ISO-8859-1, not the raw frame: for the genre
            // text (17) both must say Rock, and trimmed blanks must be gone from both.
            EXPECT_EQ(Latin1(v->bytes), v->text);
        } else {
            EXPECT_EQ(v->bytes, "") << v->text;
        }
    }
}

ModernTags ReadBytes(const Bytes& file) {
    TempDir dir;
    const auto path = dir.write("a.mp3", file);
    ploq::ByteFile f;
    EXPECT_TRUE(f.open(path.string()));
    return ploq::ReadModernTags(f);
}

struct Texts {
    // Rows fill these by position, so this order must stay: artist and album come before title.
    std::string artist, album, title, year, genre, comment, track;
};

// The rendering of the given texts, all from one source.
std::string All(const Texts& t, const std::string& source) {
    ModernTags tags;
    const auto set = [&](ModernValue& v, const std::string& text) {
        if (text.empty()) return;
        v.text = text;
        v.source = source;
    };
    set(tags.Artist, t.artist);
    set(tags.Album, t.album);
    set(tags.Title, t.title);
    set(tags.Year, t.year);
    set(tags.Genre, t.genre);
    set(tags.Comment, t.comment);
    set(tags.Track, t.track);
    // eightBit is not set here. Rows with 8-bit values pass it as part of the source, as in
    // "ID3v2.2, 8-bit", which renders the same.
    return Render(tags);
}

struct Case {
    const char* name;
    Bytes file;
    std::string want;         // Render of the result
    // Where the last tag of the chain at the start ends; 0 if the file does not start with a tag
    // the reader accepts.
    std::int64_t audioStart;  // AudioStart
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A file of tags at the start, audio, and tags at the end; the audio starts after the front.
Case Make(const char* name, const Bytes& front, const Bytes& back, std::string want) {
    // Right only if the whole of front is accepted as tags. A tag may hold frames that cannot be
    // read and still count, since its own size tells where the audio starts; a rejected tag needs
    // a Case written out with audioStart 0.
    return {name, Concat({front, Audio(), back}), std::move(want), static_cast<std::int64_t>(front.size())};
}

class ModernTagsTest : public testing::TestWithParam<Case> {};

TEST_P(ModernTagsTest, Reads) {
    const auto start = std::chrono::steady_clock::now();
    const ModernTags tags = ReadBytes(GetParam().file);
    EXPECT_EQ(Render(tags), GetParam().want);
    EXPECT_EQ(tags.AudioStart, GetParam().audioStart);
    ExpectWellFormed(tags);
    // Hostile sizes are rejected, not worked through: no case comes near this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

auto CaseName = [](const auto& param) { return std::string(param.param.name); };

std::vector<Case> Id3v2Cases() {
    std::vector<Case> cases;
    const auto add = [&](const char* name, const Bytes& front, std::string want) {
        cases.push_back(Make(name, front, {}, std::move(want)));
    };

    // 2.2 has three-letter frame IDs. The comment frame holds the encoding byte, a language, an
    // empty description with its zero, then the text. The s suffix keeps such embedded zeros, at
    // which a plain literal would be cut.
    add("V22AllFields",
        Tag(2, {Id3v22Frame("TT2", Latin1Text("Title")), Id3v22Frame("TP1", Latin1Text("Artist")),
                Id3v22Frame("TAL", Latin1Text("Album")), Id3v22Frame("TYE", Latin1Text("1999")),
                Id3v22Frame("TCO", Latin1Text("(17)")), Id3v22Frame("COM", ToBytes("\0eng\0Nice"s)),
                Id3v22Frame("TRK", Latin1Text("3/12"))}),
        All({"Artist", "Album", "Title", "1999", "Rock", "Nice", "3/12"}, "ID3v2.2, 8-bit"));
    // Blanks and tabs around a value are trimmed. The 8-bit mark belongs to the single value, not
    // to the tag: the UTF-16 title beside it has none.
    add("V23Latin1AndUtf16",
        Tag(3, {Id3v2Frame("TPE1", Latin1Text(" Caf\xE9\t")),
                Id3v2Frame("TIT2", Utf16Text(u"T\u00EFtle \u2603", false))}),
        "Artist=Caf\u00E9 (ID3v2.3, 8-bit); Title=T\u00EFtle \u2603 (ID3v2.3)");
    // The title's literal is split because a hex escape takes in all hex digits that follow, and
    // the a would become part of \x87.
    add("V24Utf8AndUtf16BigEndian",
        Tag(4, {Id3v24Frame("TIT2", Utf8Text("\xC3\x87"
                                             "a va \xE2\x98\x95")),
                Id3v24Frame("TPE1", Utf16BigEndianText(u"\u041C\u0443\u043C\u0438\u0439"))}),
        "Artist=\u041C\u0443\u043C\u0438\u0439 (ID3v2.4); Title=\u00C7a va \u2615 (ID3v2.4)");
    // Values separated by the encoding's terminator; each UTF-16 value has its own byte order mark.
    add("V24MultiValue",
        Tag(4, {Id3v24Frame("TPE1", Utf8Text("One\0 Two \0\0"s)),
                Id3v24Frame("TALB", Concat({Bytes{1}, Utf16String(u"A", false), Utf16String(u"B", true)})),
                Id3v24Frame("TCON", Latin1Text("17\0Polka"s))}),
        "Artist=One / Two (ID3v2.4); Album=A / B (ID3v2.4); Genre=Rock / Polka (ID3v2.4, 8-bit)");
    add("V23ZeroSeparatedValues", Tag(3, {Id3v2Frame("TPE1", Latin1Text("One\0Two"s))}),
        "Artist=One / Two (ID3v2.3, 8-bit)");
    // The year comes from TDRC, then TYER, then TDRL, whatever their order in the tag, and a date
    // is cut to its year: 2003-04-05T10:00 gives 2003.
    add("TdrcBeforeTyer",
        Tag(4,
            {Id3v24Frame("TYER", Latin1Text("1999")), Id3v24Frame("TDRC", Latin1Text("2003-04-05T10:00"))}),
        "Year=2003 (ID3v2.4, 8-bit)");
    add("TyerBeforeTdrl",
        Tag(4, {Id3v24Frame("TDRL", Latin1Text("2010")), Id3v24Frame("TYER", Latin1Text("1999"))}),
        "Year=1999 (ID3v2.4, 8-bit)");
    add("TdrlWhenNothingElse", Tag(4, {Id3v24Frame("TDRL", Utf8Text("2010-01"))}), "Year=2010 (ID3v2.4)");
    add("TyerWithoutTdrc", Tag(3, {Id3v2Frame("TYER", Latin1Text("1999"))}), "Year=1999 (ID3v2.3, 8-bit)");
    // The cut applies to dates only; otherwise this would read unkn.
    add("YearThatIsNoDateStays", Tag(4, {Id3v24Frame("TDRC", Latin1Text("unknown"))}),
        "Year=unknown (ID3v2.4, 8-bit)");
    add("AlbumArtistWhenNoArtist", Tag(4, {Id3v24Frame("TPE2", Latin1Text("Band"))}),
        "Artist=Band (ID3v2.4, 8-bit)");
    // TPE2 stands first in the tag but is a fallback, so the artist can be settled only after
    // later frames have been seen.
    add("ArtistBeforeAlbumArtist",
        Tag(4, {Id3v24Frame("TPE2", Latin1Text("Band")), Id3v24Frame("TPE1", Latin1Text("Singer"))}),
        "Artist=Singer (ID3v2.4, 8-bit)");
    add("FirstOfRepeatedFramesWins",
        Tag(3, {Id3v2Frame("TIT2", Latin1Text("First")), Id3v2Frame("TIT2", Latin1Text("Second"))}),
        "Title=First (ID3v2.3, 8-bit)");
    // After the zero and the blanks are taken away nothing is left, so this frame does not count
    // as the first TIT2.
    add("BlankFrameIsNoValue",
        Tag(3, {Id3v2Frame("TIT2", Latin1Text(" \0 "s)), Id3v2Frame("TIT2", Latin1Text("Real"))}),
        "Title=Real (ID3v2.3, 8-bit)");
    add("UnknownEncodingIsNoValue",
        Tag(3, {Id3v2Frame("TIT2", ToBytes("\x04Odd")), Id3v2Frame("TIT2", Latin1Text("Good"))}),
        "Title=Good (ID3v2.3, 8-bit)");
    // A described comment is kept as second choice: the plain one wins though it comes later.
    add("CommentWithoutDescriptionPreferred",
        Tag(3, {Id3v2Frame("COMM", ToBytes("\0engabout\0Described"s)),
                Id3v2Frame("COMM", ToBytes("\0eng\0Plain"s))}),
        "Comment=Plain (ID3v2.3, 8-bit)");
    add("DescribedCommentWhenAlone", Tag(3, {Id3v2Frame("COMM", ToBytes("\0engabout\0Described"s))}),
        "Comment=Described (ID3v2.3, 8-bit)");
    // Even an empty UTF-16 description has its byte order mark and a two-byte zero. Both must be
    // passed over, and the text has a byte order mark of its own.
    add("Utf16Comment",
        Tag(3, {Id3v2Frame("COMM", Concat({Bytes{1}, ToBytes("eng"), Utf16String(u"", false),
                                           Utf16String(u"Text \u00FC", true)}))}),
        "Comment=Text \u00FC (ID3v2.3)");

    // Frame formats.
    const Bytes raw = Latin1Text("\xFF\xE0 x\xFF");  // bytes that unsynchronisation changes
    // What the raw bytes must read as once unsynchronisation is undone. It puts a zero after 0xFF
    // where the next byte could complete a sync, so FF E0 is stored as FF 00 E0.
    const std::string rawText = "\u00FF\u00E0 x\u00FF";
    // Frame sizes here count the bytes before unsynchronisation. The whole tag has to be restored
    // before it is split into frames, or the TPE1 frame would be looked for too early.
    add("V23WholeTagUnsynchronised",
        Tag(3, {Unsynchronise(Concat({Id3v2Frame("TIT2", raw), Id3v2Frame("TPE1", Latin1Text("After"))}))},
            0x80),
        "Artist=After (ID3v2.3, 8-bit); Title=" + rawText + " (ID3v2.3, 8-bit)");
    add("V22WholeTagUnsynchronised",
        Tag(2, {Unsynchronise(Concat({Id3v22Frame("TT2", raw), Id3v22Frame("TP1", Latin1Text("After"))}))},
            0x80),
        "Artist=After (ID3v2.2, 8-bit); Title=" + rawText + " (ID3v2.2, 8-bit)");
    // In 2.4 the frame size counts the stored bytes, zeros included, so frames are split first and
    // each is restored by itself. Frame flag 0x0002 marks it.
    add("V24FrameUnsynchronised",
        Tag(4, {Id3v24Frame("TIT2", Unsynchronise(raw), 0x0002), Id3v24Frame("TPE1", Latin1Text("After"))}),
        "Artist=After (ID3v2.4, 8-bit); Title=" + rawText + " (ID3v2.4, 8-bit)");
    // Neither frame has flag 0x0002; the tag header's 0x80 alone must be enough.
    add("V24TagFlagUnsynchronisesEveryFrame",
        Tag(4, {Id3v24Frame("TIT2", Unsynchronise(raw)), Id3v24Frame("TPE1", Unsynchronise(raw))}, 0x80),
        "Artist=" + rawText + " (ID3v2.4, 8-bit); Title=" + rawText + " (ID3v2.4, 8-bit)");
    add("V24DataLengthIndicator",
        Tag(4, {Id3v24Frame("TIT2", Concat({Syncsafe(6), Latin1Text("Title")}), 0x0001)}),
        "Title=Title (ID3v2.4, 8-bit)");
    // The length field is inside the unsynchronised data, so the zeros are removed first and the
    // four bytes dropped after.
    add("V24UnsynchronisedWithDataLength",
        Tag(4, {Id3v24Frame("TIT2",
                            Unsynchronise(Concat({Syncsafe(static_cast<std::uint32_t>(raw.size())), raw})),
                            0x0003)}),
        "Title=" + rawText + " (ID3v2.4, 8-bit)");
    const Bytes plain = Latin1Text("Squeezed");
    const auto plainSize = static_cast<std::uint32_t>(plain.size());
    // 2.3 marks compression with 0x0080 and gives the inflated size as a plain number: 9 here, the
    // encoding byte and eight letters.
    add("V23Compressed",
        Tag(3, {Id3v2Frame("TIT2", Concat({BigEndian32(plainSize), Compress(plain)}), {}, 0x0080)}),
        "Title=Squeezed (ID3v2.3, 8-bit)");
    // 0x0009 is compression (0x0008) with a data length (0x0001), which here is syncsafe.
    add("V24Compressed",
        Tag(4, {Id3v24Frame("TIT2", Concat({Syncsafe(plainSize), Compress(plain)}), 0x0009)}),
        "Title=Squeezed (ID3v2.4, 8-bit)");
    {  // Compressed data has 0xFF bytes: unsynchronisation is undone before inflating.
        const Bytes text = Latin1Text(std::string(64, '\xFF') + "end");
        const Bytes frame = Concat({Syncsafe(static_cast<std::uint32_t>(text.size())), Compress(text)});
        add("V24CompressedAndUnsynchronised", Tag(4, {Id3v24Frame("TIT2", Unsynchronise(frame), 0x000B)}),
            "Title=" + Repeat("\u00FF", 64) + "end (ID3v2.4, 8-bit)");
    }
    // Flag 0x0020 adds a group byte before the text. Left in place, 0x42 would be taken for the
    // encoding and the value lost.
    add("V23GroupedFrame",
        Tag(3, {Id3v2Frame("TIT2", Concat({Bytes{0x42}, Latin1Text("Grouped")}), {}, 0x0020)}),
        "Title=Grouped (ID3v2.3, 8-bit)");
    // In 2.3 the inflated size comes first and the group byte after it.
    add("V23CompressedAndGrouped",
        Tag(3,
            {Id3v2Frame("TIT2", Concat({BigEndian32(plainSize), Bytes{0x42}, Compress(plain)}), {}, 0x00A0)}),
        "Title=Squeezed (ID3v2.3, 8-bit)");
    // In 2.4 the order is the reverse: group byte, then length. The 8 counts the encoding byte and
    // seven letters, not the group byte.
    add("V24GroupedWithDataLength",
        Tag(4, {Id3v24Frame("TIT2", Concat({Bytes{0x42}, Syncsafe(8), Latin1Text("Grouped")}), 0x0041)}),
        "Title=Grouped (ID3v2.4, 8-bit)");
    // An encrypted frame (0x0004) gives no value and does not count as the first of its kind.
    add("EncryptedFramesSkipped",
        Tag(4, {Id3v24Frame("TIT2", Concat({Bytes{0x80}, Latin1Text("Secret")}), 0x0004),
                Id3v24Frame("TIT2", Latin1Text("Clear"))}),
        "Title=Clear (ID3v2.4, 8-bit)");
    // 2.3 marks encryption with 0x0040, the bit that means grouping in 2.4, so flags have to be
    // read by version.
    add("V23EncryptedFrameSkipped",
        Tag(3, {Id3v2Frame("TIT2", Concat({Bytes{0x80}, Latin1Text("Secret")}), {}, 0x0040),
                Id3v2Frame("TIT2", Latin1Text("Clear"))}),
        "Title=Clear (ID3v2.3, 8-bit)");
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Title"));
    // The size in 2.3 leaves out its own four bytes: 6 means that 10 bytes are skipped before the
    // first frame.
    add("V23ExtendedHeader", Tag(3, {Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 0}, title}, 0x40),
        "Title=Title (ID3v2.3, 8-bit)");
    add("V23ExtendedHeaderWithCrc",
        Tag(3, {Bytes{0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 1, 2, 3, 4}, title}, 0x40),
        "Title=Title (ID3v2.3, 8-bit)");
    // 0xC0 is both flags. The 0xFF bytes of the CRC get zeros between them, so the 14 bytes can be
    // counted off only after the tag is restored.
    add("V23UnsynchronisedExtendedHeader",
        Tag(3,
            {Unsynchronise(Concat({Bytes{0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, title}))},
            0xC0),
        "Title=Title (ID3v2.3, 8-bit)");
    // 2.4: syncsafe size of the whole extended header, flag byte count, flags, then the CRC flag's
    // data (its length and 5 bytes).
    add("V24ExtendedHeader",
        Tag(4,
            {Concat({Syncsafe(12), Bytes{1, 0x20, 5, 1, 2, 3, 4, 5}}),
             Id3v24Frame("TIT2", Latin1Text("Title"))},
            0x40),
        "Title=Title (ID3v2.4, 8-bit)");
    // Plain (2.3-style) sizes in a 2.4 tag: 0xD0 cannot be syncsafe; 0x100 can (as 128), but only
    // the plain size leads to the next frame.
    add("V24PlainSizes",
        Tag(4, {Id3v24Frame("TALB", Latin1Text(std::string(207, 'a')), 0,
                            std::array<std::uint8_t, 4>{0, 0, 0, 0xD0}),
                Id3v24Frame("TIT2", Latin1Text(std::string(255, 'b')), 0,
                            std::array<std::uint8_t, 4>{0, 0, 1, 0}),
                Id3v24Frame("TPE1", Latin1Text("Artist"))}),
        "Artist=Artist (ID3v2.4, 8-bit); Album=" + std::string(207, 'a') +
            " (ID3v2.4, 8-bit); Title=" + std::string(255, 'b') + " (ID3v2.4, 8-bit)");
    add("FramesBeyondTheFirstRead",
        Tag(3, {Id3v2Frame("APIC", Bytes(200000, 0x11)), Id3v2Frame("TIT2", Latin1Text("Late"))}),
        "Title=Late (ID3v2.3, 8-bit)");
    // Zeros between the picture's 0xFF bytes nearly double its stored length, so a size of 100000
    // does not tell how far to move in the file.
    add("FramesBeyondTheFirstReadUnsynchronised",
        Tag(3,
            {Unsynchronise(
                Concat({Id3v2Frame("APIC", Bytes(100000, 0xFF)), Id3v2Frame("TIT2", Latin1Text("Late"))}))},
            0x80),
        "Title=Late (ID3v2.3, 8-bit)");
    add("NoTag", {}, "");

    {  // Two tags in a row: the first has a footer. Each field from the first tag that has it.
        const Bytes first =
            Tag(4, {Id3v24Frame("TIT2", Latin1Text("New")), Id3v24Frame("TPE2", Latin1Text("Band"))}, 0x10);
        // The footer repeats the header's version, flags and size under the reversed mark. Its 10
        // bytes are not in the tag's size, so they have to be added to reach the second tag.
        const Bytes footer = Concat({ToBytes("3DI"), Bytes(first.begin() + 3, first.begin() + 10)});
        const Bytes second =
            Tag(3, {Id3v2Frame("TIT2", Latin1Text("Old")), Id3v2Frame("TPE1", Latin1Text("Singer")),
                    Id3v2Frame("TALB", Latin1Text("Album"))});
        // The album artist of the first tag gives way to the artist of the second.
        add("TwoTagsInARow", Concat({first, footer, second}),
            "Artist=Singer (ID3v2.3, 8-bit); Album=Album (ID3v2.3, 8-bit); Title=New (ID3v2.4, 8-bit)");
    }
    return cases;
}

std::vector<Case> SourceCases() {
    std::vector<Case> cases;
    Id3v1Block v1;
    v1.title = "v1 title";
    v1.artist = "  Bj\xF6rk";
    v1.album = "v1 album";
    v1.year = "1995";
    v1.comment = "v1 comment";
    // A zero at byte 125 makes byte 126 a track number, here 7; otherwise both belong to the
    // comment.
    v1.byte125 = 0;
    v1.byte126 = 7;
    v1.genre = 17;

    cases.push_back(
        Make("Id3v1Only", {}, v1.bytes(),
             All({"Bj\u00F6rk", "v1 album", "v1 title", "1995", "Rock", "v1 comment", "7"}, "ID3v1, 8-bit")));
    {
        Id3v1Block plain;
        plain.title = "Plain";
        // Not in the genre table. An ID3v1 genre is a bare number, so nothing is shown, while an
        // unknown TCON number stays as text.
        plain.genre = 200;
        cases.push_back(
            Make("Id3v1WithoutTrackOrKnownGenre", {}, plain.bytes(), "Title=Plain (ID3v1, 8-bit)"));
    }
    ApeTag full;
    full.add("Artist", "\xD0\x81lka").add("Album", "Album").add("Title", "Title").add("Year", "2004-01-02");
    full.add("Genre", "Jazz").add("Comment", "Said").add("Track", "5/9");
    cases.push_back(Make("ApeWithHeaderAtTheEnd", {}, full.bytes(),
                         All({"\u0401lka", "Album", "Title", "2004", "Jazz", "Said", "5/9"}, "APEv2")));
    {
        ApeTag ape;
        // Without a header the items can be located only from the footer, which here stands in
        // front of the 128 bytes of the ID3v1 tag.
        ape.header = false;
        ape.add("Title", "Ape title");
        cases.push_back(
            Make("ApeWithoutHeaderBeforeId3v1", {}, Concat({ape.bytes(), v1.bytes()}),
                 "Artist=Bj\u00F6rk (ID3v1, 8-bit); Album=v1 album (ID3v1, 8-bit); Title=Ape title (APEv2); "
                 "Year=1995 (ID3v1, 8-bit); Genre=Rock (ID3v1, 8-bit); Comment=v1 comment (ID3v1, 8-bit); "
                 "Track=7 (ID3v1, 8-bit)"));
    }
    {
        ApeTag ape;
        ape.items.push_back({"Album", ToBytes("\x89PNG"), 2});  // binary: no text
        ape.items.push_back({"Cover Art (Front)", Bytes(300, 0xAB), 2});
        // Keys match in any case, so ALBUM supplies the field that the binary Album item did not.
        // A blank title is no value, and Subtitle must not match Title.
        ape.add("ALBUM", "Real").add("artist", "One\0Two"s).add("tItLe", " ").add("Subtitle", "no field");
        cases.push_back(Make("ApeKeysAnyCaseTextOnlyMultiValue", {}, ape.bytes(),
                             "Artist=One / Two (APEv2); Album=Real (APEv2)"));
    }
    {
        ApeTag ape;
        ape.version = 1000;
        ape.header = false;
        ape.add("Title", "Old");
        cases.push_back(Make("ApeVersion1Ignored", {}, ape.bytes(), ""));
    }
    {  // Each field from the first source that has it.
        ApeTag ape;
        // The title is in three sources and the tag at the start wins; the artist is in two and
        // APEv2 wins over ID3v1.
        ape.add("Title", "ape title").add("Artist", "ape artist");
        cases.push_back(
            Make("Precedence", Tag(4, {Id3v24Frame("TIT2", Utf8Text("v2 title"))}),
                 Concat({ape.bytes(), v1.bytes()}),
                 "Artist=ape artist (APEv2); Album=v1 album (ID3v1, 8-bit); Title=v2 title (ID3v2.4); "
                 "Year=1995 (ID3v1, 8-bit); Genre=Rock (ID3v1, 8-bit); Comment=v1 comment (ID3v1, 8-bit); "
                 "Track=7 (ID3v1, 8-bit)"));
    }
    {  // An appended tag fills, frame by frame, what the tags at the start lack; it comes before
       // APEv2 and ID3v1, which stand after it.
        ApeTag ape;
        ape.add("Artist", "ape artist").add("Album", "ape album");
        cases.push_back(Make("AppendedTagAlone", {},
                             Appended({Id3v24Frame("TIT2", Utf8Text("end title")),
                                       Id3v24Frame("TPE1", Latin1Text("end artist"))}),
                             "Artist=end artist (ID3v2.4, 8-bit); Title=end title (ID3v2.4)"));
        // The appended tag is asked after the start tag and before APEv2: its title loses to the
        // start title, its album wins over the APEv2 album.
        cases.push_back(
            Make("AppendedTagFillsWhatTheStartLacks", Tag(3, {Id3v2Frame("TIT2", Latin1Text("start title"))}),
                 Concat({Appended({Id3v24Frame("TIT2", Utf8Text("end title")),
                                   Id3v24Frame("TALB", Utf8Text("end album")),
                                   Id3v24Frame("TDRC", Utf8Text("2011-02-03"))}),
                         ape.bytes(), v1.bytes()}),
                 "Artist=ape artist (APEv2); Album=end album (ID3v2.4); Title=start title (ID3v2.3, 8-bit); "
                 "Year=2011 (ID3v2.4); Genre=Rock (ID3v1, 8-bit); Comment=v1 comment (ID3v1, 8-bit); "
                 "Track=7 (ID3v1, 8-bit)"));
    }
    return cases;
}

// Sizes and counts made to overrun, allocate or stall: the values they feed are empty, earlier
// values stay, and the answer comes at once.
std::vector<Case> HostileCases() {
    std::vector<Case> cases;
    const Bytes title = Id3v2Frame("TIT2", Latin1Text("Kept"));
    const std::string kept = "Title=Kept (ID3v2.3, 8-bit)";
    {
        Id3v2Tag tag;
        tag.add(title);
        // 0x10 in the third byte stands for 16 × 128. A tag that does not fit in the file is
        // dropped whole, its intact title included, and the audio then starts at 0.
        tag.size = std::array<std::uint8_t, 4>{0, 0, 0x10, 0};  // 2048 bytes, the file has fewer
        cases.push_back({"TagSizePastTheFile", Concat({tag.bytes(), Audio()}), "", 0});
        tag.size = std::array<std::uint8_t, 4>{0, 0, 0, 0x80};  // no syncsafe size: no tag
        cases.push_back({"TagSizeNotSyncsafe", Concat({tag.bytes(), Audio()}), "", 0});
    }
    cases.push_back({"HeaderCutShort", ToBytes("ID3\x03\x00"s), "", 0});
    // The last argument declares a size of 1000 for a short frame. The title read before it stays.
    cases.push_back(
        Make("FrameSizePastTheTag", Tag(3, {title, Id3v2Frame("TPE1", Latin1Text("Lost"), 1000)}), {}, kept));
    // A frame end worked out in 32 bits would wrap: 0xFFFFFFFF + 10 gives 9, which looks as if it
    // fits.
    cases.push_back(Make("FrameSize4GiBInUnsynchronisedTag",
                         Tag(3, {title, Id3v2Frame("TPE1", Latin1Text("Lost"), 0xFFFFFFFF)}, 0x80), {},
                         kept));
    cases.push_back(Make("V24FrameSize256MiB",
                         Tag(4, {Id3v24Frame("TIT2", Latin1Text("Lost"), 0,
                                             std::array<std::uint8_t, 4>{0x7F, 0x7F, 0x7F, 0x7F})}),
                         {}, ""));
    const Bytes after = Id3v2Frame("TPE1", Latin1Text("After"));
    const Bytes small = Compress(Latin1Text("x"));
    // The bad frame costs only itself: its size in the tag is right, so the next frame is still
    // found.
    cases.push_back(
        Make("CompressedFrameClaims4GiB",
             Tag(3, {Id3v2Frame("TIT2", Concat({BigEndian32(0xFFFFFFFF), small}), {}, 0x0080), after}), {},
             "Artist=After (ID3v2.3, 8-bit)"));
    cases.push_back(Make("CompressedFrameClaims256MiB",
                         Tag(4, {Id3v24Frame("TIT2", Concat({Syncsafe(0x0FFFFFFF), small}), 0x0009)}), {},
                         ""));
    // 16 MiB of one letter compress to 16 KiB: inflating stops at the declared size.
    static const Bytes bomb = Compress(Concat({Bytes{0}, Bytes(16u << 20, 'A')}));
    // The declared 100 bytes are fewer than the stream holds. The mismatch gives no value rather
    // than a text cut at 100.
    cases.push_back(Make("ZlibBombV23",
                         Tag(3, {Id3v2Frame("TIT2", Concat({BigEndian32(100), bomb}), {}, 0x0080), after}),
                         {}, "Artist=After (ID3v2.3, 8-bit)"));
    cases.push_back(Make("ZlibBombV24",
                         Tag(4, {Id3v24Frame("TIT2", Concat({Syncsafe(1u << 20), bomb}), 0x0009)}), {}, ""));
    // Flag 0x0008 without 0x0001: no inflated size is given, so there is no limit to inflate to
    // and the frame is dropped.
    cases.push_back(Make("CompressedWithoutDataLength", Tag(4, {Id3v24Frame("TIT2", bomb, 0x0008)}), {}, ""));
    cases.push_back(Make("CompressedGarbage",
                         Tag(3, {Id3v2Frame("TIT2", Concat({BigEndian32(10), Bytes(40, 0x5A)}), {}, 0x0080)}),
                         {}, ""));
    // Without its top bit the length would be right: 6 for the encoding byte and five letters.
    // That bit alone makes the frame unusable.
    cases.push_back(Make(
        "DataLengthNotSyncsafe",
        Tag(4, {Id3v24Frame("TIT2", Concat({Bytes{0x80, 0, 0, 6}, Latin1Text("Title")}), 0x0001)}), {}, ""));
    cases.push_back(
        Make("ExtendedHeaderPastTheTag", Tag(4, {Syncsafe(1000), Bytes{1, 0}, title}, 0x40), {}, ""));
    // A 2.4 size counts its own four bytes, so 2 is impossible. The start of the frames is then
    // unknown and none is read, but the tag still moves AudioStart.
    cases.push_back(Make("ExtendedHeaderTooSmall", Tag(4, {Syncsafe(2), Bytes{1, 0}, title}, 0x40), {}, ""));
    cases.push_back(Make("V23ExtendedHeader4GiB", Tag(3, {BigEndian32(0xFFFFFFF0), title}, 0x40), {}, ""));
    // In 2.2 flag 0x40 means that the whole tag is compressed, not that an extended header
    // follows. The frame here is plain, so it is the flag that stops the reading.
    cases.push_back(
        Make("V22CompressedTagNotRead", Tag(2, {Id3v22Frame("TT2", Latin1Text("Lost"))}, 0x40), {}, ""));
    cases.push_back(
        Make("V22FrameSizePastTheTag", Tag(2, {Id3v22Frame("TT2", Latin1Text("Lost"), 0xFFFFFF)}), {}, ""));

    ApeTag ape;
    ape.add("Title", "Kept").add("Artist", "Lost");
    {
        ApeTag big = ape;
        big.size = 0x7FFFFFFF;
        cases.push_back(Make("ApeSizePastTheFile", {}, big.bytes(), ""));
        // The size counts the 32-byte footer, so it cannot be less than 32.
        big.size = 20;
        cases.push_back(Make("ApeSizeSmallerThanTheFooter", {}, big.bytes(), ""));
    }
    {
        ApeTag past = ape;
        past.items[1].size = 5000;
        cases.push_back(Make("ApeItemPastTheFooter", {}, past.bytes(), "Title=Kept (APEv2)"));
        // Before an ID3v1 tag the file goes on: a value into the footer is still no value.
        past.header = false;
        // The value has 4 bytes. A claim of 40 runs through the 32-byte footer and 4 bytes into
        // the ID3v1 tag, so the file is long enough and only a limit at the footer rejects it.
        past.items[1].size = 40;
        cases.push_back(Make("ApeItemIntoTheFooter", {}, Concat({past.bytes(), Id3v1Block{}.bytes()}),
                             "Title=Kept (APEv2)"));
        past.items[1].size = 0xFFFFFFFF;
        cases.push_back(Make("ApeItemSize4GiB", {}, past.bytes(), "Title=Kept (APEv2)"));
    }
    {
        ApeTag many = ape;
        // The walk has to end at the footer, not at the count; both real items are still read.
        many.count = 0xFFFFFFFF;
        cases.push_back(Make("ApeItemCount4G", {}, many.bytes(), "Artist=Lost (APEv2); Title=Kept (APEv2)"));
    }
    {  // The key's terminator would lie in the footer.
        ApeTag ape2;
        ape2.header = false;
        ape2.items.push_back({"Title", {}});
        Bytes bytes = ape2.bytes();
        // Four bytes of size, four of flags and five of key put the terminator at 8 + 5. The value
        // is empty, so the search for a zero would run on into the footer.
        bytes[8 + 5] = 'X';
        cases.push_back(Make("ApeKeyWithoutTerminator", {}, bytes, ""));
    }
    {  // An appended tag's footer that lies about the tag: nothing of it is read, the tag at the
       // start is read once.
        const Bytes front = Tag(4, {Id3v24Frame("TIT2", Latin1Text("Front"))});
        const Bytes tag = Appended({Id3v24Frame("TALB", Latin1Text("Lost"))});
        const auto withFooterSize = [&](Bytes bytes, std::uint32_t size) {
            const Bytes raw = Syncsafe(size);
            std::copy(raw.begin(), raw.end(), bytes.end() - 4);
            return bytes;
        };
        const std::string front24 = "Title=Front (ID3v2.4, 8-bit)";
        cases.push_back(Make("AppendedFooterSizeHuge", front, withFooterSize(tag, 0x0FFFFFFF), front24));
        // Back to the start of the file, where the start tag's header is.
        const auto toStart = static_cast<std::uint32_t>(front.size() + Audio().size() + tag.size() - 20);
        // The size leaves out the header and the footer, 20 bytes together. Counted back from the
        // end, this one lands on offset 0, where a genuine ID3 header stands; accepting it would
        // read the start tag twice.
        cases.push_back(
            Make("AppendedFooterReachesTheStartTag", front, withFooterSize(tag, toStart), front24));
        // Past the appended tag's header, to an "ID3" in the audio before it that is no header.
        const Bytes inAudio =
            Concat({ToBytes("ID3"), Bytes(7, 0), Id3v24Frame("TPE1", Latin1Text("Lost")), tag});
        // The false header is ID3 and seven zeros, ten bytes, and the footer's size reaches back
        // to exactly its start.
        cases.push_back(Make("AppendedFooterReachesIntoTheAudio", front,
                             withFooterSize(inAudio, static_cast<std::uint32_t>(inAudio.size() - 20)),
                             front24));
        // A header that is not the footer's: another version, another size.
        Bytes v3 = tag;
        // Byte 3 is the major version in the header; the footer still says 4.
        v3[3] = 3;
        cases.push_back(Make("AppendedHeaderOfAnotherVersion", front, v3, front24));
        // Five zeros go in before the footer and the footer's size grows by five. It still leads
        // to the real header, whose own size is now five less, and that mismatch is enough to
        // reject the tag.
        Bytes longer =
            Concat({Bytes(tag.begin(), tag.end() - 10), Bytes(5, 0), Bytes(tag.end() - 10, tag.end())});
        const Bytes raw = Syncsafe(static_cast<std::uint32_t>(longer.size() - 20));
        std::copy(raw.begin(), raw.end(), longer.end() - 4);
        cases.push_back(Make("AppendedHeaderOfAnotherSize", front, longer, front24));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Id3v2, ModernTagsTest, testing::ValuesIn(Id3v2Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sources, ModernTagsTest, testing::ValuesIn(SourceCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Hostile, ModernTagsTest, testing::ValuesIn(HostileCases()), CaseName);

// The compilation flag (TCMP, 2.2's TCP) and the embedded picture (APIC, 2.2's PIC) come from
// every ID3v2 tag: also when they stand behind all the fields read, and in an appended tag. The
// tag at the start wins.
TEST(ModernTagsAlbumFlags, CompilationAndCover) {
    const Bytes picture = Concat({Bytes{0}, ToBytes("image/png"), Bytes{0, 3, 0}, Bytes(64, 0x89)});
    // Fills the seven fields, so a reader that stops when it has them would miss what follows.
    const Bytes everyField =
        Concat({Id3v2Frame("TIT2", Latin1Text("t")), Id3v2Frame("TPE1", Latin1Text("a")),
                Id3v2Frame("TALB", Latin1Text("b")), Id3v2Frame("TDRC", Latin1Text("2000")),
                Id3v2Frame("TCON", Latin1Text("Rock")),
                Id3v2Frame("COMM", Concat({Bytes{0}, ToBytes("eng"), Bytes{0}, ToBytes("c")})),
                Id3v2Frame("TRCK", Latin1Text("1"))});
    struct Row {
        const char* name;
        Bytes front, back;
        bool compilation, cover;
    };
    // In StartTagWins the 0 at the start is an answer, not an absence, so the appended 1 does not
    // replace it. ZeroIsNone shows that the frame's text counts, not its presence.
    const Row rows[] = {
        {"Neither", Tag(3, {Id3v2Frame("TIT2", Latin1Text("t"))}), {}, false, false},
        {"V23", Tag(3, {Id3v2Frame("APIC", picture), Id3v2Frame("TCMP", Latin1Text("1"))}), {}, true, true},
        {"V22", Tag(2, {Id3v22Frame("PIC", picture), Id3v22Frame("TCP", Latin1Text("1"))}), {}, true, true},
        {"V24Utf8", Tag(4, {Id3v24Frame("TCMP", Utf8Text("1"))}), {}, true, false},
        {"ZeroIsNone", Tag(4, {Id3v24Frame("TCMP", Latin1Text("0"))}), {}, false, false},
        {"BehindEveryField",
         Tag(3, {everyField, Id3v2Frame("APIC", picture), Id3v2Frame("TCMP", Latin1Text("1"))}),
         {},
         true,
         true},
        {"InTheAppendedTag",
         {},
         Appended({Id3v24Frame("TCMP", Latin1Text("1")), Id3v24Frame("APIC", picture)}),
         true,
         true},
        {"StartTagWins", Tag(3, {Id3v2Frame("TCMP", Latin1Text("0"))}),
         Appended({Id3v24Frame("TCMP", Latin1Text("1"))}), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModernTags tags = ReadBytes(Concat({row.front, Audio(), row.back}));
        EXPECT_EQ(tags.Compilation, row.compilation);
        EXPECT_EQ(tags.Cover, row.cover);
    }
}

struct GenreCase {
    const char* name;
    std::uint8_t major;
    std::string text;  // TCON, ISO-8859-1
    const char* genre;
};

void PrintTo(const GenreCase& c, std::ostream* os) {
    *os << c.name;
}

class ModernGenreTest : public testing::TestWithParam<GenreCase> {};

TEST_P(ModernGenreTest, Resolves) {
    const auto& c = GetParam();
    const Bytes frame =
        c.major == 4 ? Id3v24Frame("TCON", Latin1Text(c.text)) : Id3v2Frame("TCON", Latin1Text(c.text));
    EXPECT_EQ(ReadBytes(Concat({Tag(c.major, {frame}), Audio()})).Genre.text, c.genre);
}

// A text after the number replaces it: (17)Hard Rock gives Hard Rock. A doubled parenthesis stands
// for one, so (17)((Live) gives (Live). A number outside the table stays as written, with its
// parentheses if it had them: 148 and (200). Values that resolve to the same genre are shown once:
// 17 and Rock give Rock.
INSTANTIATE_TEST_SUITE_P(
    Table, ModernGenreTest,
    testing::Values(GenreCase{"NumberInParentheses", 3, "(17)", "Rock"},
                    GenreCase{"BareNumber", 4, "17", "Rock"}, GenreCase{"LastOfTable", 4, "147", "Synthpop"},
                    GenreCase{"PastTheTable", 4, "148", "148"},
                    GenreCase{"RefinementWins", 3, "(17)Hard Rock", "Hard Rock"},
                    GenreCase{"Remix", 4, "RX", "Remix"}, GenreCase{"CoverInParentheses", 3, "(CR)", "Cover"},
                    GenreCase{"TwoNumbers", 3, "(17)(31)", "Rock / Trance"},
                    GenreCase{"RefinementStartingWithParenthesis", 3, "(17)((Live)", "(Live)"},
                    GenreCase{"UnknownNumberStays", 3, "(200)", "(200)"},
                    GenreCase{"TextInParenthesesStays", 3, "(live) set", "(live) set"},
                    GenreCase{"Name", 3, "Polka", "Polka"}, GenreCase{"Trimmed", 3, "  (0)  ", "Blues"},
                    GenreCase{"V24Values", 4, "17\0RX"s, "Rock / Remix"},
                    GenreCase{"V24SameGenreTwice", 4, "17\0Rock"s, "Rock"}),
    CaseName);

// Consecutive tags are followed to 32: the audio starts after the 32nd, and a tag after it is not
// read.
TEST(ModernTagsBounds, TheTagChainEndsAfter32Tags) {
    // A tag without frames is its 10-byte header alone, which the 32 * 10 below relies on.
    const Bytes empty = Tag(3, {});
    const Bytes titled = Tag(3, {Id3v2Frame("TIT2", Latin1Text("Found"))});
    // With 31 tags before it the titled tag is the 32nd and is read. With 40 it is the 41st, and
    // the audio is taken to start at 320, in the middle of the chain.
    for (const auto& [before, title] : {std::pair{31, "Found"}, std::pair{40, ""}}) {
        Bytes front;
        for (int i = 0; i < before; ++i) front = Concat({front, empty});
        const ModernTags tags = ReadBytes(Concat({front, titled, Audio()}));
        EXPECT_EQ(tags.Title.text, title) << before << " tags before";
        EXPECT_EQ(tags.AudioStart,
                  before < 32 ? static_cast<std::int64_t>(front.size() + titled.size()) : 32 * 10)
            << before << " tags before";
    }
}

TEST(ModernTagsBounds, TheFramePassStopsAfter4096Frames) {
    const Bytes empty = Id3v24Frame("TXXX", {});
    // 4000 empty frames and the artist stay under 4096; after 100000 the artist is out of reach.
    for (const auto& [frames, artist] : {std::pair{4000, "Found"}, std::pair{100000, ""}}) {
        Id3v2Tag tag;
        tag.major = 4;
        for (int i = 0; i < frames; ++i) tag.add(empty);
        tag.add(Id3v24Frame("TPE1", Latin1Text("Found")));
        EXPECT_EQ(ReadBytes(Concat({tag.bytes(), Audio()})).Artist.text, artist) << frames << " frames";
    }
}

// Compressed frames of a file inflate to 4 MiB together: blank frames that each inflate to 1 MiB
// (so that the next one is tried) use it up.
TEST(ModernTagsBounds, InflatingHasABudgetPerFile) {
    // One less than 1 MiB, because Latin1Text adds the encoding byte.
    const Bytes blank = Latin1Text(std::string((1u << 20) - 1, ' '));
    const Bytes blankFrame = Id3v24Frame(
        "TIT2", Concat({Syncsafe(static_cast<std::uint32_t>(blank.size())), Compress(blank)}), 0x0009);
    const Bytes real = Latin1Text("Real");
    const Bytes realFrame = Id3v24Frame("TIT2", Concat({Syncsafe(5), Compress(real)}), 0x0009);
    // Three blank frames use 3 MiB and leave room for the title's 5 bytes. Four of the five use up
    // the 4 MiB, so the title behind them is no longer inflated.
    for (const auto& [blanks, title] : {std::pair{3, "Real"}, std::pair{5, ""}}) {
        Id3v2Tag tag;
        tag.major = 4;
        for (int i = 0; i < blanks; ++i) tag.add(blankFrame);
        tag.add(realFrame);
        EXPECT_EQ(ReadBytes(Concat({tag.bytes(), Audio()})).Title.text, title) << blanks << " blank frames";
    }
}

// Positions are 64-bit: an APEv2 tag at the end of a file beyond 4 GiB, after an ID3v2 tag.
TEST(ModernTagsBounds, TagsOfAFileBeyond4GiB) {
    TempDir dir;
    const auto path = dir / "big.mp3";
    ApeTag ape;
    ape.add("Album", "Far away");
    const Bytes front = Tag(4, {Id3v24Frame("TIT2", Latin1Text("Near"))});
    // A 32-bit position would put the end of this file at 1000, near its start.
    if (!ploq::test::MakeSparseFile(path, (std::int64_t{1} << 32) + 1000, front, ape.bytes()))
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    ploq::ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    const ModernTags tags = ploq::ReadModernTags(file);
    EXPECT_EQ(Render(tags), "Album=Far away (APEv2); Title=Near (ID3v2.4, 8-bit)");
    EXPECT_EQ(tags.AudioStart, static_cast<std::int64_t>(front.size()));
}

TEST(ModernTagsBounds, AClosedFileHasNoTags) {
    ploq::ByteFile file;
    const ModernTags tags = ploq::ReadModernTags(file);
    EXPECT_EQ(Render(tags), "");
    EXPECT_EQ(tags.AudioStart, 0);
}

}  // namespace
