/*
 * Orders and matches lines through an ICU collator chosen once, in the constructor, from a POSIX
 * locale name. A line is decoded to UTF-16 and keyOf turns it into a binary key; compare, sortKey
 * and equalityKey end there, while order compares the decoded texts directly. When no collator
 * opens, collator_ stays null and the methods work with keys made from the raw bytes instead.
 */
#include "platform/LineCompare.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <vector>

#include "platform/CodePage.h"

namespace ploq {
namespace {

// UTF-8 never needs more UTF-16 units than it has bytes (one to three bytes give one unit, four
// give two), so size() + 1 holds the text and a closing zero. Ill-formed input becomes U+FFFD; a
// failed conversion gives an empty text.
std::u16string ToUtf16(std::string_view ansi) {
    const std::string utf8 = TextToUtf8(ansi);
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string CollationLocaleName() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        auto value = Environment(name);
        // A variable that is set but empty counts as unset, so the next name is tried.
        if (!value.empty()) return value;
    }
    return "C";
}

std::string IcuLocaleFor(std::string_view posixLocale) {
    std::string_view name = posixLocale;
    std::string_view modifier;
    // The modifier comes last in a POSIX name, so it is cut off before the codeset:
    // "sr_RS.UTF-8@latin" leaves "sr_RS". Modifiers other than "latin" have no effect on the
    // result.
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string locale(name);
    if (modifier == "latin") {
        // sr_RS@latin: the script goes between language and country.
        const auto underscore = locale.find('_');
        // Without a country the script goes at the end: "sr" becomes "sr_Latn".
        locale.insert(underscore == std::string::npos ? locale.size() : underscore, "_Latn");
    }
    return locale;
}

LineComparer::LineComparer() : LineComparer(CollationLocaleName()) {}

LineComparer::LineComparer(std::string_view localeName) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(IcuLocaleFor(localeName).c_str(), &status);
    if (U_FAILURE(status)) {
        // ICU functions do nothing when the status passed in already holds a failure, so it must
        // be cleared before the root collator is tried.
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (U_FAILURE(status)) {
        collator_ = nullptr;
        return;
    }
    // At this strength accents still count: "a" equals "A" but not "á".
    ucol_setStrength(collator_, UCOL_SECONDARY);
}

LineComparer::~LineComparer() {
    if (collator_ != nullptr) ucol_close(collator_);
}

int LineComparer::compare(std::string_view a, std::string_view b) const {
    const auto ka = sortKey(a);
    const auto kb = sortKey(b);
    // std::string compares its bytes as unsigned values, which the order of ICU sort keys relies
    // on.
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

std::string LineComparer::sortKey(std::string_view line) const {
    return keyOf(ToUtf16(line), line);
}

std::vector<std::size_t> LineComparer::order(const std::vector<std::string>& lines) const {
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Each key is made once here, not anew in each comparison of the sort.
    if (collator_ == nullptr) {
        std::vector<std::string> keys;
        keys.reserve(lines.size());
        for (const auto& line : lines) keys.push_back(sortKey(line));
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        return order;
    }
    // ICU's comparison orders as its sort keys do.
    std::vector<std::u16string> texts;
    // Only the indexes move during the sort, so texts[i] stays the decoded form of lines[i]
    // throughout.
    texts.reserve(lines.size());
    for (const auto& line : lines) texts.push_back(ToUtf16(line));
    std::stable_sort(order.begin(), order.end(), [this, &texts](std::size_t a, std::size_t b) {
        const std::u16string& x = texts[a];
        const std::u16string& y = texts[b];
        return ucol_strcoll(collator_, reinterpret_cast<const UChar*>(x.data()),
                            static_cast<int32_t>(x.size()), reinterpret_cast<const UChar*>(y.data()),
                            static_cast<int32_t>(y.size())) == UCOL_LESS;
    });
    return order;
}

std::string LineComparer::equalityKey(std::string_view line) const {
    std::u16string text = ToUtf16(line);
    if (UnicodeText() && collator_ != nullptr) {
        // Full case folding ("ß" becomes "ss"); the folded text may be longer.
        std::u16string folded(text.size() * 3 + 1, u'\0');
        // Full folding makes at most three UTF-16 units of one, so the buffer of three times the
        // length plus one is large enough. If folding fails all the same, text is left unfolded
        // and still gives a key.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                          reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                          U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) {
            folded.resize(static_cast<std::size_t>(length));
            text = std::move(folded);
        }
    }
    return keyOf(text, line);
}

std::string LineComparer::keyOf(const std::u16string& text, std::string_view line) const {
    if (collator_ == nullptr) {
        // No collation data: ASCII letters without regard to case, other bytes as they are.
        std::string key(line);
        // Folding to capitals also settles where the marks between 'Z' and 'a' go: '_' (0x5F)
        // sorts after every letter.
        for (auto& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return key;
    }
    const auto* chars = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // The size is a first guess. ucol_getSortKey returns the size it needs, closing zero included,
    // even when the buffer is too small, so the next pass fits. Three units start with 28 bytes;
    // if 40 are needed, the buffer grows to 40 and the key returned has 39.
    std::string key(text.size() * 4 + 16, '\0');
    for (;;) {
        const int32_t needed =
            ucol_getSortKey(collator_, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                            static_cast<int32_t>(key.size()));
        // No key could be made; lines that end here share the empty key and so count as equal.
        if (needed <= 0) return {};
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed) - 1);  // without the closing zero byte
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

}  // namespace ploq
