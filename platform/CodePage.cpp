#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace ploq {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isSingleByte(int codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

std::string icuName(int codePage) {
    return "windows-" + std::to_string(codePage);
}

// One ICU converter per code page, opened on first use. The program converts on one thread;
// the lock keeps tests that run conversions side by side honest.
std::mutex converterLock;

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

Converter openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    // What a code page cannot hold becomes "?", as Windows does it.
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &status);
    return conv;
}

// A single-byte code page as two tables. Every byte decodes: a byte the code page leaves
// undefined becomes U+0080..U+009F (the C1 control of the same value) or, above 0x9F, a
// private-use code point that encodes back to the same byte, so no byte is ever lost.
struct SingleByteTable {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, std::uint8_t> fromUnicode;
};

std::unique_ptr<SingleByteTable> buildTable(int codePage) {
    auto table = std::make_unique<SingleByteTable>();
    Converter conv = openConverter(icuName(codePage));
    for (int b = 0; b < 256; ++b) {
        char32_t cp = static_cast<char32_t>(b);
        if (b >= 0x80 && conv) {
            const char in = static_cast<char>(b);
            UChar out[4] = {};
            UErrorCode status = U_ZERO_ERROR;
            ucnv_reset(conv.get());
            UConverterToUCallback oldCb;
            const void* oldCtx;
            ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, &oldCb, &oldCtx, &status);
            const int32_t n = ucnv_toUChars(conv.get(), out, 4, &in, 1, &status);
            if (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A)
                cp = out[0];
            else
                cp = b < 0xA0 ? static_cast<char32_t>(b) : static_cast<char32_t>(0xF700 + b);
        }
        table->toUnicode[static_cast<std::size_t>(b)] = cp;
        table->fromUnicode.emplace(cp, static_cast<std::uint8_t>(b));
    }
    return table;
}

// The table of a code page, built at its first use and kept for the life of the process.
template <class Table>
const Table& cachedTable(int codePage, std::unique_ptr<Table> (*build)(int)) {
    static std::map<int, std::unique_ptr<Table>> tables;
    std::lock_guard<std::mutex> guard(converterLock);
    auto& slot = tables[codePage];
    if (!slot) slot = build(codePage);
    return *slot;
}

const SingleByteTable& tableFor(int codePage) {
    return cachedTable(codePage, buildTable);
}

void appendUtf8(std::string& out, char32_t cp) {
    char buf[4];
    int32_t i = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), i, 4, static_cast<UChar32>(cp), error);
    if (error)
        out += '?';
    else
        out.append(buf, static_cast<std::size_t>(i));
}

// The double-byte code pages (932, 936, 949, 950) as tables built from ICU once. ICU decodes
// some byte sequences to a character that encodes back to other bytes (932 has two codes for
// several hundred characters), and gives up on bytes that form no character; both would lose
// bytes on the way through a widget and back. So a byte or pair counts as a character only
// when the character encodes back to exactly those bytes; every other byte decodes to an
// escape of its own, a private-use code point of plane 15 that no code page uses, and the
// escape encodes back to that byte.
constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char32_t kEscapedPair = 0xFFFFFFFE;  // decodes, but not back to these bytes
constexpr char32_t kByteEscape = 0xF0000;      // + the byte

struct DoubleByteTable {
    std::array<char32_t, 256> single{};  // kInvalid: no character on its own
    std::array<bool, 256> lead{};
    std::vector<char32_t> pair = std::vector<char32_t>(65536, kInvalid);  // lead << 8 | trail
    std::unordered_map<char32_t, std::uint16_t> encode;                   // one byte, or lead << 8 | trail
};

// One character's worth of bytes to UTF-16 with ICU; -1 when they are no complete character.
int DecodeWithIcu(UConverter* conv, const char* bytes, int count, UChar (&out)[4]) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int n = ucnv_toUChars(conv, out, 4, bytes, count, &status);
    return U_SUCCESS(status) ? n : -1;
}

// One character to bytes with ICU, as the code page has it without fallbacks.
std::string EncodeWithIcu(UConverter* conv, char32_t cp) {
    UChar units[2];
    int32_t length = 0;
    UBool error = false;
    U16_APPEND(units, length, 2, static_cast<UChar32>(cp), error);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(conv);
    char out[8];
    const int32_t n = ucnv_fromUChars(conv, out, sizeof out, units, length, &status);
    return U_SUCCESS(status) && !error ? std::string(out, static_cast<std::size_t>(n)) : std::string();
}

