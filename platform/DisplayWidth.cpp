#include "platform/DisplayWidth.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace ploq {
namespace {

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Below U+0300 (ASCII, Latin-1, Latin Extended, IPA, spacing modifiers) no code point joins the
// one before it: the combining marks begin at U+0300, and CR LF is the only pair the break rules
// keep together there. Each of those code points takes one column, but for the soft hyphen
// (format character). So Latin-script text, by far the most common in tags, is measured and cut
// without ICU.
//
// The length in bytes of the code point at i when it is below U+0300 and not CR, else 0.
std::size_t SimpleAt(std::string_view text, std::size_t i) {
    const unsigned char b = Byte(text[i]);
    if (b < 0x80) return b == '\r' ? 0 : 1;
    if (b >= 0xC2 && b <= 0xCB && i + 1 < text.size() && (Byte(text[i + 1]) & 0xC0) == 0x80) return 2;
    return 0;
}

struct SimpleRun {
    std::size_t bytes = 0;
    std::size_t columns = 0;
    bool open = false;  // it ends before a code point that may join the next ones: ICU goes on
};

// The clusters at the start of text that are such code points, as many as take at most
// maxColumns. One is a cluster of its own when another one or the end of the text follows it.
SimpleRun SimpleClusters(std::string_view text, std::size_t maxColumns) {
    SimpleRun run;
    const std::size_t n = text.size();
    std::size_t length = n > 0 ? SimpleAt(text, 0) : 0;
    while (length != 0) {
        const std::size_t next = run.bytes + length;
        const std::size_t nextLength = next < n ? SimpleAt(text, next) : 0;
        if (next < n && nextLength == 0) break;
        const bool softHyphen =
            length == 2 && Byte(text[run.bytes]) == 0xC2 && Byte(text[run.bytes + 1]) == 0xAD;
        const std::size_t width = softHyphen ? 0 : 1;
        if (run.columns + width > maxColumns) return run;
        run.columns += width;
        run.bytes = next;
        length = nextLength;
    }
    run.open = run.bytes < n;
    return run;
}

int CodePointColumns(UChar32 c) {
    if (c < 0x300) return c == 0xAD ? 0 : 1;  // see SimpleAt
    const auto eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH) return 2;
    // Regional indicators (flags) and skin-tone modifiers are drawn as pictures but are not
    // East Asian Wide.
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return 2;
    const auto category = u_charType(c);
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return 0;
    // Vowel and final jamo join the leading consonant before them into one syllable; on their own
    // (a text cut before them) they still draw nothing of their own width.
    const auto hangul = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (hangul == U_HST_VOWEL_JAMO || hangul == U_HST_TRAILING_JAMO) return 0;
    // East Asian Ambiguous characters (Greek and Cyrillic letters, "±", "–", U+FFFD, box
    // drawing) take 1 column: they take 2 only in East Asian legacy fonts, and terminals and
    // fixed-width fonts in Western locales draw them narrow.
    return 1;
}

// Windows a text is decoded in. Fitting decodes little more than the field needs, however long
// the value (a comment frame may hold a whole booklet); measuring goes through in windows of
// this size, so the buffers of each thread stay small.
constexpr std::size_t kWindow = 64 * 1024;
// One cluster longer than this (a base with a million combining marks) is taken as it is found
// at this size, so the decoded indexes always fit in int32_t.
constexpr std::size_t kMaxWindow = std::size_t{1} << 30;

// Grapheme clusters of a window of UTF-8 text, through an ICU character break iterator over
// the window decoded to UTF-16. Each thread has its own (opening an iterator costs far more
// than fitting a field), so nothing here is shared between threads.
class Segmenter {
public:
    Segmenter() {
        UErrorCode status = U_ZERO_ERROR;
        iterator_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator_ = nullptr;
    }
    ~Segmenter() {
        if (iterator_ != nullptr) ubrk_close(iterator_);
    }
    Segmenter(const Segmenter&) = delete;
    Segmenter& operator=(const Segmenter&) = delete;

