// The seam where formats plug in: which files the walk takes, which reader reads a file.

#include "audio/AudioReader.h"

#include <gtest/gtest.h>

#include "fixtures/FrameBuilder.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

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

}  // namespace
}  // namespace ploq
