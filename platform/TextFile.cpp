#include "platform/TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SafeWrite.h"

namespace ploq {

namespace {

std::string Shown(const std::string& path, std::string_view shownName) {
    return shownName.empty() ? FileNameToText(path) : std::string(shownName);
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::string_view shownName) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw PlatformError("Cannot open file " + Shown(path, shownName));
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw PlatformError("Cannot open file " + Shown(path, shownName));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, std::string_view shownName) {
    WriteFailure failure;
    if (!ReplaceFileContent(path, bytes, &failure))
        throw PlatformError(WriteFailureMessage(failure, "Cannot create file " + Shown(path, shownName)));
}

// Lines split at CR LF, lone CR and lone LF; an empty piece after a final break is no line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace ploq
