#include "audio/MpegReader.h"

#include <algorithm>
#include <array>
#include <span>

#include "audio/AudioLength.h"
#include "audio/MPEGaudio.h"
#include "audio/ModernTags.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

namespace ploq {
namespace {

constexpr std::array<std::string_view, 2> kExtensions = {"mp3", "mp2"};

// A value of the classic readers: the ID3v2.3 frame's text, else ID3v1's.
//   v2Text   the classic ID3v2 reader's text of the frame (the code page's bytes)
//   data     the frame's data as read (encoding byte first), empty without the frame
//   decode   the frame's data as UTF-8 by the same rules (trim, genre), for the unicode list
//   v1Text   ID3v1's text (the code page's bytes)
// The 8-bit list takes the classic readers' bytes. A UTF-16 frame's text is the only one they
// converted; it stays UTF-8 here and is converted at the line, by the same conversion, so that
// the "?" it gets there are counted.
template <class Decode>
TagValue ClassicValue(const std::string& v2Text, const std::string& data, Decode decode,
                      const std::string& v1Text) {
    TagValue value;
    if (!v2Text.empty()) {
        value.source = TagSource::id3v23;
    } else if (!v1Text.empty()) {
        value.source = TagSource::id3v1;
    }
    const std::string& eightBit = v2Text.empty() ? v1Text : v2Text;
    // Encoding 0 is the code page's text in both lists: the same bytes, decoded.
    if (data.empty() || data[0] == 0) {
        value.text = TagText::FromEightBit(eightBit, AnsiToUtf8(eightBit));
        return value;
    }
    // The unicode list decides by the decoded text, which a few odd encoding bytes may leave
    // empty where the classic reader's bytes are not.
    std::string utf8 = decode(data);
    if (utf8.empty()) utf8 = AnsiToUtf8(v1Text);
    if (!v2Text.empty() && data[0] == 1) {
        value.text = TagText::FromUtf8(std::move(utf8));
    } else {
        value.text = TagText::FromEightBit(eightBit, std::move(utf8));
    }
    return value;
}

// A merged value of every tag version. 8-bit values keep their bytes; ID3v2's encoding 0 is
// ISO-8859-1 as its standard says, ID3v1 the code page, which is what such tags hold.
TagValue ModernTagValue(const ModernValue& modern) {
    TagValue value;
    value.source = TagSourceFromName(modern.source);
    if (modern.eightBit) {
        value.text = TagText::FromEightBit(
            modern.bytes, value.source == TagSource::id3v1 ? AnsiToUtf8(modern.bytes) : modern.text);
    } else {
        value.text = TagText::FromUtf8(modern.text);
    }
    return value;
}

// The classic reading's texts: those a line shows (the title is none of them).
void ClassicTags(const TMPEGaudio& audio, FileFacts& facts) {
    const TID3v2& v2 = audio.ID3v2();
    const TID3v1& v1 = audio.ID3v1();
    const auto text = [](const std::string& data) {
        return std::string(TrimControls(FrameTextToUtf8(data)));
    };
    const auto genre = [](const std::string& data) { return GenreFromText(FrameTextToUtf8(data)); };
    const auto comment = [](const std::string& data) {
        return std::string(TrimControls(CommentToUtf8(data)));
    };
    facts.tag(TagField::artist) =
        ClassicValue(v2.Artist(), v2.FrameData(FrameSlot::Artist), text, v1.Artist());
    facts.tag(TagField::album) = ClassicValue(v2.Album(), v2.FrameData(FrameSlot::Album), text, v1.Album());
    facts.tag(TagField::year) = ClassicValue(v2.Year(), v2.FrameData(FrameSlot::Year), text, v1.Year());
    facts.tag(TagField::genre) = ClassicValue(v2.Genre(), v2.FrameData(FrameSlot::Genre), genre, v1.Genre());
    facts.tag(TagField::comment) =
        ClassicValue(v2.Comment(), v2.FrameData(FrameSlot::Comment), comment, v1.Comment());
}

// The tags of a file with audio that the classic readers do not read: an ID3v2 tag of version 2
// or 4 at the start, an APEv2 tag at the end (its 32-byte footer "APETAGEX" right before the
// ID3v1 tag, or at the very end).
std::uint8_t SkippedTags(const TMPEGaudio& audio, ByteFile& file) {
    std::uint8_t skipped = 0;
    const TID3v2& v2 = audio.ID3v2();
    if (v2.Exists() && v2.TagVersion() == 2) skipped |= kSkippedId3v22;
    if (v2.Exists() && v2.TagVersion() == 4) skipped |= kSkippedId3v24;
    constexpr std::int64_t kApeFooter = 32;
    const std::int64_t footer = audio.FileLength() - kApeFooter - (audio.ID3v1().Exists() ? 128 : 0);
    std::array<char, 8> mark{};
    if (footer >= 0 && file.seek(footer) && file.read(mark.data(), mark.size()) == 8 &&
        std::string_view(mark.data(), mark.size()) == "APETAGEX")
        skipped |= kSkippedApe;
    return skipped;
}

}  // namespace

std::int64_t WholeSeconds(std::int64_t fileLength, std::uint16_t bitRate) {
    if (bitRate == 0 || fileLength <= 0) return 0;
    // (length × 8) ÷ (rate × 1000) is length ÷ (rate × 125): the same quotient, no overflow.
    return fileLength / (static_cast<std::int64_t>(bitRate) * 125);
}

bool TagValuesDiffer(std::string_view v1, std::string_view v2) {
    v1 = TrimControls(v1);
    v2 = TrimControls(v2);
    if (v1.empty() || v2.empty() || v1 == v2) return false;
    constexpr std::size_t kId3v1Field = 30;
    return !(v2.size() > kId3v1Field && TrimControls(v2.substr(0, kId3v1Field)) == v1);
}

std::span<const std::string_view> MpegReader::extensions() const {
    return kExtensions;
}

bool MpegReader::recognises(std::span<const std::uint8_t> head) const {
    if (head.size() >= 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') return true;
    return head.size() >= 4 && IsFrameHeader(head.first<4>());
}

void MpegReader::read(ByteFile& file, const ReadOptions& options, FileFacts& facts) const {
    TMPEGaudio audio;
    audio.ReadFromFile(file);
    MpegFacts(audio, file, options, facts);
}

void MpegFacts(const TMPEGaudio& audio, ByteFile& file, const ReadOptions& options, FileFacts& facts) {
    facts.format = "MP3";
    facts.audio = audio.Frame().Found;
    facts.bytes = audio.FileLength();
    const std::uint16_t bitRate = audio.BitRate();
    facts.bitRate = bitRate;
    facts.variableBitRate = audio.VBR().Found;
    facts.milliseconds = WholeSeconds(audio.FileLength(), bitRate) * 1000;
    facts.sampleRate = audio.SampleRate();
    facts.channelMode = audio.ChannelMode();
    const std::string encoder = audio.Encoder();
    facts.encoder = TagText::FromEightBit(encoder, AnsiToUtf8(encoder));
    const TID3v1& v1 = audio.ID3v1();
    const TID3v2& v2 = audio.ID3v2();
    facts.tagsDiffer = TagValuesDiffer(v1.Artist(), v2.Artist()) || TagValuesDiffer(v1.Album(), v2.Album());

    // What the classic reading passes over: tags it does not read, a tag that counts in the
    // estimated duration. Both from what the readers read already (the ID3v2 header, the held
    // end of the file).
    if (facts.audio && !options.allTagVersions) facts.skippedTags = SkippedTags(audio, file);
    if (facts.audio && !options.exactDuration && bitRate > 0)
        facts.tagInDuration = v2.TagSize() >= static_cast<std::int64_t>(bitRate) * 125;

    if (options.exactDuration) {
        // The audio's own reader also finds streams the classic one does not confirm (junk between
        // the frames, a free-format stream, audio behind many tags), and every file's size counts:
        // a file without audio adds its bytes to an album flagged no-audio instead of leaving the
        // album out.
        const AudioLength length = MeasureAudio(file, options.cancel);
        if (file.length() > 0) facts.bytes = file.length();
        if (!length.Method.empty()) {
            // The audio's own length, tags excluded; its average rate, or "VBR" when it varies.
            facts.milliseconds = length.DurationMs;
            facts.variableBitRate = length.Variable;
            facts.bitRate = length.AverageBitRate;
            if (!facts.audio) {
                facts.audio = true;
                facts.sampleRate = length.SampleRate;
                facts.channelMode = ModeNames[std::min<std::size_t>(length.ModeID, ModeNames.size() - 1)];
            }
        }
    }
    // Otherwise a file without audio keeps the classic readers' reset facts.
    if (facts.audio && options.allTagVersions) {
        const ModernTags tags = ReadModernTags(file);
        facts.tag(TagField::title) = ModernTagValue(tags.Title);
        facts.tag(TagField::artist) = ModernTagValue(tags.Artist);
        facts.tag(TagField::album) = ModernTagValue(tags.Album);
        facts.tag(TagField::year) = ModernTagValue(tags.Year);
        facts.tag(TagField::genre) = ModernTagValue(tags.Genre);
        facts.tag(TagField::comment) = ModernTagValue(tags.Comment);
        facts.tag(TagField::track) = ModernTagValue(tags.Track);
        facts.albumArtist = TagText::FromUtf8(tags.AlbumArtist.text);
        facts.discNumber = tags.Disc.text;
        facts.compilation = tags.Compilation;
        facts.cover = tags.Cover;
    } else {
        ClassicTags(audio, facts);
    }
}

}  // namespace ploq
