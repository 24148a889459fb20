#include "audio/FactsCoding.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "audio/AudioReader.h"

namespace ploq {

namespace {

// A field of FileFacts that is not in Fields() below would be lost by the cache without a
// sign: a change of the struct's size stops the build here until it is added (and
// kReaderVersion bumped, and the field set in the round-trip test).
#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(FileFacts) == 920,
              "a field of FileFacts changed: update Fields(), kFactsFields and kReaderVersion");
#endif

// How a TagText is stored: its UTF-8 only, its 8-bit bytes equal to it (once), or both.
enum : std::uint8_t { kUtf8Only = 0, kSameBytes = 1, kBoth = 2 };

// Facts are stored as the set of their fields that differ from a new FileFacts (a number of as
// many bits as Fields() visits), then those fields in order: most of a file's fields are
// empty or zero.
constexpr unsigned kFactsFields = 37;

template <class Number>
bool IsDefault(const Number& value) {
    return value == Number{};
}
bool IsDefault(const std::string& text) {
    return text.empty();
}
// A text without 8-bit bytes keeps only its UTF-8 (kUtf8Only).
bool IsDefault(const TagText& text) {
    return !text.hasEightBit && text.utf8.empty();
}

template <class Number>
void SetDefault(Number& value) {
    value = Number{};
}
void SetDefault(std::string& text) {
    text.clear();
}
void SetDefault(TagText& text) {
    text.utf8.clear();
    text.eightBit.clear();
    text.hasEightBit = false;
}

// Two's complement arithmetic on 64 bits, so that any pair of numbers comes back.
std::uint64_t ZigZag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t FromZigZag(std::uint64_t raw) {
    return static_cast<std::int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
}
std::int64_t Difference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t Sum(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Walks the set of a facts' stored fields as Fields() visits them: for Writer and Reader, which
// store or take a field only when the set has it.
class StoredFields {
protected:
    explicit StoredFields(std::uint64_t present = 0) : present_(present) {}
    bool nextStored() { return (present_ >> index_++) & 1; }
    std::uint64_t present_;

private:
    unsigned index_ = 0;
};

// The most bytes a Writer may write for the fields given: a first pass over them, so that the
// Writer writes through a pointer without a check at every byte.
class Sizer {
public:
    std::size_t bound = 0;
    std::uint64_t present = 0;  // of the facts' fields, those stored (optional())

    template <class Value>
    void optional(const Value& value) {
        if (!IsDefault(value)) {
            present |= std::uint64_t{1} << index_;
            field(value);
        }
        ++index_;
    }
    void optionalFormat(std::string_view name) {
        if (!name.empty()) {
            present |= std::uint64_t{1} << index_;
            format(name);
        }
        ++index_;
    }
    void after(std::int64_t, std::int64_t) { bound += kMostNumberBytes; }
    // The set itself, known once the fields after it were visited.
    void presentFields() { bound += kMostNumberBytes; }

    template <class Number>
    void field(const Number&) {
        bound += kMostNumberBytes;
    }
    void field(const std::string& text) { view(text); }
    void field(const TagText& text) {
        bound += 1;
        view(text.utf8);
        view(text.eightBit);
    }
    void format(std::string_view name) { view(name); }
    void view(std::string_view text) { bound += kMostNumberBytes + text.size(); }

private:
    static constexpr std::size_t kMostNumberBytes = 10;  // 64 bits, 7 a byte
    unsigned index_ = 0;
};

// Writes through a pointer into room made beforehand, as much as a Sizer bounded (see Append),
// and the set of fields stored that it found.
class Writer : StoredFields {
public:
    Writer(char* out, std::uint64_t present) : StoredFields(present), out_(out) {}
    char* end() const { return out_; }

    void unsignedNumber(std::uint64_t value) {
        while (value >= 0x80) {
            *out_++ = static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
            value >>= 7;
        }
        *out_++ = static_cast<char>(value);
    }
    template <class Number>
    void field(const Number& value) {
        if constexpr (std::is_same_v<Number, bool>) {
            unsignedNumber(value ? 1 : 0);
        } else if constexpr (std::is_enum_v<Number>) {
            unsignedNumber(static_cast<std::uint64_t>(value));
        } else if constexpr (std::is_signed_v<Number>) {
            unsignedNumber(ZigZag(static_cast<std::int64_t>(value)));
        } else {
            unsignedNumber(static_cast<std::uint64_t>(value));
        }
    }
    template <class Value>
    void optional(const Value& value) {
        if (nextStored()) field(value);
    }
    void optionalFormat(std::string_view name) {
        if (nextStored()) format(name);
    }
    void presentFields() { unsignedNumber(present_); }
    // A number stored as its difference from another one written before (a status-change time
    // from the modification time: mostly a few bytes rather than nine).
    void after(std::int64_t value, std::int64_t base) { unsignedNumber(ZigZag(Difference(value, base))); }
    void field(const std::string& text) { text_(text); }
    void field(const TagText& text) {
        const std::uint8_t kind = !text.hasEightBit            ? kUtf8Only
                                  : text.eightBit == text.utf8 ? kSameBytes
                                                               : kBoth;
        unsignedNumber(kind);
        text_(text.utf8);
        if (kind == kBoth) text_(text.eightBit);
    }
    void format(std::string_view name) { text_(name); }
    void view(std::string_view text) { text_(text); }

private:
    void text_(std::string_view text) {
        unsignedNumber(text.size());
        if (!text.empty()) std::memcpy(out_, text.data(), text.size());
        out_ += text.size();
    }

    char* out_;
};

// Appends to bytes what visit(coder) writes: a Sizer's pass bounds the bytes first.
template <class Visit>
void Append(std::string& bytes, const Visit& visit) {
    Sizer sizer;
    visit(sizer);
    const std::size_t size = bytes.size();
    bytes.resize(size + sizer.bound);
    Writer writer(bytes.data() + size, sizer.present);
    visit(writer);
    bytes.resize(static_cast<std::size_t>(writer.end() - bytes.data()));
}

class Reader : StoredFields {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return rest_.empty(); }

    // The facts' stored fields first, then each field as it was stored or as in a new FileFacts.
    void presentFields() {
        if (unsignedNumber(present_) && (present_ >> kFactsFields) != 0) fail();
    }
    template <class Value>
    void optional(Value& value) {
        if (nextStored())
            field(value);
        else
            SetDefault(value);
    }
    void optionalFormat(std::string_view& name) {
        if (nextStored())
            format(name);
        else
            name = {};
    }
    void after(std::int64_t& value, std::int64_t base) {
        std::uint64_t raw = 0;
        if (unsignedNumber(raw)) value = Sum(base, FromZigZag(raw));
    }

    template <class Number>
    void field(Number& value) {
        std::uint64_t raw = 0;
        if (!unsignedNumber(raw)) return;
        if constexpr (std::is_same_v<Number, bool>) {
            if (raw > 1) return fail();
            value = raw == 1;
        } else if constexpr (std::is_enum_v<Number>) {
            // The one enum stored (TagSource) ends at its last named value.
            static_assert(std::is_same_v<Number, TagSource>);
            if (raw > static_cast<std::uint64_t>(TagSource::riffInfo)) return fail();
            value = static_cast<Number>(raw);
        } else if constexpr (std::is_signed_v<Number>) {
            const std::int64_t wide = FromZigZag(raw);
            if (wide < std::numeric_limits<Number>::min() || wide > std::numeric_limits<Number>::max())
                return fail();
            value = static_cast<Number>(wide);
        } else {
            if (raw > std::numeric_limits<Number>::max()) return fail();
            value = static_cast<Number>(raw);
        }
    }
    void field(std::string& text) { text_(text); }
    // A text as a view of the bytes decoded.
    void view(std::string_view& text) {
        std::uint64_t size = 0;
        if (!unsignedNumber(size)) return;
        if (size > rest_.size()) return fail();
        text = rest_.substr(0, static_cast<std::size_t>(size));
        rest_.remove_prefix(static_cast<std::size_t>(size));
    }
    void field(TagText& text) {
        std::uint64_t kind = 0;
        if (!unsignedNumber(kind) || kind > kBoth) return fail();
        text_(text.utf8);
        text.hasEightBit = kind != kUtf8Only;
        if (kind == kBoth)
            text_(text.eightBit);
        else if (kind == kSameBytes)
            text.eightBit = text.utf8;
        else
            text.eightBit.clear();
    }
    // The format is one of the readers' own names (FileFacts keeps a view of it).
    void format(std::string_view& name) {
        std::string_view stored;
        view(stored);
        if (!ok_) return;
        if (stored.empty()) {
            name = {};
            return;
        }
        for (const AudioReader* reader : AudioReaders())
            if (reader->format() == stored) {
                name = reader->format();
                return;
            }
        fail();
    }

private:
    void fail() { ok_ = false; }
    bool unsignedNumber(std::uint64_t& value) {
        // Most numbers and lengths fit in one byte.
        if (ok_ && !rest_.empty() && static_cast<std::uint8_t>(rest_.front()) < 0x80) {
            value = static_cast<std::uint8_t>(rest_.front());
            rest_.remove_prefix(1);
            return true;
        }
        value = 0;
        for (unsigned shift = 0; ok_; shift += 7) {
            if (rest_.empty() || shift > 63) break;
            const auto byte = static_cast<std::uint8_t>(rest_.front());
            rest_.remove_prefix(1);
            if (shift == 63 && byte > 1) break;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return true;
        }
        fail();
        return false;
    }
    void text_(std::string& text) {
        std::string_view bytes;
        view(bytes);
        if (!ok_) return;
        // Most texts of a file are empty, and facts are mostly decoded into fresh ones: the
        // general assignment is left for what needs it.
        if (bytes.empty())
            text.clear();
        else if (text.empty())
            text.append(bytes);
        else
            text.assign(bytes);
    }

    std::string_view rest_;
    bool ok_ = true;
};

// Every field of FileFacts, in the order they are stored (kFactsFields of them). Facts is
// FileFacts for Reader and const FileFacts for Writer.
template <class Coder, class Facts>
void Fields(Coder& coder, Facts& facts) {
    coder.presentFields();
    coder.optional(facts.error);
    coder.optional(facts.audio);
    coder.optional(facts.bytes);
    coder.optional(facts.milliseconds);
    coder.optional(facts.bitRate);
    coder.optional(facts.variableBitRate);
    coder.optional(facts.sampleRate);
    coder.optional(facts.channelMode);
    coder.optional(facts.encoder);
    coder.optionalFormat(facts.format);
    for (auto& tag : facts.tags) {
        coder.optional(tag.text);
        coder.optional(tag.source);
    }
    coder.optional(facts.tagsDiffer);
    coder.optional(facts.skippedTags);
    coder.optional(facts.tagInDuration);
    coder.optional(facts.averageBitRate);
    coder.optional(facts.container);
    coder.optional(facts.codec);
    coder.optional(facts.channels);
    coder.optional(facts.bitsPerSample);
    coder.optional(facts.lossless);
    coder.optional(facts.albumArtist);
    coder.optional(facts.discNumber);
    coder.optional(facts.compilation);
    coder.optional(facts.cover);
}

}  // namespace