std::unique_ptr<DoubleByteTable> buildDoubleByteTable(int codePage) {
    auto table = std::make_unique<DoubleByteTable>();
    table->single.fill(kInvalid);
    Converter conv = openConverter(icuName(codePage));
    if (!conv) {
        for (int b = 0; b < 0x80; ++b) table->single[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
        return table;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverterToUCallback oldTo;
    const void* oldToContext;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, &oldTo, &oldToContext, &status);
    UConverterFromUCallback oldFrom;
    const void* oldFromContext;
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldFrom, &oldFromContext, &status);

    const auto roundTrip = [&](const char* bytes, int count, const UChar(&units)[4], int n) {
        if (n < 1 || n > 2) return kInvalid;
        UChar32 cp;
        int32_t i = 0;
        U16_NEXT(units, i, n, cp);
        if (i != n || cp < 0 || U_IS_SURROGATE(cp)) return kInvalid;
        // ASCII is the bytes below 0x80 themselves; no other bytes may stand for it.
        if (cp < 0x80) return kEscapedPair;
        return EncodeWithIcu(conv.get(), static_cast<char32_t>(cp)) ==
                       std::string_view(bytes, static_cast<std::size_t>(count))
                   ? static_cast<char32_t>(cp)
                   : kEscapedPair;
    };
    // Bytes below 0x80 are ASCII, as Windows has them in every double-byte code page (ICU's
    // tables for 932 swap some control codes the IBM way).
    for (int b = 0; b < 0x80; ++b) table->single[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
    for (int b = 0x80; b < 256; ++b) {
        const char one[1] = {static_cast<char>(b)};
        UChar units[4];
        const int n = DecodeWithIcu(conv.get(), one, 1, units);
        if (n >= 0) {
            const char32_t cp = roundTrip(one, 1, units, n);
            if (cp != kEscapedPair) table->single[static_cast<std::size_t>(b)] = cp;
            continue;
        }
        // Not a character alone: a lead byte when some second byte completes it.
        for (int t = 0; t < 256; ++t) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
            if (DecodeWithIcu(conv.get(), two, 2, units) != 1) continue;
            table->lead[static_cast<std::size_t>(b)] = true;
            table->pair[static_cast<std::size_t>(b << 8 | t)] = roundTrip(two, 2, units, 1);
        }
    }
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = table->single[static_cast<std::size_t>(b)];
        if (cp != kInvalid && cp >= 0x80) table->encode.emplace(cp, static_cast<std::uint16_t>(b));
    }
    for (std::size_t code = 0; code < table->pair.size(); ++code) {
        const char32_t cp = table->pair[code];
        if (cp != kInvalid && cp != kEscapedPair) table->encode.emplace(cp, static_cast<std::uint16_t>(code));
    }
    return table;
}

const DoubleByteTable& doubleByteTableFor(int codePage) {
    return cachedTable(codePage, buildDoubleByteTable);
}

std::string decodeDoubleByte(std::string_view ansi, int codePage) {
    const auto& table = doubleByteTableFor(codePage);
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 2);
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(ansi[i]);
        if (table.lead[b] && i + 1 < ansi.size()) {
            const auto t = static_cast<std::uint8_t>(ansi[i + 1]);
            const char32_t cp = table.pair[static_cast<std::size_t>(b << 8 | t)];
            if (cp == kEscapedPair) {
                appendUtf8(out, kByteEscape + b);
                appendUtf8(out, kByteEscape + t);
                ++i;
                continue;
            }
            if (cp != kInvalid) {
                appendUtf8(out, cp);
                ++i;
                continue;
            }
        }
        const char32_t cp = table.single[b];
        appendUtf8(out, cp != kInvalid ? cp : kByteEscape + b);
    }
    return out;
}

std::string encodeDoubleByte(std::string_view utf8, int codePage, std::size_t& replaced) {
    const auto& table = doubleByteTableFor(codePage);
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    std::string out;
    out.reserve(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += '?';  // a broken sequence shows as "?"
            ++replaced;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= static_cast<UChar32>(kByteEscape) && c < static_cast<UChar32>(kByteEscape + 256)) {
            out += static_cast<char>(c - static_cast<UChar32>(kByteEscape));
        } else if (const auto it = table.encode.find(static_cast<char32_t>(c)); it != table.encode.end()) {
            if (it->second > 0xFF) out += static_cast<char>(it->second >> 8);
            out += static_cast<char>(it->second & 0xFF);
        } else {
            out += '?';
            ++replaced;
        }
    }
    return out;
}

std::atomic<int> processCodePage{0};

}  // namespace

int CodePageForLocale(std::string_view locale) {
    // language[_TERRITORY][.codeset][@modifier]
    const std::string name = lower(locale);
    const auto langEnd = name.find_first_of("_.@-");
    const std::string lang = name.substr(0, langEnd);
    std::string territory;
    if (langEnd != std::string::npos && (name[langEnd] == '_' || name[langEnd] == '-')) {
        const auto start = langEnd + 1;
        territory = name.substr(start, name.find_first_of("_.@", start) - start);
    }
    const auto at = name.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : name.substr(at + 1);

    if (lang == "sr") return (modifier == "latin" || territory == "latn") ? 1250 : 1251;
    struct Entry {
        std::string_view lang;
        int codePage;
    };
    static constexpr auto table = std::to_array<Entry>({
        {"cs", 1250}, {"sk", 1250}, {"pl", 1250}, {"hu", 1250}, {"sl", 1250}, {"hr", 1250},
        {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"ru", 1251}, {"uk", 1251}, {"bg", 1251},
        {"be", 1251}, {"mk", 1251}, {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"he", 1255},
        {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257},
        {"vi", 1258}, {"th", 874},  {"ja", 932},  {"ko", 949},  {"iw", 1255},
    });
    for (const auto& e : table)
        if (e.lang == lang) return e.codePage;
    if (lang == "zh") {
        if (territory == "cn" || territory == "sg") return 936;
        if (territory == "tw" || territory == "hk") return 950;
    }
    return 1252;
}

