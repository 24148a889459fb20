#pragma once
// Errors raised by platform operations. A command that meets one stops where it happened;
// the window shows what() in its error display, the command line on standard error.
// Messages are ANSI text.

#include <stdexcept>
#include <string>

namespace ploq {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // message: the described message, what() says exactly that; systemError: the error number
    // of the system call that failed, 0 when none did (a file that is no regular file).
    PlatformError(const std::string& message, int systemError)
        : std::runtime_error(message), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_ = 0;
};

// The system's text for an error number (strerror), as ANSI text.
std::string SystemReason(int error);

// An error's message for the user: what() and, when a system call failed, ": " and the
// system's reason ("Cannot open file x: Permission denied"). A file or folder that is not
// there (ENOENT, ENOTDIR) keeps the described message alone: it names the file already.
std::string MessageWithReason(const std::exception& error);

// The search path holds a wildcard.
class FindFileError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

}  // namespace ploq