std::string EncodeFacts(const FileFacts& facts) {
    std::string bytes;
    AppendFacts(bytes, facts);
    return bytes;
}

void AppendFacts(std::string& bytes, const FileFacts& facts) {
    Append(bytes, [&facts](auto& coder) { Fields(coder, facts); });
}

bool DecodeFacts(std::string_view bytes, FileFacts& facts) {
    Reader reader(bytes);
    Fields(reader, facts);
    return reader.ok() && reader.atEnd();
}

namespace {

template <class Coder, class Entry>
void EntryFields(Coder& coder, Entry& entry) {
    coder.view(entry.name);
    coder.field(entry.stamp.size);
    coder.field(entry.stamp.modified);
    coder.after(entry.stamp.changed, entry.stamp.modified);
    coder.field(entry.stamp.inode);
    coder.view(entry.facts);
}

}  // namespace

std::size_t AppendStoredEntry(std::string& entries, const StoredEntry& entry) {
    const std::size_t at = entries.size();
    Append(entries, [&entry](auto& coder) { EntryFields(coder, entry); });
    // The name comes first, after its length (7 bits a byte).
    std::size_t lengthBytes = 1;
    for (std::size_t length = entry.name.size(); length >= 0x80; length >>= 7) ++lengthBytes;
    return at + lengthBytes;
}

bool ParseStoredEntries(std::string_view bytes, std::vector<StoredEntry>& entries) {
    entries.clear();
    Reader reader(bytes);
    while (reader.ok() && !reader.atEnd()) {
        StoredEntry entry;
        EntryFields(reader, entry);
        // Names strictly increasing: the entries are looked up by halves.
        if (reader.ok() && (entries.empty() || entries.back().name < entry.name))
            entries.push_back(entry);
        else
            return false;
    }
    return reader.ok();
}

}  // namespace ploq
