// The seam where formats plug in: which files the walk takes, which reader reads a file.

#include "audio/AudioReader.h"

#include <gtest/gtest.h>

#include "fixtures/FrameBuilder.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

// Writes the bytes as NAME in the folder and reads them with every option on.
FileFacts ReadWithEveryOption(const test::TempDir& dir, const std::string& name, const test::Bytes& bytes) {
    const auto path = dir.write(name, bytes);
    ByteFile file;
    FileFacts facts;
    ReadAudioFile(file, path.string(), path.filename().string(), ReadOptions{true, true, true}, facts);
    return facts;
}

TEST(AudioReaders, TheClassicReadingWalksForMp3FilesAlone) {
    EXPECT_EQ(FileMasks(false), std::vector<std::string>{"*.mp3"});
    const auto all = FileMasks(true);
    EXPECT_EQ(all.front(), "*.mp3");
    for (const AudioReader* reader : AudioReaders())
        for (const auto extension : reader->extensions())
            EXPECT_NE(std::find(all.begin(), all.end(), "*." + std::string(extension)), all.end())
                << extension;
    ASSERT_FALSE(AudioReaders().empty());
    EXPECT_EQ(AudioReaders().front()->format(), "MP3");
}

TEST(AudioReaders, AReaderIsChosenByTheNamesExtensionLetterCaseIgnored) {
    const AudioReader* mp3 = AudioReaders().front();
    // The classic reading reads whatever the walk found with the MP3 reader.
    EXPECT_EQ(ReaderForName("x.txt", false), mp3);
    for (const char* name : {"a.mp3", "B.MP3", "c.Mp2", "x.y.mp3"})
        EXPECT_EQ(ReaderForName(name, true), mp3) << name;
    for (const char* name : {"mp3", ".mp3x", "a.mp", "a.txt", ""})
        EXPECT_EQ(ReaderForName(name, true), nullptr) << name;
}

TEST(AudioReaders, AFileIsReadAndItsErrorsAreTold) {
    test::TempDir dir;
    const auto path = dir.write("a.mp3", test::frames(test::Header{}, 417, 16));
    ByteFile file;
    FileFacts facts;
    ReadAudioFile(file, path.string(), "a.mp3", ReadOptions{}, facts);
    EXPECT_EQ(facts.error, 0);
    EXPECT_TRUE(facts.audio);
    EXPECT_EQ(facts.format, "MP3");
    EXPECT_EQ(facts.bytes, 417 * 16);
    EXPECT_EQ(facts.bitRate, 128u);
    EXPECT_EQ(facts.sampleRate, 44100u);

    ByteFile missing;
    FileFacts none;
    ReadAudioFile(missing, (dir / "gone.mp3").string(), "gone.mp3", ReadOptions{}, none);
    EXPECT_EQ(none.error, ENOENT);
    EXPECT_FALSE(none.audio);
}

// With every option an MP3 file's tags give the album's compilation flag (TCMP) and its
// embedded picture (APIC); the classic reading knows neither.
TEST(AudioReaders, Mp3FilesGiveTheCompilationAndCoverFlags) {
    test::TempDir dir;
    test::Id3v2Tag tag;
    tag.add(test::Id3v2Frame("TCMP", test::Latin1Text("1")))
        .add(test::Id3v2Frame("APIC", test::Concat({test::Bytes{0}, test::ToBytes("image/jpeg"),
                                                    test::Bytes{0, 3, 0}, test::Bytes(100, 0xD8)})));
    const auto path = dir.write("a.mp3", test::Concat({tag.bytes(), test::frames(test::Header{}, 417, 16)}));
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        ByteFile file;
        FileFacts facts;
        ReadAudioFile(file, path.string(), "a.mp3", ReadOptions{extended, extended, extended}, facts);
        EXPECT_TRUE(facts.audio);
        EXPECT_EQ(facts.compilation, extended);
        EXPECT_EQ(facts.cover, extended);
    }
}

// A minimal FLAC stream: its STREAMINFO block (4096-sample blocks, 44100 Hz, 2 channels, 16 bits,
// one second) and a few bytes where its frames would be.
test::Bytes FlacStream() {
    test::Bytes b = test::ToBytes("fLaC");
    const test::Bytes info = {0x80, 0, 0, 34,   0x10, 0,    0x10, 0, 0, 0,    0,
                              0,    0, 0, 0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0xAC, 0x44};
    b.insert(b.end(), info.begin(), info.end());
    b.resize(b.size() + 16, 0);  // MD5
    b.resize(b.size() + 200, 0xAA);
    return b;
}

// An .mp3 file without MPEG audio whose first bytes are another format's, with every option: that
// format's reader reads it when it finds audio there; when it does not, the file stays an MP3
// file without audio (its size counts, nothing is unreadable).
TEST(AudioReaders, AnMp3FileOfAnotherFormatIsThatFormatOnlyWhenItsReaderFindsAudio) {
    struct Row {
        const char* name;
        test::Bytes bytes;
        std::string_view format;
    };
    const Row rows[] = {
        {"Flac", FlacStream(), "FLAC"},
        {"BrokenFlac", test::Concat({test::ToBytes("fLaC"), test::Bytes(300, 0xAA)}), "MP3"},
        {"BrokenOgg", test::Concat({test::ToBytes("OggS"), test::Bytes(300, 0)}), "MP3"},
        {"BrokenWav",
         test::Concat({test::ToBytes(std::string_view("RIFF\xFF\0\0\0WAVE", 12)), test::Bytes(300, 0)}),
         "MP3"},
    };
    test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileFacts facts = ReadWithEveryOption(dir, std::string(row.name) + ".mp3", row.bytes);
        EXPECT_EQ(facts.error, 0);
        EXPECT_EQ(facts.format, row.format);
        EXPECT_EQ(facts.audio, row.format != "MP3");
        EXPECT_EQ(facts.bytes, static_cast<std::int64_t>(row.bytes.size()));
    }
}

// ASF files whose counts claim more than they hold (a fuzzed file of 709 bytes kept TagLib busy
// for a third of a second counting attributes off past its end): unreadable, with empty facts.
TEST(AudioReaders, AsfCountsPastTheEndMakeAnUnreadableFile) {
    const auto le = [](std::uint64_t n, int bytes) {
        test::Bytes b;
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        return b;
    };
    const test::Bytes headerId = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    const test::Bytes descriptionId = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                       0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
    // The header object: its id, size, object count, two reserved bytes, then the objects.
    const auto asf = [&](std::uint32_t count, const test::Bytes& objects) {
        return test::Concat({headerId, le(30 + objects.size(), 8), le(count, 4), {1, 2}, objects});
    };
    // The extended content description: 65535 attributes, none there.
    const test::Bytes attributes = test::Concat({descriptionId, le(26, 8), le(0xFFFF, 2)});
    struct Row {
        const char* name;
        test::Bytes bytes;
    };
    const Row rows[] = {
        {"AttributeCount", asf(1, attributes)},
        {"ObjectCount", asf(0xFFFFFFFF, attributes)},
    };
    test::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileFacts facts = ReadWithEveryOption(dir, std::string(row.name) + ".wma", row.bytes);
        EXPECT_EQ(facts.error, kUnreadableFormat);
        EXPECT_FALSE(facts.audio);
        for (const TagValue& value : facts.tags) EXPECT_EQ(value, TagValue{});
    }
}

}  // namespace
}  // namespace ploq
