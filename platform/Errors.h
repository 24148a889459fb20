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
};

// The system's text for an error number (strerror), as ANSI text.
std::string SystemReason(int error);

// The search path holds a wildcard.
class FindFileError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

}  // namespace ploq
