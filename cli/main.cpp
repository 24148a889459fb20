// ploqmaker-cli: the catalogue, a file's audio facts and the preview line from a terminal.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "cli/Commands.h"

#ifndef PLOQ_VERSION
#define PLOQ_VERSION "dev"
#endif

// Runs the command and returns its status, before the standard streams are checked.
static int Run(int argc, char** argv) {
    using namespace ploq::cli;
    if (argc < 2) {
        std::cerr << ProgramUsage();
        return kExitUsage;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        writeStandardOutput(ProgramUsage());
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
    // A stopped run may have left a worker in a read that has not returned: the process ends
    // here, without tearing down the static tables such a worker could still reach.
    if (status == kExitStopped) std::_Exit(status);
    return status;
}
