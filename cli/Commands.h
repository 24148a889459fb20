#pragma once
// The sub-commands of ploqmaker-cli and the pieces they share.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "listing/Fields.h"

namespace ploq::cli {

using Args = std::vector<std::string>;  // arguments after the sub-command's name

// Exit codes of the command-line contract.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;      // an error that ended the command
inline constexpr int kExitUsage = 2;      // a bad argument
inline constexpr int kExitPartial = 3;    // "list" made the list, but some entries could not be read
inline constexpr int kExitStopped = 130;  // "list" stopped by SIGINT or SIGTERM (128 + SIGINT)

// Set by a command that told the user itself that standard output could not be written.
inline bool outputFailureReported = false;

// Flushes std::cout and stdout; false when anything written to them so far did not arrive. The
// first system error met is kept in outputError (0 when the reason is not known).
bool flushStandardOutput();
inline int outputError = 0;
// Writes to std::cout, keeping the system's reason when the write fails on the way.
void writeStandardOutput(std::string_view text);

// A bad argument; what() is the one-line message, naming the argument.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole program's help (--help), and one command's (COMMAND --help: list, inspect, preview).
std::string ProgramUsage();
std::string CommandUsage(std::string_view command);
// Prints a command's help on standard output; the command's status.
int printCommandUsage(std::string_view command);

int runPreview(const Args& args);
int runInspect(const Args& args);
int runList(const Args& args);

// "-w F=N": sets the width text of field F; throws UsageError for an unknown field, and for an N
// that is no whole number from 0 to kMostWidth.
void parseWidthOption(std::string_view value, WidthTexts& widths);
// The widest field the command line takes: a line is cut at 65,536 characters anyway.
inline constexpr int kMostWidth = 65536;

// Takes the value of an option that needs one (args[i + 1]); throws UsageError when missing.
const std::string& optionValue(const Args& args, std::size_t& i);

// ANSI text to the terminal's character set (the locale's), for standard output and error.
std::string toTerminal(std::string_view ansi);
// The same for text that a terminal will show: control characters that came from files (bytes
// below 32 but the tab, 127, the C1 controls, the bidi controls) become "?", so that no file name
// or tag can retitle, clear or colour the user's terminal, add a line of its own, or reorder what
// the user reads.
std::string toScreen(std::string_view ansi);
// UTF-8 text made safe for a terminal as toScreen does it, the characters that came from files
// shown as "?": controls (tab aside; CR and LF too with keepLineBreaks), C1 controls and the bidi
// controls (U+061C, U+200E/U+200F, U+202A..U+202E, U+2066..U+2069), which would reorder what the
// user reads around them.
std::string screenSafeUtf8(std::string_view utf8, bool keepLineBreaks);
// toScreen when the stream is a terminal, else toTerminal: files and pipes get the exact text.
std::string toStream(std::string_view ansi, std::FILE* stream);
// A command-line argument (locale's character set) to ANSI text.
std::string fromTerminal(std::string_view text);

}  // namespace ploq::cli
