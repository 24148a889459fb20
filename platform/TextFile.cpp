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
    const auto cannotOpen = [&](int error) {
        return PlatformError("Cannot open file " + Shown(path, shownName), error);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw cannotOpen(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw cannotOpen(error);
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder or a FIFO opens, but it is no file to read: no system call failed.
        ::close(fd);
        throw cannotOpen(0);
    }
    const auto tooLarge = [&] {
        return FileTooLargeError(
            "Cannot open file " + Shown(path, shownName) + ": the file is larger than 16 MiB", 0);
    };
    // The size first, so a huge file costs nothing; the count of bytes read too, for files
    // that grow while read or that tell no size.
    if (st.st_size > static_cast<off_t>(kMaxTextFileBytes)) {
        ::close(fd);
        throw tooLarge();
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw cannotOpen(error);
        }
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxTextFileBytes) {
            ::close(fd);
            throw tooLarge();
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, std::string_view shownName) {
    WriteFailure failure;
    if (!ReplaceFileContent(path, bytes, &failure))
        throw WriteFailureError(failure, "Cannot create file " + Shown(path, shownName));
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
