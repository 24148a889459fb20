// FileFacts to the facts cache's bytes and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/FactsCoding.h"

namespace {

using ploq::FileFacts;
using ploq::TagSource;
using ploq::TagText;

// Every field set, none to its default: a field that the coding forgets comes back different.
FileFacts EveryFieldSet() {
    FileFacts facts;
    facts.error = -7;
    facts.audio = true;
    facts.bytes = (std::int64_t{1} << 40) + 3;
    facts.milliseconds = -1;
    facts.bitRate = 0xFFFFFFFFu;
    facts.variableBitRate = true;
    facts.sampleRate = 44100;
    facts.channelMode = "Joint Stereo";
    facts.encoder = TagText::FromEightBit("LAME3.100", "LAME3.100");
    facts.format = "MP3";
    const TagSource sources[] = {TagSource::id3v1, TagSource::id3v22, TagSource::id3v23,  TagSource::id3v24,
                                 TagSource::ape,   TagSource::vorbis, TagSource::riffInfo};
    for (std::size_t i = 0; i < facts.tags.size(); ++i) {
        const std::string n = std::to_string(i);
        facts.tags[i].text = i % 2 == 0 ? TagText::FromEightBit("caf\xE9 " + n, "caf\xC3\xA9 " + n)
                                        : TagText::FromUtf8(std::string("z\0ro ", 5) + n);
        facts.tags[i].source = sources[i];
    }
    facts.tagsDiffer = true;
    facts.skippedTags = ploq::kSkippedId3v22 | ploq::kSkippedApe;
    facts.tagInDuration = true;
    facts.averageBitRate = true;
    facts.container = "MP4";
    facts.codec = "ALAC";
    facts.channels = 6;
    facts.bitsPerSample = 24;
    facts.lossless = true;
    facts.albumArtist = TagText::FromEightBit("V\xE1rios", "V\xC3\xA1rios");
    facts.discNumber = "2/3";
    facts.compilation = true;
    facts.cover = true;
    return facts;
}

TEST(FactsCoding, EveryFieldComesBackAsItWas) {
    for (const FileFacts& facts : {EveryFieldSet(), FileFacts{}}) {
        const std::string bytes = ploq::EncodeFacts(facts);
        FileFacts back;
        back.channelMode = "left over";
        ASSERT_TRUE(ploq::DecodeFacts(bytes, back));
        EXPECT_TRUE(back == facts);
        // The format is the reader's own name, not a view into the stored bytes.
        EXPECT_NE(static_cast<const void*>(back.format.data()), static_cast<const void*>(bytes.data()));
    }
}

TEST(FactsCoding, BytesThatAreNotAnEncodingAreRefused) {
    const std::string good = ploq::EncodeFacts(EveryFieldSet());
    FileFacts facts;
    // Every cut, and one byte more.
    for (std::size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(ploq::DecodeFacts(good.substr(0, size), facts));
    EXPECT_FALSE(ploq::DecodeFacts(good + '\0', facts));
    // A format no reader has, a bool of 2, a tag source past the last, an overlong number, a
    // field past the last one.
    FileFacts other;
    other.format = "XYZ";
    EXPECT_FALSE(ploq::DecodeFacts(ploq::EncodeFacts(other), facts));
    // Only the fields that differ from new facts are stored, after the set of them: a field
    // alone is the last byte.
    FileFacts audio;
    audio.audio = true;
    std::string bad = ploq::EncodeFacts(audio);
    bad.back() = 2;
    EXPECT_FALSE(ploq::DecodeFacts(bad, facts));
    EXPECT_FALSE(ploq::DecodeFacts(std::string(11, '\xFF'), facts));
    FileFacts sourced;
    sourced.tag(ploq::TagField::title).source = TagSource::riffInfo;
    std::string source = ploq::EncodeFacts(sourced);
    ASSERT_TRUE(ploq::DecodeFacts(source, facts));
    EXPECT_TRUE(facts == sourced);
    source.back() = static_cast<char>(static_cast<int>(TagSource::riffInfo) + 1);
    EXPECT_FALSE(ploq::DecodeFacts(source, facts));
    EXPECT_FALSE(ploq::DecodeFacts(std::string("\x80\x80\x80\x80\x80\x04", 6), facts));  // field 37: none
    EXPECT_TRUE(ploq::DecodeFacts(std::string(1, '\0'), facts));
    EXPECT_TRUE(facts == FileFacts{});
}

// A folder's entries in one value: they come back as written, and a value cut short, out of the
// order of names or with a name twice is refused (its files are then read again).
TEST(FactsCoding, AFoldersEntriesComeBackAndDamageIsRefused) {
    const std::string facts = ploq::EncodeFacts(EveryFieldSet()), longName(200, 'c');
    const std::vector<ploq::StoredEntry> written = {
        {"", {0, 0, 0, 0}, ""},
        {"a.mp3", {1, -2, std::int64_t{1} << 62, ~std::uint64_t{0}}, facts},
        {std::string_view("b\0\xff.mp3", 7), {7, 8, 9, 10}, "x"},
        {longName, {1, 1, 1, 1}, facts},  // its length in two bytes
    };
    // Each entry says where its name is.
    std::string value;
    for (const auto& entry : written) {
        const std::size_t nameAt = ploq::AppendStoredEntry(value, entry);
        EXPECT_EQ(value.substr(nameAt, entry.name.size()), entry.name);
    }
    std::vector<ploq::StoredEntry> read;
    ASSERT_TRUE(ploq::ParseStoredEntries(value, read));
    EXPECT_EQ(read, written);
    ASSERT_TRUE(ploq::ParseStoredEntries("", read));
    EXPECT_TRUE(read.empty());

    std::string twice, reversed;
    for (const auto& entry : {written[1], written[1]}) ploq::AppendStoredEntry(twice, entry);
    for (const auto& entry : {written[2], written[1]}) ploq::AppendStoredEntry(reversed, entry);
    for (const std::string& damaged :
         {value.substr(0, value.size() - 1), value + '\0', twice, reversed, std::string(1, '\x05') + "ab"})
        EXPECT_FALSE(ploq::ParseStoredEntries(damaged, read)) << ::testing::PrintToString(damaged);
}

}  // namespace
