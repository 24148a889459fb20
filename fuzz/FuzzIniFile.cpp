// Takes each input as the whole content of a ploq.ini: reads it as the program does at its
// start, reads keys named by the file itself, then writes three values into it and checks
// that each reads back as written while every other key keeps its value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "listing/Settings.h"
#include "platform/IniFile.h"

namespace {

using ploq::IniFile;
using ploq::fuzz::AsOneLine;
using ploq::fuzz::Require;

struct Name {
    std::string_view section, key;
};

// A few of the program's own names, each key in two sections and each section with two keys:
// a write must hit its key in its section and nothing else. Every probe is a read of the whole
// file, so they are few.
constexpr std::array<Name, 6> kNames = {{{"scize", "artist"},
                                         {"scize", "input"},
                                         {"common", "input"},
                                         {"common", "artist"},
                                         {"common", "cesta"},
                                         {"ploqmaker", "unicode"}}};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// name with its letters in the case that the bits of mix choose: names match whatever their case.
std::string mixedCase(std::string_view name, std::uint8_t mix) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i)
        if ((mix >> (i % 8)) & 1) out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return out;
}

using Values = std::array<std::optional<std::string>, kNames.size()>;

Values readAll(const IniFile& ini) {
    Values values;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        values[i] = ini.readValue(kNames[i].section, kNames[i].key);
    return values;
}

// Writes one value under a name picked by pick (its case mixed by mix), checks that it reads
// back as expected and that no other key changed. values: what the keys held before, updated.
template <typename Write>
void writeAndCheck(IniFile& ini, Values& values, std::size_t pick, std::uint8_t mix,
                   const std::string& expected, Write write) {
    const Name& target = kNames[pick % kNames.size()];
    write(mixedCase(target.section, mix), mixedCase(target.key, static_cast<std::uint8_t>(~mix)));
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (sameNoCase(kNames[i].section, target.section) && sameNoCase(kNames[i].key, target.key))
            values[i] = expected;
    Require(readAll(ini) == values, "a write changes its own key, to the value written, and no other");
}

std::uint8_t byteAt(const std::uint8_t* data, std::size_t size, std::size_t i) {
    return size == 0 ? 0 : data[i % size];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = ploq::fuzz::WriteScratchFile("ploq.ini", data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini(path);

    // What the window and ploqmaker-cli read at their start.
    static_cast<void>(ploq::LoadSettings(ini, ploq::Settings{}));

    // Names the file itself offers: the first line as a section, the second line's text before
    // its "=" as a key. Anything may be asked for; nothing may break.
    const auto firstBreak = bytes.find_first_of("\r\n");
    const std::string_view first = bytes.substr(0, firstBreak);
    const std::string_view rest = firstBreak == std::string_view::npos ? "" : bytes.substr(firstBreak + 1);
    const std::string_view second = rest.substr(0, rest.find_first_of("\r\n"));
    const std::string_view inner = first.substr(first.empty() || first[0] != '[' ? 0 : 1);
    const std::string section(inner.substr(0, inner.find(']')));
    const std::string key(second.substr(0, second.find('=')));
    static_cast<void>(ini.readString(section, key, "-"));
    static_cast<void>(ini.readBool(section, key, ini.readInteger(section, key, 7) == 7));

    Values values = readAll(ini);
    // A value with no line break: it reads back exactly (zero bytes aside).
    const auto lastBreak = bytes.find_last_of("\r\n");
    const std::string line(lastBreak == std::string_view::npos ? bytes : bytes.substr(lastBreak + 1));
    writeAndCheck(ini, values, size, byteAt(data, size, 0), AsOneLine(line),
                  [&](const std::string& s, const std::string& k) { ini.writeString(s, k, line); });

    // A value across line breaks: it stays on its line.
    const std::string tail(bytes.substr(size > 48 ? size - 48 : 0));
    writeAndCheck(ini, values, byteAt(data, size, 1), byteAt(data, size, 2), AsOneLine(tail),
                  [&](const std::string& s, const std::string& k) { ini.writeString(s, k, tail); });

    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits = (bits << 8) | byteAt(data, size, size / 2 + i);
    const auto number = static_cast<std::int32_t>(bits);
    writeAndCheck(ini, values, byteAt(data, size, 3), byteAt(data, size, 4), std::to_string(number),
                  [&](const std::string& s, const std::string& k) {
                      ini.writeInteger(s, k, number);
                      Require(ini.readInteger(s, k, ~number) == number, "a written number reads back");
                      Require(ini.readBool(s, k, number == 0) == (number != 0),
                              "a written number reads as a bool");
                  });
    return 0;
}
