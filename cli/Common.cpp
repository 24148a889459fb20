#include "cli/Commands.h"

#include <langinfo.h>
#include <cerrno>
#include <iostream>
#include <unistd.h>

#include <unicode/ucnv.h>

#include "platform/CodePage.h"

namespace ploq::cli {

void parseWidthOption(std::string_view value, WidthTexts& widths) {
    const auto eq = value.find('=');
    const auto name = value.substr(0, eq);
    const auto field = FieldFromName(name);
    if (eq == std::string_view::npos || !field)
        throw UsageError(
            "bad width '" + std::string(value) +
            "': expected FIELD=N with FIELD one of artist album year "
            "genre comment duration bitrate filelength chanelmode samplerate encoder drive format");
    // The window's field takes any text and reads a non-number as 0; typed on a command line, a
    // width that is no number, negative or beyond any line is a mistake worth saying.
    const std::string_view number = value.substr(eq + 1);
    long width = 0;
    bool valid = !number.empty() && number.size() <= 6;
    for (const char c : number) {
        valid = valid && c >= '0' && c <= '9';
        if (valid) width = width * 10 + (c - '0');
    }
    if (!valid || width > kMostWidth)
        throw UsageError("bad width '" + std::string(value) + "': N must be a whole number from 0 to " +
                         std::to_string(kMostWidth));
    widths[static_cast<std::size_t>(*field)] = std::to_string(width);
}

void writeStandardOutput(std::string_view text) {
    errno = 0;
    std::cout << text;
    // A long text goes out while it is written: the reason of a failure is known only now.
    if (!std::cout && outputError == 0) outputError = errno;
}

int printCommandUsage(std::string_view command) {
    writeStandardOutput(CommandUsage(command));
    return flushStandardOutput() ? kExitOk : kExitError;
}

const std::string& optionValue(const Args& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw UsageError("option '" + args[i] + "' needs a value");
    return args[++i];
}

bool flushStandardOutput() {
    errno = 0;
    std::cout.flush();
    if (!std::cout && outputError == 0) outputError = errno;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed && outputError == 0) outputError = errno;
    return flushed && !std::ferror(stdout) && std::cout;
}

namespace {

// The terminal's character set, from the locale the program runs in.
std::string terminalCharset() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
}

bool terminalIsUtf8() {
    const std::string cs = terminalCharset();
    return cs == "UTF-8" || cs == "utf8" || cs == "UTF8";
}

std::string convert(const std::string& to, const std::string& from, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(text.size() * 4 + 16, '\0');
    const int32_t n = ucnv_convert(to.c_str(), from.c_str(), out.data(), static_cast<int32_t>(out.size()),
                                   text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

std::string toTerminal(std::string_view ansi) {
    std::string utf8 = TextToUtf8(ansi);
    return terminalIsUtf8() ? utf8 : convert(terminalCharset(), "UTF-8", utf8);
}

namespace {

// The length of the UTF-8 sequence at i when it is a character that must not reach a terminal from
// a file, 0 otherwise: the C1 controls U+0080..U+009F (C2 80..C2 9F), and the bidi controls, which
// reorder what the terminal shows around them (a file name could show its extension reversed):
// U+061C (D8 9C), U+200E/U+200F (E2 80 8E/8F), U+202A..U+202E (E2 80 AA..AE), U+2066..U+2069
// (E2 81 A6..A9).
std::size_t HiddenControlAt(std::string_view utf8, std::size_t i) {
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0u;
    };
    if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
    if (at(0) == 0xD8 && at(1) == 0x9C) return 2;
    if (at(0) != 0xE2) return 0;
    const unsigned third = at(2);
    if (at(1) == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return 3;
    if (at(1) == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
    return 0;
}

}  // namespace

std::string screenSafeUtf8(std::string_view utf8, bool keepLineBreaks) {
    std::string safe;
    safe.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool lineBreak = keepLineBreaks && (c == '\r' || c == '\n');
        if ((c < 0x20 && c != '\t' && !lineBreak) || c == 0x7F) {
            safe += '?';
        } else if (const std::size_t hidden = HiddenControlAt(utf8, i); hidden > 0) {
            safe += '?';
            i += hidden - 1;
        } else {
            safe += utf8[i];
        }
    }
    return safe;
}

std::string toScreen(std::string_view ansi) {
    const std::string safe = screenSafeUtf8(TextToUtf8(ansi), false);
    return terminalIsUtf8() ? safe : convert(terminalCharset(), "UTF-8", safe);
}

std::string toStream(std::string_view ansi, std::FILE* stream) {
    return ::isatty(::fileno(stream)) ? toScreen(ansi) : toTerminal(ansi);
}

std::string fromTerminal(std::string_view text) {
    return TextFromUtf8(terminalIsUtf8() ? std::string(text) : convert("UTF-8", terminalCharset(), text));
}

}  // namespace ploq::cli
