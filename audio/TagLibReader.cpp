/*
 * Gets a file's audio facts and tags from TagLib, which sees the open ByteFile through a read-only
 * stream adapter. TagLibReader::recognises() tests a file's first bytes against the marks of its
 * kind_; read() then has Open() construct the matching TagLib reader and collect its tags, in
 * order of precedence, with the container's facts in an Opened. From that, read() fills FileFacts,
 * corrects the length and rate where it has better figures, and leaves the tags to ReadTags()
 * last. The tag pointers belong to the TagLib file inside Opened, and that file reads through the
 * stream, so stream, Opened and tags have to live in that order.
 */
#include "audio/TagLibReader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ByteFile.h"

namespace ploq {
namespace {

// TagLib's reading of a file, through ByteFile: the same chunks (head, tail, one more) that the
// MP3 reader's reads use, no write ever, and no read past the file's end or above
// kMaxTagLibBlock, whatever length a container claims.
class ByteFileStream final : public TagLib::IOStream {
public:
    // The length is taken once, here, and a negative one counts as 0, so every later read sees an
    // empty file.
    explicit ByteFileStream(ByteFile& file)
        : file_(file), length_(std::max<std::int64_t>(file.length(), 0)) {}

    TagLib::FileName name() const override { return ""; }
    // Returns up to length bytes from position_ and moves position_ by what was really read. At
    // the end, on a failed seek or when nothing can be read, the block is empty and position_
    // stays.
    TagLib::ByteVector readBlock(unsigned long length) override {
        const std::int64_t left = length_ - position_;
        if (left <= 0 || length == 0) return TagLib::ByteVector();
        // The request is capped at one byte above the limit, so that an oversized one can still be
        // told apart below, and then at what the file has left. With 10 bytes left, a request for
        // 4 GB becomes a read of 10; with more than kMaxTagLibBlock left, it is refused whole.
        std::int64_t want =
            std::min<std::int64_t>(static_cast<std::int64_t>(std::min<unsigned long>(
                                       length, static_cast<unsigned long>(kMaxTagLibBlock) + 1)),
                                   left);
        // A block larger than any a reader needs: TagLib sees a short read, as at a file's end.
        if (want > kMaxTagLibBlock) want = 0;
        // The ByteFile's own position is set anew for each block, because the Ogg helpers below
        // seek in the same file between TagLib's reads.
        if (want == 0 || !file_.seek(position_)) return TagLib::ByteVector();
        TagLib::ByteVector block(static_cast<unsigned int>(want), '\0');
        // A short read is no end: read on until the block is full or the file ends.
        std::int64_t got = 0;
        while (got < want) {
            const std::int64_t n = file_.read(block.data() + got, static_cast<std::size_t>(want - got));
            if (n <= 0) break;
            got += n;
        }
        if (got <= 0) return TagLib::ByteVector();
        // The block was made at the wanted size; it is cut to what arrived so that TagLib never
        // takes the zero filling for file data.
        block.resize(static_cast<unsigned int>(got));
        position_ += got;
        return block;
    }
    // The four changing operations (this one, insert, removeBlock and truncate) do nothing, which
    // together with readOnly() keeps TagLib from altering the file.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return file_.isOpen(); }
    // Only position_ changes here; the file itself is moved in readBlock(). A target before the
    // start becomes 0, while one past the end is kept and makes the next read come back empty.
    void seek(long offset, Position p) override {
        std::int64_t base = 0;
        if (p == Current) base = position_;
        if (p == End) base = length_;
        position_ = std::max<std::int64_t>(base + offset, 0);
    }
    void clear() override {}
    long tell() const override { return static_cast<long>(position_); }
    long length() override { return static_cast<long>(length_); }
    void truncate(long) override {}

private:
    ByteFile& file_;
    std::int64_t length_;
    // TagLib's position, kept apart from that of file_, which other code moves too.
    std::int64_t position_ = 0;
};

// TagLib tells of broken files on standard error through its debug listener (in builds that
// keep its debug texts): the catalogue reports such files itself.
class QuietListener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

// TagLib keeps the bare pointer it is given, so the listener is static. The initialiser of once
// runs a single time even when several threads arrive together, and later calls do nothing.
void SilenceTagLib() {
    static QuietListener listener;
    static const bool once = [] {
        TagLib::setDebugListener(&listener);
        return true;
    }();
    (void)once;
}

std::string Utf8(const TagLib::String& text) {
    // The argument true asks for UTF-8; without it TagLib gives Latin-1, and other characters
    // would be lost.
    return text.to8Bit(true);
}

// One tag of a file, with where it came from.
struct SourceTag {
    // Not owned: it points into the TagLib file held by Opened::file and dies with it.
    TagLib::Tag* tag;
    TagSource source;
};

// Any major version other than 2 or 3 counts as 2.4.
TagSource Id3v2Source(const TagLib::ID3v2::Tag* tag) {
    switch (tag->header()->majorVersion()) {
        case 2:
            return TagSource::id3v22;
        case 3:
            return TagSource::id3v23;
        default:
            return TagSource::id3v24;
    }
}

enum class OggCodec { vorbis, opus, speex, flac, unknown };

// What a file of any kind gives: its tags in the order they take precedence, whether it holds a
// picture, and its stream.
struct Opened {
    // Owns the TagLib reader and through it every tag in tags. Moving an Opened leaves the reader
    // where it is on the heap, so the pointers stay good.
    std::unique_ptr<TagLib::File> file;
    std::vector<SourceTag> tags;
    bool cover = false;
    std::string container, codec;
    bool lossless = false;
    // Set for AIFF and WAV alone; read() turns it round into averageBitRate.
    bool constantRate = false;
    int bitsPerSample = 0;
    OggCodec oggCodec = OggCodec::unknown;
    // The average rate is the file's size over its length (TagLib gives ALAC's PCM rate).
    bool rateFromSize = false;
};

// The order of the calls is the order of precedence. A null or empty tag is left out, so callers
// can pass on whatever TagLib's accessors return.
void AddTag(Opened& opened, TagLib::Tag* tag, TagSource source) {
    if (tag != nullptr && !tag->isEmpty()) opened.tags.push_back({tag, source});
}
void AddId3v2(Opened& opened, TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr || tag->isEmpty()) return;
    opened.tags.push_back({tag, Id3v2Source(tag)});
    if (!tag->frameListMap()["APIC"].isEmpty() || !tag->frameListMap()["PIC"].isEmpty()) opened.cover = true;
}
void AddApe(Opened& opened, TagLib::APE::Tag* tag) {
    if (tag == nullptr || tag->isEmpty()) return;
    opened.tags.push_back({tag, TagSource::ape});
    // TagLib keeps APE item keys in upper case, so the key has to be looked up that way.
    if (tag->itemListMap().contains("COVER ART (FRONT)")) opened.cover = true;
}
void AddXiph(Opened& opened, TagLib::Ogg::XiphComment* tag) {
    if (tag == nullptr) return;
    // Pictures are checked before emptiness, so a comment without a single text field can still
    // set cover, though it is not listed as a tag.
    if (!tag->pictureList().isEmpty() || tag->contains("METADATA_BLOCK_PICTURE") || tag->contains("COVERART"))
        opened.cover = true;
    if (!tag->isEmpty()) opened.tags.push_back({tag, TagSource::vorbis});
}

// The Ogg codec of a stream: the first page's first packet says it (byte 28 on).
OggCodec OggCodecOf(ByteFile& file) {
    std::uint8_t head[40]{};
    if (!file.seek(0)) return OggCodec::unknown;
    const std::int64_t got = file.read(head, sizeof head);
    // 36 bytes are the least that can hold the 27-byte page header, a segment table of one entry
    // and an 8-byte mark.
    if (got < 36 || std::memcmp(head, "OggS", 4) != 0) return OggCodec::unknown;
    // Byte 26 counts the entries of the segment table, which lies between header and packet: with
    // 1 entry the packet starts at 27 + 1 = 28.
    const std::uint8_t* packet = head + 27 + head[26];
    // The bytes read from the packet's start on. A long segment table makes this negative, and
    // then no mark matches.
    const std::int64_t room = got - (packet - head);
    const auto starts = [&](const char* magic, std::size_t n) {
        return room >= static_cast<std::int64_t>(n) && std::memcmp(packet, magic, n) == 0;
    };
    if (starts("\x01vorbis", 7)) return OggCodec::vorbis;
    if (starts("OpusHead", 8)) return OggCodec::opus;
    if (starts("Speex   ", 8)) return OggCodec::speex;
    // The literal is in two parts because the F of FLAC would otherwise be read as a further digit
    // of the hex escape.
    if (starts("\x7F"
               "FLAC",
               5) ||
        starts("fLaC", 4))
        return OggCodec::flac;
    return OggCodec::unknown;
}

// The length of an Ogg Vorbis or Opus stream from its last page's granule position, in ms; none
// when the end holds no page. TagLib 1.13 looks for the last page with a backward search that
// misses a page whose "OggS" straddles one of its 1024-byte blocks, and then takes the page
// before it as the last (half a second short, on about one file in three hundred).
std::optional<std::int64_t> OggLengthMs(ByteFile& file, OggCodec codec, std::uint32_t sampleRate) {
    const std::int64_t length = file.length();
    // A page is at most 65,307 bytes: the last one starts within that distance of the end.
    const std::int64_t from = std::max<std::int64_t>(0, length - 65307 - 27);
    // At most 65,334 bytes: the largest page plus one more page header.
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(length - from));
    if (tail.size() < 27 || !file.seek(from)) return std::nullopt;
    std::size_t got = 0;
    while (got < tail.size()) {
        const std::int64_t n = file.read(tail.data() + got, tail.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A read that stopped early leaves only real bytes to search.
    tail.resize(got);
    std::uint8_t head[64]{};
    if (!file.seek(0)) return std::nullopt;
    const std::int64_t headGot = file.read(head, sizeof head);
    // The search goes back one byte at a time from 27 bytes before the end, the room a page header
    // needs, so a mark is found at any offset and the one nearest the end wins. The loop has no
    // condition of its own: the test for 0 at its foot ends it before the unsigned index could
    // wrap.
    for (std::size_t at = tail.size() >= 27 ? tail.size() - 27 : 0;; --at) {
        // The byte after the mark is the Ogg version, 0; asking for it too rejects some chance
        // matches inside audio data.
        if (std::memcmp(tail.data() + at, "OggS", 4) == 0 && tail[at + 4] == 0) {
            std::uint64_t granule = 0;
            // The granule position is 8 bytes, lowest first, from byte 6 of the page, so the loop
            // builds it from the highest down: 80 BB followed by six zeros gives 0xBB80 = 48000.
            for (int i = 7; i >= 0; --i) granule = granule << 8 | tail[at + 6 + static_cast<std::size_t>(i)];
            if (granule == ~std::uint64_t{0}) return std::nullopt;  // no packet ends on the page
            if (codec == OggCodec::opus) {
                // Opus counts at 48 kHz, after the pre-skip of its head (bytes 10-11 of OpusHead).
                if (headGot < 40) return std::nullopt;
                const std::uint8_t* opusHead = head + 27 + head[26];
                // Both pre-skip bytes must have been read; a long segment table can put them past
                // the 64 bytes held.
                if (opusHead + 12 > head + headGot) return std::nullopt;
                const std::uint64_t preSkip = opusHead[10] | static_cast<std::uint64_t>(opusHead[11]) << 8;
                // The subtraction below is unsigned and would wrap to a huge length. In the normal
                // case, a granule of 480,312 with a pre-skip of 312 gives 480,000 × 1000 ÷ 48,000
                // = 10,000 ms.
                if (granule < preSkip) return std::nullopt;
                return static_cast<std::int64_t>((granule - preSkip) * 1000 / 48000);
            }
            // A rate of 0 cannot be divided by, and the bound of 2^50 keeps granule × 1000 within
            // 64 bits. At 44,100 Hz a granule of 441,000 gives 10,000 ms.
            if (sampleRate == 0 || granule > (std::uint64_t{1} << 50)) return std::nullopt;
            return static_cast<std::int64_t>(granule * 1000 / sampleRate);
        }
        if (at == 0) return std::nullopt;
    }
}

constexpr auto kStyle = TagLib::AudioProperties::Accurate;

// An Ogg stream of one codec, opened by that codec's reader: its comment and the codec's name.
template <class OggFile>
OggFile* OpenOgg(Opened& o, TagLib::IOStream* stream, const char* codec) {
    auto* f = new OggFile(stream, true, kStyle);
    // Opened takes ownership before anything else is called on the reader, so an exception from
    // there on does not leak it. The cases of Open() do the same.
    o.file.reset(f);
    if (f->isValid()) AddXiph(o, f->tag());
    o.codec = codec;
    return f;
}

// Opens the file with TagLib's reader of the kind; an empty file pointer when the kind's reader
// does not take it.
Opened Open(TagLibKind kind, ByteFile& byteFile, TagLib::IOStream* stream) {
    // A reader that rejects the stream stays in o.file with isValid() false, so read() has to test
    // both. Among the kinds handled here, the pointer stays empty only for an Ogg stream of
    // unknown codec.
    Opened o;
    switch (kind) {
        case TagLibKind::flac: {
            auto* f = new TagLib::FLAC::File(stream, TagLib::ID3v2::FrameFactory::instance(), true, kStyle);
            o.file.reset(f);
            if (!f->isValid()) break;
            // The argument false asks only for a tag that exists: TagLib returns null otherwise,
            // which the Add functions accept. The Vorbis comment is added first and so wins over
            // ID3v2, and that over ID3v1.
            AddXiph(o, f->xiphComment(false));
            AddId3v2(o, f->ID3v2Tag(false));
            AddTag(o, f->ID3v1Tag(false), TagSource::id3v1);
            // FLAC keeps pictures in metadata blocks of their own, outside the comment that
            // AddXiph() looks at.
            if (!f->pictureList().isEmpty()) o.cover = true;
            o.container = o.codec = "FLAC";
            o.lossless = true;
            if (f->audioProperties()) o.bitsPerSample = f->audioProperties()->bitsPerSample();
            break;
        }
        case TagLibKind::ogg: {
            o.container = "Ogg";
            // TagLib has a separate file class for each Ogg codec, so the codec must be known
            // before one is constructed.
            o.oggCodec = OggCodecOf(byteFile);
            switch (o.oggCodec) {
                case OggCodec::vorbis:
                    OpenOgg<TagLib::Ogg::Vorbis::File>(o, stream, "Vorbis");
                    break;
                case OggCodec::opus:
                    OpenOgg<TagLib::Ogg::Opus::File>(o, stream, "Opus");
                    break;
                case OggCodec::speex:
                    OpenOgg<TagLib::Ogg::Speex::File>(o, stream, "Speex");
                    break;
                case OggCodec::flac: {
                    auto* f = OpenOgg<TagLib::Ogg::FLAC::File>(o, stream, "FLAC");
                    o.lossless = true;
                    if (f->isValid() && f->audioProperties())
                        o.bitsPerSample = f->audioProperties()->bitsPerSample();
                    break;
                }
                case OggCodec::unknown:
                    break;
            }
            break;
        }
        case TagLibKind::mp4: {
            auto* f = new TagLib::MP4::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = "MP4";
            if (!f->isValid()) break;
            if (TagLib::MP4::Tag* tag = f->tag()) {
                // Checked apart from AddTag(), which only tests whether the tag is empty.
                if (tag->contains("covr")) o.cover = true;
                AddTag(o, tag, TagSource::mp4);
            }
            if (const auto* p = f->audioProperties()) {
                o.codec = p->codec() == TagLib::MP4::Properties::ALAC  ? "ALAC"
                          : p->codec() == TagLib::MP4::Properties::AAC ? "AAC"
                                                                       : "";
                o.lossless = p->codec() == TagLib::MP4::Properties::ALAC;
                // Makes read() work out the rate of an ALAC stream from the file's size; AAC keeps
                // TagLib's figure.
                o.rateFromSize = o.lossless;
                if (o.lossless) o.bitsPerSample = p->bitsPerSample();
            }
            break;
        }
        case TagLibKind::asf: {
            auto* f = new TagLib::ASF::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = "ASF";
            if (!f->isValid()) break;
            if (TagLib::ASF::Tag* tag = f->tag()) {
                if (tag->contains("WM/Picture")) o.cover = true;
                AddTag(o, tag, TagSource::asf);
            }
            o.codec = "WMA";
            if (const auto* p = f->audioProperties()) {
                o.lossless = p->codec() == TagLib::ASF::Properties::WMA9Lossless;
                if (o.lossless) o.bitsPerSample = p->bitsPerSample();
            }
            break;
        }
        case TagLibKind::wavpack: {
            auto* f = new TagLib::WavPack::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = o.codec = "WavPack";
            if (!f->isValid()) break;
            AddApe(o, f->APETag(false));
            AddTag(o, f->ID3v1Tag(false), TagSource::id3v1);
            if (const auto* p = f->audioProperties()) {
                // WavPack also has a lossy mode, so the stream itself is asked, unlike for FLAC,
                // Monkey's Audio and TTA.
                o.lossless = p->isLossless();
                o.bitsPerSample = p->bitsPerSample();
            }
            break;
        }
        case TagLibKind::ape: {
            auto* f = new TagLib::APE::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = o.codec = "Monkey's Audio";
            o.lossless = true;
            if (!f->isValid()) break;
            AddApe(o, f->APETag(false));
            AddTag(o, f->ID3v1Tag(false), TagSource::id3v1);
            if (const auto* p = f->audioProperties()) o.bitsPerSample = p->bitsPerSample();
            break;
        }
        case TagLibKind::mpc: {
            auto* f = new TagLib::MPC::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = o.codec = "Musepack";
            if (!f->isValid()) break;
            AddApe(o, f->APETag(false));
            AddTag(o, f->ID3v1Tag(false), TagSource::id3v1);
            break;
        }
        case TagLibKind::tta: {
            auto* f =
                new TagLib::TrueAudio::File(stream, TagLib::ID3v2::FrameFactory::instance(), true, kStyle);
            o.file.reset(f);
            o.container = o.codec = "TTA";
            o.lossless = true;
            if (!f->isValid()) break;
            AddId3v2(o, f->ID3v2Tag(false));
            AddTag(o, f->ID3v1Tag(false), TagSource::id3v1);
            if (const auto* p = f->audioProperties()) o.bitsPerSample = p->bitsPerSample();
            break;
        }
        case TagLibKind::aiff: {
            auto* f = new TagLib::RIFF::AIFF::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = "AIFF";
            if (!f->isValid()) break;
            if (f->hasID3v2Tag()) AddId3v2(o, f->tag());
            if (const auto* p = f->audioProperties()) {
                const TagLib::ByteVector type = p->compressionType();
                // Plain AIFF has no compression type; in AIFF-C, these three mark uncompressed
                // samples that differ at most in byte order. Any other type, such as "ulaw",
                // counts as lossy and gives its own name as the codec.
                o.lossless = type.isEmpty() || type == "NONE" || type == "sowt" || type == "twos";
                o.codec = o.lossless ? "PCM" : Utf8(p->compressionName());
                if (o.lossless) o.bitsPerSample = p->bitsPerSample();
            }
            o.constantRate = true;
            break;
        }
        case TagLibKind::wav: {
            auto* f = new TagLib::RIFF::WAV::File(stream, true, kStyle);
            o.file.reset(f);
            o.container = "WAV";
            if (!f->isValid()) break;
            // ID3v2 goes before the INFO list and wins where both give a field.
            if (f->hasID3v2Tag()) AddId3v2(o, f->ID3v2Tag());
            if (f->hasInfoTag()) AddTag(o, f->InfoTag(), TagSource::riffInfo);
            if (const auto* p = f->audioProperties()) {
                // 1: integer PCM, 3: floating point PCM, 0xFFFE: the extensible header (PCM).
                const int format = p->format();
                o.lossless = format == 1 || format == 3 || format == 0xFFFE;
                // Format 3 has to be tested before lossless, which is true for it as well. An
                // unlisted format, such as 2, leaves the codec empty.
                o.codec = format == 3 ? "PCM float" : o.lossless ? "PCM" : format == 0x55 ? "MP3" : "";
                if (o.lossless) o.bitsPerSample = p->bitsPerSample();
            }
            o.constantRate = true;
            break;
        }
    }
    return o;
}

// The first value of a property in the tags' order.
// A tag's whole property map. TagLib 1.x's Tag::properties() is not virtual: through the base
// class it gives the basic fields alone, so each kind's own map is asked for.
TagLib::PropertyMap PropertiesOf(const TagLib::Tag* tag) {
    // Each cast gives a pointer of the tag's real class, so the call on it reaches that class's
    // own properties().
    if (const auto* t = dynamic_cast<const TagLib::Ogg::XiphComment*>(tag)) return t->properties();
    if (const auto* t = dynamic_cast<const TagLib::ID3v2::Tag*>(tag)) return t->properties();
    if (const auto* t = dynamic_cast<const TagLib::APE::Tag*>(tag)) return t->properties();
    if (const auto* t = dynamic_cast<const TagLib::MP4::Tag*>(tag)) return t->properties();
    if (const auto* t = dynamic_cast<const TagLib::ASF::Tag*>(tag)) return t->properties();
    // ID3v1 and RIFF INFO tags end up here, so they give no album artist, disc number or
    // compilation mark.
    return tag->properties();
}

// Goes through the tags in precedence order and takes only the first value of a list; a tag whose
// first value is empty is passed over for the next. Empty when no tag has the property.
std::string FirstProperty(const Opened& opened, const char* key) {
    for (const SourceTag& tag : opened.tags) {
        const TagLib::PropertyMap map = PropertiesOf(tag.tag);
        const auto it = map.find(key);
        if (it != map.end() && !it->second.isEmpty() && !it->second.front().isEmpty())
            return Utf8(it->second.front());
    }
    return std::string();
}

void SetTag(FileFacts& facts, TagField field, std::string text, TagSource source) {
    TagValue& value = facts.tag(field);
    value.text = TagText::FromUtf8(std::move(text));
    value.source = source;
}

// The tag fields: each from the first tag that gives it, as the all-tag-versions reader takes
// them from an MP3 file's tags.
void ReadTags(const Opened& opened, FileFacts& facts) {
    // An empty text from get means that the tag lacks the field. Fields are decided one by one: if
    // a FLAC file's Vorbis comment has an artist but no title, the title can come from its ID3v1
    // tag, and each value records its own source. A field found nowhere is left untouched.
    const auto first = [&](auto get, TagField field) {
        for (const SourceTag& tag : opened.tags) {
            std::string text = get(*tag.tag);
            if (!text.empty()) {
                SetTag(facts, field, std::move(text), tag.source);
                return;
            }
        }
    };
    first([](TagLib::Tag& t) { return Utf8(t.title()); }, TagField::title);
    first([](TagLib::Tag& t) { return Utf8(t.artist()); }, TagField::artist);
    first([](TagLib::Tag& t) { return Utf8(t.album()); }, TagField::album);
    // TagLib gives 0 for a missing year or track number, which must not appear as the text "0".
    first([](TagLib::Tag& t) { return t.year() > 0 ? std::to_string(t.year()) : std::string(); },
          TagField::year);
    first([](TagLib::Tag& t) { return Utf8(t.genre()); }, TagField::genre);
    first([](TagLib::Tag& t) { return Utf8(t.comment()); }, TagField::comment);
    first([](TagLib::Tag& t) { return t.track() > 0 ? std::to_string(t.track()) : std::string(); },
          TagField::track);
    facts.albumArtist = TagText::FromUtf8(FirstProperty(opened, "ALBUMARTIST"));
    facts.discNumber = FirstProperty(opened, "DISCNUMBER");
    facts.compilation = CompilationValue(FirstProperty(opened, "COMPILATION"));
    facts.cover = opened.cover;
}

std::string ChannelText(int channels) {
    if (channels == 1) return "Mono";
    if (channels == 2) return "Stereo";
    // Other counts are given as a number, 6 as "6 ch", without a claim about the speaker layout.
    return std::to_string(channels) + " ch";
}

// The size is checked before the bytes are compared, so a head too short for the mark simply does
// not match.
bool StartsWith(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

bool TagLibReader::recognises(std::span<const std::uint8_t> head) const {
    switch (kind_) {
        case TagLibKind::flac:
            return StartsWith(head, 0, "fLaC");
        case TagLibKind::ogg:
            return StartsWith(head, 0, "OggS");
        case TagLibKind::mp4:
            // The first four bytes of an MP4 file are the size of its first box; the box type
            // follows them.
            return StartsWith(head, 4, "ftyp");
        case TagLibKind::asf:
            // None of these bytes is zero, which matters because the string_view made from the
            // literal would end there.
            return StartsWith(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
        case TagLibKind::wavpack:
            return StartsWith(head, 0, "wvpk");
        case TagLibKind::ape:
            return StartsWith(head, 0, "MAC ");
        case TagLibKind::mpc:
            return StartsWith(head, 0, "MPCK") || StartsWith(head, 0, "MP+");
        case TagLibKind::tta:
            return StartsWith(head, 0, "TTA1");
        case TagLibKind::aiff:
            // FORM, like RIFF below, is a general wrapper used by other formats too, so the type
            // at byte 8, after the 4-byte size, has to match as well.
            return StartsWith(head, 0, "FORM") &&
                   (StartsWith(head, 8, "AIFF") || StartsWith(head, 8, "AIFC"));
        case TagLibKind::wav:
            return StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WAVE");
    }
    return false;
}

void TagLibReader::read(ByteFile& file, const ReadOptions&, FileFacts& facts) const {
    SilenceTagLib();
    facts.format = format_;
    // Declared before opened so that it is destroyed after it: the TagLib file holds a pointer to
    // the stream without owning it.
    ByteFileStream stream(file);
    Opened opened;
    try {
        opened = Open(kind_, file, &stream);
    } catch (const std::bad_alloc&) {
        // Lack of memory says nothing about the file, so it goes on to the caller; any other
        // exception is treated as a container that could not be read.
        throw;
    } catch (...) {
        opened = Opened{};
    }
    // Points into opened.file, so opened must not be replaced from here on.
    const TagLib::AudioProperties* properties =
        opened.file && opened.file->isValid() ? opened.file->audioProperties() : nullptr;
    // Comes before the format test because a failed read can make a good file look malformed; it
    // must not be reported as an unreadable format.
    if (file.readError() != 0) return;
    if (properties == nullptr || properties->sampleRate() <= 0 || properties->channels() <= 0 ||
        properties->lengthInMilliseconds() < 0) {
        // TagLib could not make out the container: an unreadable file with empty facts.
        facts.error = kUnreadableFormat;
        return;
    }
    facts.audio = true;
    facts.bytes = std::max<std::int64_t>(file.length(), 0);
    facts.milliseconds = properties->lengthInMilliseconds();
    // A negative rate would turn into a huge one in the unsigned field.
    facts.bitRate = static_cast<std::uint32_t>(std::max(properties->bitrate(), 0));
    if (opened.oggCodec == OggCodec::vorbis || opened.oggCodec == OggCodec::opus) {
        const auto exact =
            OggLengthMs(file, opened.oggCodec, static_cast<std::uint32_t>(properties->sampleRate()));
        // Rate × length stands for the stream's size, so dividing by the true length corrects the
        // rate: 128 kbit/s over 9,500 ms becomes 128 × 9,500 ÷ 10,000 = 121 for a true 10,000 ms.
        // An exact length of 0 is refused, as it would be the divisor.
        if (exact && *exact > 0 && *exact != facts.milliseconds) {
            // The stream's rate over its true length.
            facts.bitRate =
                static_cast<std::uint32_t>(static_cast<std::int64_t>(facts.bitRate) *
                                           std::max<std::int64_t>(facts.milliseconds, 1) / *exact);
            // Set after the rate, which is worked out from the old length.
            facts.milliseconds = *exact;
        }
    }
    // Bits per millisecond are kbit/s: 30,000,000 bytes over 240,000 ms give 1,000. The whole file
    // counts, tags and pictures included.
    if (opened.rateFromSize && facts.milliseconds > 0)
        facts.bitRate = static_cast<std::uint32_t>(facts.bytes * 8 / facts.milliseconds);
    facts.averageBitRate = !opened.constantRate;
    facts.sampleRate = static_cast<std::uint32_t>(properties->sampleRate());
    facts.channels = static_cast<std::uint32_t>(properties->channels());
    facts.channelMode = ChannelText(properties->channels());
    facts.container = opened.container;
    facts.codec = opened.codec;
    facts.encoder = TagText::FromUtf8(opened.codec);
    facts.lossless = opened.lossless;
    facts.bitsPerSample = static_cast<std::uint32_t>(std::max(opened.bitsPerSample, 0));
    // Has to run while opened is alive, since the tags it reads belong to the TagLib file in
    // there.
    ReadTags(opened, facts);
}

}  // namespace ploq