    // Decodes text from byte from up to the first code point that starts at or after limit and
    // returns the byte offset where the window ends. Each byte that is not part of a well-formed
    // sequence becomes one U+FFFD of its own, so it stays one cluster and one column.
    std::size_t load(std::string_view text, std::size_t from, std::size_t limit) {
        from_ = from;
        units_.clear();
        byteAt_.clear();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + from);
        const auto stop = static_cast<int32_t>(limit - from);
        // A sequence that starts before limit ends at most 3 bytes after it.
        const auto length = static_cast<int32_t>(std::min(text.size() - from, limit - from + 3));
        int32_t i = 0;
        while (i < stop) {
            const int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            if (c < 0) {
                c = 0xFFFD;
                i = start + 1;
            }
            const auto at = static_cast<std::uint32_t>(start);
            if (c <= 0xFFFF) {
                units_.push_back(static_cast<UChar>(c));
                byteAt_.push_back(at);
            } else {
                units_.push_back(static_cast<UChar>(0xD7C0 + (c >> 10)));
                units_.push_back(static_cast<UChar>(0xDC00 | (c & 0x3FF)));
                byteAt_.insert(byteAt_.end(), 2, at);
            }
        }
        byteAt_.push_back(static_cast<std::uint32_t>(i));
        UErrorCode status = U_ZERO_ERROR;
        if (iterator_ != nullptr) ubrk_setText(iterator_, units_.data(), size(), &status);
        iterate_ = iterator_ != nullptr && U_SUCCESS(status);
        return from + static_cast<std::size_t>(i);
    }

    int32_t size() const { return static_cast<int32_t>(units_.size()); }

    // The boundary after start, which is the boundary found last (or 0 after load). Without
    // ICU's break rules every code point is a cluster: marks take no column, so only an emoji
    // sequence can then be split.
    int32_t next(int32_t start) {
        if (iterate_) {
            const int32_t end = ubrk_next(iterator_);
            return end > start ? end : size();
        }
        return start + (U16_IS_LEAD(units_[static_cast<std::size_t>(start)]) ? 2 : 1);
    }

    std::size_t byteAt(int32_t unit) const { return from_ + byteAt_[static_cast<std::size_t>(unit)]; }

    int columns(int32_t start, int32_t end) const {
        int32_t i = start;
        UChar32 base = 0;
        int width = 0;
        while (i < end && width == 0) {
            U16_NEXT(units_.data(), i, end, base);
            width = CodePointColumns(base);
        }
        if (i == end) return width;
        const bool textEmoji = width == 1 && u_hasBinaryProperty(base, UCHAR_EMOJI);
        for (auto unit = units_.begin() + i; unit != units_.begin() + end; ++unit) {
            if (*unit == 0xFE0F && textEmoji) width = 2;
            // The halfwidth katakana sound marks join the letter before them in one cluster, yet
            // they are letters of their own cell: halfwidth katakana were made for one byte and
            // one column each.
            if (*unit == 0xFF9E || *unit == 0xFF9F) ++width;
        }
        return width;
    }

    // A huge cluster grew the buffers; give that memory back rather than keep it for the
    // thread's lifetime.
    void trim() {
        if (units_.capacity() > 2 * kWindow) {
            units_ = {};
            byteAt_ = {};
        }
    }

private:
    UBreakIterator* iterator_ = nullptr;
    bool iterate_ = false;
    std::size_t from_ = 0;
    std::vector<UChar> units_;
    std::vector<std::uint32_t> byteAt_;  // byte offset (from from_) of each unit, and of the end
};

Segmenter& ThreadSegmenter() {
    thread_local Segmenter segmenter;
    return segmenter;
}

// Calls take(end, columns) for each cluster of text from byte from (a cluster boundary) on, with
// the byte offset after the cluster, until take returns false or the text ends. The text is
// decoded a window at a time. The last cluster of a window may go on past it, so it is taken only
// when the window reaches the end of the text; the next window starts where that cluster starts,
// and is twice as large when one cluster filled the whole window. Starting there changes no
// boundary after it: the break rules look back only within a cluster, but for regional
// indicators, and those pair up from any boundary in their run as they do from its start.
template <typename Take>
void ForEachCluster(std::string_view text, std::size_t from, std::size_t window, Take take) {
    Segmenter& segmenter = ThreadSegmenter();
    while (from < text.size()) {
        const std::size_t end = segmenter.load(text, from, from + std::min(window, text.size() - from));
        const bool whole = end == text.size() || window >= kMaxWindow;
        const int32_t count = segmenter.size();
        int32_t start = 0;
        while (start < count) {
            const int32_t next = segmenter.next(start);
            if (next == count && !whole) break;
            if (!take(segmenter.byteAt(next), segmenter.columns(start, next))) {
                segmenter.trim();
                return;
            }
            start = next;
        }
        if (start == 0) window = std::min(2 * window, kMaxWindow);
        from = segmenter.byteAt(start);
    }
    segmenter.trim();
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
    const SimpleRun simple = SimpleClusters(utf8, utf8.size());
    auto columns = static_cast<long long>(simple.columns);
    if (simple.open) {
        ForEachCluster(utf8, simple.bytes, kWindow, [&](std::size_t, int width) {
            columns += width;
            return true;
        });
    }
    return static_cast<int>(std::min(columns, static_cast<long long>(INT_MAX)));
}

std::string FitToColumns(std::string_view utf8, int width) {
    const auto columns = static_cast<std::size_t>(std::max(width, 0));
    const SimpleRun simple = SimpleClusters(utf8, columns);
    std::size_t kept = simple.bytes;
    std::size_t used = simple.columns;
    if (simple.open) {
        // A cluster is 4 bytes at most but for marks and joiners, so this window mostly suffices.
        ForEachCluster(utf8, kept, 4 * (columns - used) + 64, [&](std::size_t end, int clusterWidth) {
            const auto w = static_cast<std::size_t>(clusterWidth);
            if (used + w > columns) return false;
            used += w;
            kept = end;
            return true;
        });
    }
    std::string out(utf8.substr(0, kept));
    out.append(columns - used, ' ');
    return out;
}

}  // namespace ploq
