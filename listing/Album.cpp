#include "listing/Album.h"

#include <algorithm>

#include "listing/LineTexts.h"
#include "listing/Template.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

namespace ploq {
namespace {

template <class T>
void AddDistinct(std::vector<T>& values, T value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
}

// A text of the last file as the line takes it, converted once, here: the unicode list takes the
// UTF-8; the 8-bit list a text's stored 8-bit bytes unchanged and every other text converted to
// the code page, each character it cannot hold a "?" (counted in replaced).
AlbumText LineText(const TagText& text, std::size_t& replaced) {
    AlbumText out;
    if (UnicodeText()) {
        out.line = text.utf8;
    } else {
        out.line = text.hasEightBit ? text.eightBit : Utf8ToAnsi(text.utf8, replaced);
    }
    // The lossless text; an 8-bit text that only the classic reading shows has its bytes decoded.
    out.utf8 = !text.utf8.empty() || out.line.empty() || UnicodeText() ? WellFormedUtf8(text.utf8)
                                                                       : AnsiToUtf8(out.line);
    return out;
}

// One album is one line, whatever the file's bytes say.
void OneLine(AlbumText& text) {
    text.line = ControlsToSpaces(std::move(text.line));
    text.utf8 = ControlsToSpaces(std::move(text.utf8));
}

}  // namespace

std::vector<std::string> Album::flagNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kAlbumFlagCount; ++i)
        if (flags[i]) names.emplace_back(kAlbumFlagNames[i]);
    return names;
}

std::optional<std::int64_t> Album::bitRateIfConstant() const {
    if (variableRate || constantRates.size() != 1) return std::nullopt;
    return constantRates.front();
}

std::int64_t Album::seconds() const {
    return RoundedSeconds(milliseconds);
}

AlbumFold::AlbumFold(std::string_view label) {
    // A label is a name of the file system's, as a folder name is.
    std::size_t unused = 0;
    label_.line = TextFromUtf8(label, unused);
    label_.utf8 = WellFormedUtf8(label);
    OneLine(label_);
}

void AlbumFold::resetAlbum() {
    album_ = Album{};
    seenModes_.clear();
    seenEncoders_.clear();
    last_ = LastFile{};
    started_ = false;
    lossless_ = lossy_ = false;
    artist_.reset();
    albumArtist_.reset();
    disc_.reset();
    artistsDiffer_ = albumArtistsDiffer_ = discsDiffer_ = false;
    albumArtistText_ = TagText{};
}

namespace {

// Notes a value every file should share: the first one, and whether another file differs.
void Shared(std::optional<std::string>& seen, bool& differ, const std::string& value) {
    if (!seen) {
        seen = value;
    } else if (*seen != value) {
        differ = true;
    }
}

// The disc a disc number names ("2/3" is disc 2); none for the first disc of one ("1", "1/1").
std::optional<std::string> DiscOf(std::string_view number) {
    const std::size_t slash = number.find('/');
    std::string disc(TrimControls(number.substr(0, slash)));
    const std::string total =
        slash == std::string_view::npos ? std::string() : std::string(TrimControls(number.substr(slash + 1)));
    while (disc.size() > 1 && disc.front() == '0') disc.erase(0, 1);
    if (disc.empty() || disc.find_first_not_of("0123456789") != std::string::npos || disc == "0")
        return std::nullopt;
    if (disc == "1" && (total.empty() || total == "1")) return std::nullopt;
    return disc;
}

}  // namespace

