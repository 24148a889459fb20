// ploqmaker-cli: the catalogue, a file's audio facts and the preview line from a terminal.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "cli/Commands.h"

#ifndef PLOQ_VERSION
#define PLOQ_VERSION "dev"
#endif

namespace {

constexpr const char* kUsage =
    "usage: ploqmaker-cli COMMAND [OPTIONS]\n"
    "\n"
    "  list [OPTIONS] [LOCATION]   the catalogue of the MP3 albums under LOCATION\n"
    "                              (folders separated by \";\"; default: the settings' search path)\n"
    "      -t, --template T        line template (default: the settings' template)\n"
    "      -w, --width F=N         width of field F (artist album year genre comment duration\n"
    "                              bitrate filelength chanelmode samplerate encoder drive); repeatable\n"
    "      --round                 sizes as whole MB (rounded up) in album lines\n"
    "      --info                  append the empty line and the info line\n"
    "      --header                start the list with the header line\n"
    "      --defaults              ignore the settings file: the window's first-start defaults\n"
    "      --settings FILE         read template, widths, options and search path from this ploq.ini\n"
    "      -o, --output FILE       write the list as the window's save does (ANSI bytes, CR LF)\n"
    "      --format FORMAT         text (default: the album lines), or one record per album in\n"
    "                              UTF-8: tsv, csv (RFC 4180) or json (JSON Lines); -o writes the\n"
    "                              same bytes\n"
    "      --progress              status texts on standard error while walking\n"
    "      --unicode, --no-unicode the unicode list (UTF-8 texts, widths in display columns)\n"
    "                              or the classic 8-bit list (default: the settings' choice)\n"
    "      --all-tags, --no-all-tags\n"
    "                              names from ID3v2.2/2.3/2.4, APEv2, then ID3v1 (default: settings)\n"
    "      --exact-duration, --no-exact-duration\n"
    "                              durations of the audio itself, tags excluded (default: settings)\n"
    "      -j, --jobs N            read at most N files at once (1 to 256; 1: one after the other);\n"
    "                              default 'auto': a few on a warm cache, up to 16 from a disk\n"
    "                              or a share. The list is the same whatever N\n"
    "                              Ctrl+C (SIGINT) or SIGTERM stops the walk: nothing is written\n"
    "                              (an -o file is left as it was), exit status 130\n"
    "  inspect [--json] [--all-tags] [--exact-duration] FILE...\n"
    "                              the audio facts of each file (with the extended readers' too)\n"
    "  preview [-t T] [-w F=N]... [--header] [--unicode | --no-unicode]\n"
    "                              the sample line (or the header line) of the window's preview\n"
    "\n"
    "  -h, --help                  this text\n"
    "  --version                   the program's version\n"
    "\n"
    "exit status:\n"
    "  0    done; for list: the list is complete\n"
    "  1    an error ended the command, or standard output or error could not be written;\n"
    "       for list also: no location of the search path exists as a folder (nothing is written)\n"
    "  2    a bad argument\n"
    "  3    list: the list was made, but some folders or files could not be read (each is\n"
    "       named on standard error; they count in the list with empty facts)\n"
    "  130  list: stopped by Ctrl+C or SIGTERM (nothing is written)\n";

}  // namespace

// Runs the command and returns its status, before the standard streams are checked.
static int Run(int argc, char** argv) {
    using namespace ploq::cli;
    if (argc < 2) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "ploqmaker-cli " << PLOQ_VERSION << "\n";
        return kExitOk;
    }
    Args args(argv + 2, argv + argc);
    try {
        if (command == "list") return runList(args);
        if (command == "inspect") return runInspect(args);
        if (command == "preview") return runPreview(args);
        throw UsageError("unknown command '" + command + "'");
    } catch (const UsageError& e) {
        std::cerr << "ploqmaker-cli: " << e.what() << " (see ploqmaker-cli --help)\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << "ploqmaker-cli: out of memory\n";
        return kExitError;
    } catch (const std::exception& e) {
        std::cerr << "ploqmaker-cli: " << e.what() << "\n";
        return kExitError;
    }
}

// Everything written to standard output must have arrived: a full disk or a closed pipe makes
// the command fail with its reason on standard error. When standard error itself fails there is
// nobody to tell, and the status says it alone. A status that already tells of a failure (a bad
// argument, a stop) is kept.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    using namespace ploq::cli;
    int status = Run(argc, argv);
    const bool done = status == kExitOk || status == kExitPartial;
    if (!flushStandardOutput() && !outputFailureReported) {
        const std::string reason =
            outputError != 0 ? ": " + std::string(std::strerror(outputError)) : std::string();
        std::fputs(("ploqmaker-cli: cannot write to standard output" + reason + "\n").c_str(), stderr);
        if (done) status = kExitError;
    }
    std::cerr.flush();
    if (std::fflush(stderr) != 0 || std::ferror(stderr) || !std::cerr) {
        if (done) status = kExitError;
    }
    return status;
}
