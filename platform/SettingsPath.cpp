/*
 * Works out one path from the environment, the program's own folder and the home folder, and can
 * create the folders above it. SettingsFilePath gathers the facts from the system and passes them
 * to ChooseSettingsPath, which touches no file and decides from its arguments alone. Nothing is
 * cached: BesideSettings repeats the whole search at each call, so both follow the environment as
 * it is then.
 */
#include "platform/SettingsPath.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ploq {

namespace {

// An empty folder counts as the root: Join("", "x") and Join("/", "x") both give "/x".
std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path.append(name);
}

// Unset and empty look the same to callers. The view points into the environment, so copy it
// before anything changes that variable.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

bool InSystemPrefix(std::string_view programDir) {
    for (const std::string_view prefix : {"/usr", "/opt"}) {
        if (programDir.substr(0, prefix.size()) != prefix) continue;
        // The prefix must end at a whole folder name: "/usr/bin" matches, "/usrlocal" does not.
        if (programDir.size() == prefix.size() || programDir[prefix.size()] == '/') return true;
    }
    return false;
}

std::string ChooseSettingsPath(std::string_view programDir, bool programDirHoldsIni, bool programDirOwned,
                               std::string_view xdgConfigHome, std::string_view home) {
    const bool portable =
        !programDir.empty() && !InSystemPrefix(programDir) && (programDirHoldsIni || programDirOwned);
    if (portable) return Join(programDir, kSettingsFileName);
    const std::string config = !xdgConfigHome.empty() && xdgConfigHome.front() == '/'
                                   ? std::string(xdgConfigHome)
                                   : Join(home, ".config");
    return Join(Join(config, "ploqmaker"), kSettingsFileName);
}

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink cuts a long path without an error and adds no zero byte. A completely filled
        // buffer may therefore hold a cut path, and the call is repeated with twice the room.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string exe(buffer.data(), static_cast<std::size_t>(n));
            const auto slash = exe.rfind('/');
            if (slash == std::string::npos) return {};
            // For a program directly in "/", substr would give an empty string, which callers take
            // as "not found".
            return slash == 0 ? "/" : exe.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string HomeFolder() {
    if (const auto home = Env("HOME"); !home.empty()) return std::string(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string SettingsFilePath() {
    if (const auto chosen = Env(kSettingsEnvVar); !chosen.empty()) return std::string(chosen);
    const std::string programDir = ProgramFolder();
    struct stat st {};
    const bool holdsIni =
        !programDir.empty() && ::stat(Join(programDir, kSettingsFileName).c_str(), &st) == 0;
    // Owned, not writable: root may write anywhere, and a folder that merely lets the user
    // write (a shared one) is nobody's portable copy.
    const bool owned =
        !programDir.empty() && ::stat(programDir.c_str(), &st) == 0 && st.st_uid == ::geteuid();
    return ChooseSettingsPath(programDir, holdsIni, owned, Env("XDG_CONFIG_HOME"), HomeFolder());
}

std::string BesideSettings(std::string_view name) {
    const std::string settings = SettingsFilePath();
    const auto slash = settings.rfind('/');
    if (slash == std::string::npos) return std::string(name);
    return Join(settings.substr(0, slash + 1), name);
}

void CreateParentFolders(const std::string& filePath) {
    const auto slash = filePath.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    // Each folder from the top down; existing ones are fine, the rest is the write's to report.
    for (std::size_t at = filePath.find('/', 1); at != std::string::npos && at <= slash;
         at = filePath.find('/', at + 1))
        if (::mkdir(filePath.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return;
}

}  // namespace ploq
