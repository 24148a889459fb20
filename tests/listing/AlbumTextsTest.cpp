// The texts of an album line, made through the reader interface and the album fold, are the
// texts the classic readers always gave: for every code page, in both text modes, for tags of
// random text in every ID3v2.3 encoding (UTF-16 with characters no code page holds, lone
// surrogates, controls, odd encoding bytes) and ID3v1 bytes. The rules written out here are
// the classic ones, applied to what TMPEGaudio read.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "audio/AudioReader.h"
#include "audio/MPEGaudio.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/TempDir.h"
#include "listing/Album.h"
#include "listing/LineTexts.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

namespace ploq {
namespace {

using namespace test;

// UTF-8 for "Grüß_Band-日本". Code page 1252 holds the first part but not the two kanji, so the
// fallback to the folder name also meets characters that cannot be converted.
constexpr const char* kFolder = "/music/Gr\xc3\xbc\xc3\x9f_Band-\xe6\x97\xa5\xe6\x9c\xac";

struct Texts {
    std::string artist, album, year, genre, comment;
    bool operator==(const Texts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Texts.
// Without it a failure would not show the five texts in readable form.
void PrintTo(const Texts& t, std::ostream* os) {
    *os << '[' << t.artist << "|" << t.album << "|" << t.year << "|" << t.genre << "|" << t.comment << ']';
}

// What the classic readers' texts are in the list, by the rules the line has always applied.
Texts ClassicRules(const TMPEGaudio& audio, bool unicode) {
    const TID3v2& v2 = audio.ID3v2();
    const TID3v1& v1 = audio.ID3v1();
    Texts t;
    if (!unicode) {
        // The ID3v2 text wins unless it is empty; only then does the ID3v1 text count, field by
        // field.
        const auto first = [](const std::string& a, const std::string& b) { return a.empty() ? b : a; };
        t = {first(v2.Artist(), v1.Artist()), first(v2.Album(), v1.Album()), first(v2.Year(), v1.Year()),
             first(v2.Genre(), v1.Genre()), first(v2.Comment(), v1.Comment())};
    } else {
        // Unicode texts are decoded from the raw frame data, not from the reader's strings as in
        // the branch above. ID3v1 has no encoding mark, so its bytes are taken as ANSI.
        const auto frame = [&v2](FrameSlot slot) { return FrameTextToUtf8(v2.FrameData(slot)); };
        const auto or1 = [](std::string text, const std::string& v1Text) {
            return text.empty() ? AnsiToUtf8(v1Text) : text;
        };
        // Trimmed before the test for empty: a frame of nothing but blanks or controls gives way
        // to ID3v1.
        t.artist = or1(std::string(TrimControls(frame(FrameSlot::Artist))), v1.Artist());
        t.album = or1(std::string(TrimControls(frame(FrameSlot::Album))), v1.Album());
        t.year = or1(std::string(TrimControls(frame(FrameSlot::Year))), v1.Year());
        t.genre = or1(GenreFromText(frame(FrameSlot::Genre)), v1.Genre());
        t.comment =
            or1(std::string(TrimControls(CommentToUtf8(v2.FrameData(FrameSlot::Comment)))), v1.Comment());
    }
    if (t.artist.empty() || t.album.empty()) {
        // The last resort, for artist and album only. TextFromUtf8 is not told the mode, so the
        // caller must have set SetUnicodeText to the same value as the unicode argument.
        const auto [artist, album] = ArtistAlbumFromFolderName(LastFolderName(TextFromUtf8(kFolder)));
        if (t.artist.empty()) t.artist = artist;
        if (t.album.empty()) t.album = album;
    }
    // Comes after the folder fallback, so texts taken from the folder name pass through it too.
    for (std::string* text : {&t.artist, &t.album, &t.year, &t.genre, &t.comment})
        *text = ControlsToSpaces(std::move(*text));
    return t;
}

// Makes files with random tags. All draws come from one generator in call order, so an added or
// removed draw changes every file after it. A given build repeats the same files for the same
// seed, which lets a failing file number be reproduced.
class RandomTags {
public:
    explicit RandomTags(unsigned seed) : random_(seed) {}

    std::u16string units() {
        std::u16string text;
        // Zero is a wanted length: an empty text sends the reader on to the next source.
        const int length = pick(0, 12);
        for (int i = 0; i < length; ++i) {
            switch (pick(0, 7)) {
                case 0:
                    text += static_cast<char16_t>(pick(0, 0x20));  // controls, spaces, U+0000
                    break;
                case 1:
                    // Drawn one at a time, though two neighbours can happen to form a valid pair.
                    text += static_cast<char16_t>(pick(0xD800, 0xDFFF));  // lone surrogates
                    break;
                case 2:
                    text += u"\U0001F3B5";  // a pair: no code page holds it
                    break;
                case 3:
                    text += static_cast<char16_t>(pick(0x80, 0x24F));  // Latin, C1
                    break;
                case 4:
                    text += static_cast<char16_t>(pick(0x3040, 0x30FF));  // kana
                    break;
                case 5:
                    text += static_cast<char16_t>(pick(0x400, 0x4FF));  // Cyrillic
                    break;
                // Takes 6 and 7, so printable ASCII is twice as likely as each other kind.
                default:
                    text += static_cast<char16_t>(pick(0x21, 0x7E));
            }
        }
        return text;
    }

    std::string bytes() {
        std::string text;
        const int length = pick(0, 12);
        // Covers all byte values, zero included, so a text may hold a terminator in the middle.
        for (int i = 0; i < length; ++i) text += static_cast<char>(pick(0, 255));
        return text;
    }

    // Text frame data in one of the encodings, or an odd encoding byte before 8-bit text.
    Bytes textData() {
        switch (pick(0, 5)) {
            case 0:
                return Latin1Text(bytes());
            case 1:
                return Utf16Text(units(), pick(0, 1) == 1, pick(0, 3) != 0);
            case 2:
                return Utf16BigEndianText(units());
            case 3:
                // Random bytes are seldom valid UTF-8, so malformed sequences are tried here too.
                return Utf8Text(bytes());
            case 4: {
                Bytes data = ToBytes(bytes());
                // ID3v2 defines the encoding bytes 0 to 3; 4 to 255 have no meaning.
                data.insert(data.begin(), static_cast<std::uint8_t>(pick(4, 255)));
                return data;
            }
            default:
                // A genre reference in ID3v2 style, with blanks around it and an unmatched bracket
                // after it. It can land in any of the four text frames, not only in the genre.
                return Utf16Text(u"  (17)" + units() + u")x ", false);
        }
    }

    Bytes commentData() {
        const bool utf16 = pick(0, 1) == 1;
        // A comment frame starts with the encoding byte and a three-letter language code, followed
        // by a description and the text.
        Bytes data{static_cast<std::uint8_t>(utf16 ? 1 : 0), 'e', 'n', 'g'};
        const auto add = [&data](const Bytes& more) { data.insert(data.end(), more.begin(), more.end()); };
        if (utf16) {
            add(Utf16String(units(), pick(0, 1) == 1));
            // Half of the UTF-16 comments end after the first string, so they have no separate
            // text.
            if (pick(0, 1) == 1) add(Utf16String(units(), false));
        } else {
            add(ToBytes(bytes()));
            // Ends the description. A zero among the random bytes before it ends the description
            // earlier, and the rest then belongs to the text.
            data.push_back(0);
            add(ToBytes(bytes()));
        }
        return data;
    }

    Bytes file() {
        Id3v2Tag tag;
        // Each text frame is present three times in four, the comment two times in three, the
        // whole ID3v2 tag four times in five and ID3v1 every other time. Every step from ID3v2
        // through ID3v1 to the folder name therefore gets its turn.
        for (const char* id : {"TPE1", "TALB", "TYER", "TCON"})
            if (pick(0, 3) != 0) tag.add(Id3v2Frame(id, textData()));
        if (pick(0, 2) != 0) tag.add(Id3v2Frame("COMM", commentData()));
        Bytes out = pick(0, 4) != 0 ? tag.bytes() : Bytes{};
        const Bytes audio = frames(Header{}, 417, 16);
        out.insert(out.end(), audio.begin(), audio.end());
        // Appended last, because an ID3v1 tag is the final block of a file.
        if (pick(0, 1) == 1) {
            Id3v1Block v1;
            v1.artist = bytes();
            v1.album = bytes();
            // The year field of ID3v1 has four bytes.
            v1.year = bytes().substr(0, 4);
            v1.comment = bytes();
            v1.genre = static_cast<std::uint8_t>(pick(0, 255));
            const Bytes block = v1.bytes();
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

private:
    // Both bounds are included.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::mt19937 random_;
};

class AlbumTexts : public testing::TestWithParam<int> {
protected:
    // The text mode and code page are not tied to an object. GoogleTest calls this after a failed
    // ASSERT as well, so later tests start from the 8-bit mode and 1252 either way.
    void TearDown() override {
        SetUnicodeText(false);
        SetAnsiCodePage(1252);
    }
};

TEST_P(AlbumTexts, AreTheClassicReadersTextsInEveryCodePageAndMode) {
    const int codePage = GetParam();
    SetAnsiCodePage(codePage);
    TempDir dir;
    RandomTags random(static_cast<unsigned>(codePage));
    for (int i = 0; i < 150; ++i) {
        const auto path = dir.write("a.mp3", random.file());
        // Read once for both modes. From the second file on, the unicode mode is still set from
        // the previous pass, so what this reader returns for the 8-bit comparison must not depend
        // on the mode at reading time.
        TMPEGaudio audio;
        ASSERT_TRUE(audio.ReadFromFile(path.string()));
        for (const bool unicode : {false, true}) {
            SCOPED_TRACE("file " + std::to_string(i) + (unicode ? ", unicode list" : ", 8-bit list"));
            // Set before the file is read and the expected texts are made, so both sides work in
            // the same mode.
            SetUnicodeText(unicode);
            ByteFile file;
            FileFacts facts;
            ReadAudioFile(file, path.string(), "a.mp3", ReadOptions{}, facts);
            // A new fold with a single entry: an album takes its texts from its last entry, so
            // they are this file's.
            AlbumFold fold("");
            fold.add(kFolder, true, false, std::move(facts));
            const auto album = fold.finish();
            ASSERT_TRUE(album);
            const Texts want = ClassicRules(audio, unicode);
            EXPECT_EQ((Texts{album->artist.line, album->album.line, album->year.line, album->genre.line,
                             album->comment.line}),
                      want);
            // The unicode list replaces nothing; the 8-bit list's count is pinned by the command
            // line's tests.
            if (unicode) {
                EXPECT_EQ(album->replaced, 0u);
            }
        }
    }
}

// Covers single-byte pages and the double-byte ones 932, 936, 949 and 950. The name function
// gives, for example, "cp932", so a failure shows its code page, which is also the seed.
INSTANTIATE_TEST_SUITE_P(CodePages, AlbumTexts,
                         testing::Values(874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256,
                                         1257, 1258),
                         [](const testing::TestParamInfo<int>& p) { return "cp" + std::to_string(p.param); });

}  // namespace
}  // namespace ploq