void AlbumFold::add(const std::string& folder, bool regularFile, bool folderUnreadable, FileFacts&& facts) {
    if (!started_) {
        album_.folder = folder;
        started_ = true;
    }
    ++album_.files;
    if (facts.bytes > 0) album_.bytes += static_cast<std::uint64_t>(facts.bytes);
    album_.sizeMB += static_cast<long double>(facts.bytes) / 1048576.0L;
    album_.milliseconds += facts.milliseconds;

    // A FIFO or device named like an audio file is never opened: it counts as unreadable.
    const bool unreadable = !regularFile || folderUnreadable || facts.error != 0;
    auto& flags = album_.flags;
    if (unreadable) flags[static_cast<std::size_t>(AlbumFlag::unreadable)] = true;
    if (!facts.audio) {
        if (!unreadable) flags[static_cast<std::size_t>(AlbumFlag::noAudio)] = true;
    } else {
        if (facts.variableBitRate || facts.averageBitRate) {
            album_.variableRate = true;
        } else {
            AddDistinct(album_.constantRates, static_cast<std::int64_t>(facts.bitRate));
        }
        AddDistinct(album_.sampleRates, static_cast<std::int64_t>(facts.sampleRate));
        if (!facts.format.empty() &&
            std::find(album_.formats.begin(), album_.formats.end(), facts.format) == album_.formats.end())
            album_.formats.emplace_back(facts.format);
        // Most files of an album repeat the texts of the one before: only a new one is made
        // one line of UTF-8 again.
        const auto addText = [](std::vector<std::string>& seen, std::vector<std::string>& texts,
                                const std::string& text, bool keepEmpty) {
            if (std::find(seen.begin(), seen.end(), text) != seen.end()) return;
            seen.push_back(text);
            std::string shown = ControlsToSpaces(WellFormedUtf8(text));
            if (keepEmpty || !shown.empty()) AddDistinct(texts, std::move(shown));
        };
        addText(seenModes_, album_.channelModes, facts.channelMode, true);
        addText(seenEncoders_, album_.encoders, facts.encoder.utf8, false);
        if (!facts.codec.empty()) AddDistinct(album_.codecs, ControlsToSpaces(WellFormedUtf8(facts.codec)));
        if (facts.bitsPerSample > 0)
            AddDistinct(album_.bitsPerSample, static_cast<std::int64_t>(facts.bitsPerSample));
        (facts.lossless ? lossless_ : lossy_) = true;
        Shared(artist_, artistsDiffer_, facts.tag(TagField::artist).text.utf8);
        Shared(albumArtist_, albumArtistsDiffer_, facts.albumArtist.utf8);
        Shared(disc_, discsDiffer_, facts.discNumber);
        if (!facts.albumArtist.utf8.empty()) albumArtistText_ = facts.albumArtist;
        album_.compilation = album_.compilation || facts.compilation;
        album_.cover = album_.cover || facts.cover;
    }
    if (facts.tagsDiffer) flags[static_cast<std::size_t>(AlbumFlag::tagsDiffer)] = true;
    album_.skippedTags |= facts.skippedTags;
    album_.tagInDuration = album_.tagInDuration || facts.tagInDuration;
    // Only what finish() takes of it: moving all of the facts costs more.
    last_.artist = std::move(facts.tag(TagField::artist).text);
    last_.album = std::move(facts.tag(TagField::album).text);
    last_.year = std::move(facts.tag(TagField::year).text);
    last_.genre = std::move(facts.tag(TagField::genre).text);
    last_.comment = std::move(facts.tag(TagField::comment).text);
    last_.encoder = std::move(facts.encoder);
    last_.channelMode = std::move(facts.channelMode);
    last_.bitRate = facts.bitRate;
    last_.sampleRate = facts.sampleRate;
    last_.variableBitRate = facts.variableBitRate;
}

void AlbumFold::drop() {
    resetAlbum();
}

