#include "platform/CodePage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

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

const SingleByteTable& tableFor(int codePage) {
    static std::map<int, std::unique_ptr<SingleByteTable>> tables;
    std::lock_guard<std::mutex> guard(converterLock);
    auto& slot = tables[codePage];
    if (!slot) slot = buildTable(codePage);
    return *slot;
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

// Multi-byte code pages (932, 936, 949, 950) go through ICU as a whole.
std::string convertWithIcu(const char* to, const char* from, std::string_view text) {
    std::lock_guard<std::mutex> guard(converterLock);
    Converter src = openConverter(from), dst = openConverter(to);
    if (!src || !dst) return std::string(text);
    std::string out(text.size() * 4 + 16, '\0');
    char* target = out.data();
    const char* source = text.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(dst.get(), src.get(), &target, out.data() + out.size(), &source, text.data() + text.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status)) return std::string(text.size(), '?');
    out.resize(static_cast<std::size_t>(target - out.data()));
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
    if (!isSingleByte(codePage)) return convertWithIcu("UTF-8", icuName(codePage).c_str(), ansi);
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

template <typename NextCodePoint>
std::string encodeSingleByte(int codePage, std::size_t sizeHint, NextCodePoint next) {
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
        out += it == table.fromUnicode.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8, int codePage) {
    if (!isSingleByte(codePage)) return convertWithIcu(icuName(codePage).c_str(), "UTF-8", utf8);
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    return encodeSingleByte(codePage, utf8.size(), [&](char32_t& cp) {
        if (i >= length) return false;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        cp = c < 0 ? U'?' : static_cast<char32_t>(c);  // a broken sequence shows as "?"
        return true;
    });
}

std::string Utf16ToAnsi(std::u16string_view utf16, int codePage) {
    if (!isSingleByte(codePage)) {
        std::string utf8;
        for (std::size_t i = 0; i < utf16.size();) {
            UChar32 c;
            U16_NEXT(utf16.data(), i, utf16.size(), c);
            appendUtf8(utf8, U_IS_SURROGATE(c) ? U'?' : static_cast<char32_t>(c));
        }
        return Utf8ToAnsi(utf8, codePage);
    }
    std::size_t i = 0;
    return encodeSingleByte(codePage, utf16.size(), [&](char32_t& cp) {
        if (i >= utf16.size()) return false;
        UChar32 c;
        U16_NEXT(utf16.data(), i, utf16.size(), c);
        cp = U_IS_SURROGATE(c) ? U'?' : static_cast<char32_t>(c);  // a lone surrogate shows as "?"
        return true;
    });
}

}  // namespace ploq
