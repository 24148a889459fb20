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
        throw UsageError("bad width '" + std::string(value) +
                         "': expected FIELD=N with FIELD one of artist album year "
                         "genre comment duration bitrate filelength chanelmode samplerate encoder drive");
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

std::string toScreen(std::string_view ansi) {
    std::string utf8 = TextToUtf8(ansi);
    std::string safe;
    safe.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;  // U+0080..U+009F
        if ((c < 0x20 && c != '\t') || c == 0x7F || c1) {
            safe += '?';
            if (c1) ++i;
        } else {
            safe += utf8[i];
        }
    }
    return terminalIsUtf8() ? safe : convert(terminalCharset(), "UTF-8", safe);
}

std::string toStream(std::string_view ansi, std::FILE* stream) {
    return ::isatty(::fileno(stream)) ? toScreen(ansi) : toTerminal(ansi);
}

std::string fromTerminal(std::string_view text) {
    return TextFromUtf8(terminalIsUtf8() ? std::string(text) : convert("UTF-8", terminalCharset(), text));
}

}  // namespace ploq::cli