std::optional<Album> AlbumFold::finish() {
    if (!started_ || !(album_.sizeMB > 0)) {
        resetAlbum();
        return std::nullopt;
    }
    Album album = std::move(album_);
    const LastFile last = std::move(last_);
    const bool lossless = lossless_, lossy = lossy_, artistsDiffer = artistsDiffer_;
    const std::optional<std::string> sharedArtist =
        albumArtist_ && !albumArtistsDiffer_ ? albumArtist_ : std::nullopt;
    const std::optional<std::string> sharedDisc = disc_ && !discsDiffer_ ? disc_ : std::nullopt;
    const TagText albumArtistText = std::move(albumArtistText_);
    resetAlbum();

    std::size_t replaced = 0;
    album.artist = LineText(last.artist, replaced);
    album.album = LineText(last.album, replaced);
    album.year = LineText(last.year, replaced);
    album.genre = LineText(last.genre, replaced);
    album.comment = LineText(last.comment, replaced);
    album.encoder = LineText(last.encoder, replaced);
    // Where the tags give no artist or album: "Artist-Album" from the folder's name.
    const bool fromFolderName = album.artist.line.empty() || album.album.line.empty();
    if (fromFolderName) {
        // The whole path is converted before its last name is split: the 8-bit list splits and
        // trims the code page's bytes, as it always has.
        auto [artist, title] =
            ArtistAlbumFromFolderName(LastFolderName(TextFromUtf8(album.folder, replaced)));
        auto [artistUtf8, titleUtf8] =
            ArtistAlbumFromFolderName(LastFolderName(WellFormedUtf8(album.folder)));
        if (album.artist.line.empty()) album.artist = AlbumText{std::move(artist), std::move(artistUtf8)};
        if (album.album.line.empty()) album.album = AlbumText{std::move(title), std::move(titleUtf8)};
    }
    // The files' shared album artist and disc.
    const bool sharedAlbumArtist = sharedArtist && !sharedArtist->empty();
    if (sharedAlbumArtist) album.albumArtist = LineText(albumArtistText, replaced);
    const std::optional<std::string> disc = sharedDisc ? DiscOf(*sharedDisc) : std::nullopt;
    if (sharedDisc) album.disc = ControlsToSpaces(WellFormedUtf8(*sharedDisc));
    if (albumArtists_) {
        // A compilation's line names its album artist, or "Various Artists", not its last track's
        // artist; the discs of one album in folders of their own keep their lines apart.
        if (sharedAlbumArtist) {
            album.artist = album.albumArtist;
        } else if (artistsDiffer) {
            album.artist = AlbumText{"Various Artists", "Various Artists"};
        }
        if (disc && !fromFolderName) {
            album.album.line += " (CD " + *disc + ")";
            album.album.utf8 += " (CD " + *disc + ")";
        }
    }
    for (AlbumText* text : {&album.artist, &album.album, &album.year, &album.genre, &album.comment,
                            &album.encoder, &album.albumArtist})
        OneLine(*text);
    std::sort(album.formats.begin(), album.formats.end());
    album.flags[static_cast<std::size_t>(AlbumFlag::mixedFormat)] = album.formats.size() > 1;
    album.flags[static_cast<std::size_t>(AlbumFlag::lossyAndLossless)] = lossless && lossy;
    album.flags[static_cast<std::size_t>(AlbumFlag::untagged)] = fromFolderName;
    album.bitRate = last.variableBitRate ? std::string("VBR") : std::to_string(last.bitRate);
    album.sampleRate = std::to_string(last.sampleRate);
    album.channelMode = last.channelMode;
    album.label = label_;
    album.flags[static_cast<std::size_t>(AlbumFlag::mixedBitrate)] = album.constantRates.size() > 1;
    album.flags[static_cast<std::size_t>(AlbumFlag::mixedSamplerate)] = album.sampleRates.size() > 1;
    album.flags[static_cast<std::size_t>(AlbumFlag::mixedMode)] = album.channelModes.size() > 1;
    album.flags[static_cast<std::size_t>(AlbumFlag::mixedEncoder)] = album.encoders.size() > 1;
    album.replaced = UnicodeText() ? 0 : replaced;
    return album;
}

std::string AlbumLine(const Album& album, std::string_view lineTemplate, const WidthTexts& widths,
                      const LineOptions& options, bool* cut) {
    TemplateValues values;
    for (std::size_t i = 0; i < kAllFieldCount; ++i) values.sized[i] = kFields[i].albumValue(album, options);
    values.modernFields = options.allFormats;
    return ExpandAlbumLine(lineTemplate, values, widths, cut);
}

// --- Each field's value in an album line ---

std::string ArtistValue(const Album& album, const LineOptions&) {
    return album.artist.line;
}
std::string AlbumNameValue(const Album& album, const LineOptions&) {
    return album.album.line;
}
std::string YearValue(const Album& album, const LineOptions&) {
    return album.year.line;
}
std::string GenreValue(const Album& album, const LineOptions&) {
    return album.genre.line;
}
std::string CommentValue(const Album& album, const LineOptions&) {
    return album.comment.line;
}
std::string DurationValue(const Album& album, const LineOptions&) {
    return DurationText(album.seconds());
}
std::string BitRateValue(const Album& album, const LineOptions&) {
    return album.bitRate;
}
std::string SizeValue(const Album& album, const LineOptions& options) {
    return options.roundSize ? CeilingText(album.sizeMB) : FormatOneDecimal(album.sizeMB);
}
std::string ChannelModeValue(const Album& album, const LineOptions&) {
    return album.channelMode;
}
std::string SampleRateValue(const Album& album, const LineOptions&) {
    return album.sampleRate;
}
std::string EncoderValue(const Album& album, const LineOptions&) {
    return album.encoder.line;
}
std::string LabelValue(const Album& album, const LineOptions&) {
    return album.label.line;
}
std::string FormatsValue(const Album& album, const LineOptions&) {
    std::string text;
    for (const std::string& format : album.formats) text += (text.empty() ? "" : "+") + format;
    return text;
}

}  // namespace ploq