int AnsiCodePage() {
    int cp = processCodePage.load();
    if (cp != 0) return cp;
    const char* locale = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    cp = CodePageForLocale(locale ? locale : "C");
    processCodePage.store(cp);
    return cp;
}

void SetAnsiCodePage(int codePage) {
    processCodePage.store(codePage);
}

std::string AnsiToUtf8(std::string_view ansi, int codePage) {
    if (!isSingleByte(codePage)) return decodeDoubleByte(ansi, codePage);
    // ASCII is the same in every code page and in UTF-8: most tag texts are taken as they are.
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; }))
        return std::string(ansi);
    const auto& table = tableFor(codePage);
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 4);
    for (char c : ansi) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, table.toUnicode[b]);
    }
    return out;
}

namespace {

// What a broken UTF-8 or UTF-16 sequence decodes to on the way to the code page: no
// character, so it is replaced.
constexpr char32_t kBroken = 0xFFFFFFFF;

template <typename NextCodePoint>
std::string encodeSingleByte(int codePage, std::size_t sizeHint, std::size_t& replaced, NextCodePoint next) {
    const auto& table = tableFor(codePage);
    std::string out;
    out.reserve(sizeHint);
    char32_t cp;
    while (next(cp)) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto it = table.fromUnicode.find(cp);
        if (it == table.fromUnicode.end()) {
            out += '?';
            ++replaced;
        } else {
            out += static_cast<char>(it->second);
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8, int codePage) {
    std::size_t replaced = 0;
    return Utf8ToAnsi(utf8, replaced, codePage);
}

std::string Utf8ToAnsi(std::string_view utf8, std::size_t& replaced, int codePage) {
    if (!isSingleByte(codePage)) return encodeDoubleByte(utf8, codePage, replaced);
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    return encodeSingleByte(codePage, utf8.size(), replaced, [&](char32_t& cp) {
        if (i >= length) return false;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        cp = c < 0 ? kBroken : static_cast<char32_t>(c);  // a broken sequence shows as "?"
        return true;
    });
}

namespace {
std::atomic<bool> unicodeText{false};
}  // namespace

bool UnicodeText() {
    return unicodeText.load(std::memory_order_relaxed);
}

void SetUnicodeText(bool on) {
    unicodeText.store(on, std::memory_order_relaxed);
}

std::string WellFormedUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string out;
    out.reserve(text.size() + 8);
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3 / 2);
    for (std::size_t i = 0; i < utf16.size();) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, utf16.size(), c);
        appendUtf8(out, U_IS_SURROGATE(c) ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
    return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]),
                   second = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utf16ToUtf8(units);
}

std::string TextFromUtf8(std::string_view utf8) {
    return UnicodeText() ? WellFormedUtf8(utf8) : Utf8ToAnsi(utf8);
}

std::string TextFromUtf8(std::string_view utf8, std::size_t& replaced) {
    return UnicodeText() ? WellFormedUtf8(utf8) : Utf8ToAnsi(utf8, replaced);
}

std::string TextToUtf8(std::string_view text) {
    return UnicodeText() ? WellFormedUtf8(text) : AnsiToUtf8(text);
}

std::string TextFromStoredBytes(std::string_view bytes) {
    if (!UnicodeText()) return std::string(bytes);
    const auto startsWith = [bytes](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (startsWith("\xEF\xBB\xBF")) return WellFormedUtf8(bytes.substr(3));
    const bool little = startsWith("\xFF\xFE"), big = startsWith("\xFE\xFF");
    if (little || big) return Utf16BytesToUtf8(bytes.substr(2), big);
    return IsValidUtf8(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
}

bool IsValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string Utf16ToAnsi(std::u16string_view utf16, int codePage) {
    std::size_t replaced = 0;
    if (!isSingleByte(codePage)) {
        std::string utf8;
        for (std::size_t i = 0; i < utf16.size();) {
            UChar32 c;
            U16_NEXT(utf16.data(), i, utf16.size(), c);
            if (U_IS_SURROGATE(c)) {
                utf8 += '?';
            } else {
                appendUtf8(utf8, static_cast<char32_t>(c));
            }
        }
        return Utf8ToAnsi(utf8, replaced, codePage);
    }
    std::size_t i = 0;
    return encodeSingleByte(codePage, utf16.size(), replaced, [&](char32_t& cp) {
        if (i >= utf16.size()) return false;
        UChar32 c;
        U16_NEXT(utf16.data(), i, utf16.size(), c);
        cp = U_IS_SURROGATE(c) ? kBroken : static_cast<char32_t>(c);  // a lone surrogate shows as "?"
        return true;
    });
}

}  // namespace ploq

namespace ploq {

void AppendUtf8(std::string& out, char32_t codePoint) {
    appendUtf8(out, codePoint);
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace ploq
