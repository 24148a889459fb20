#pragma once
// Where the settings file "ploq.ini" lives. An installed program (under /usr or /opt, or in a
// folder the user does not own) keeps it in the user's configuration folder,
// $XDG_CONFIG_HOME/ploqmaker/ploq.ini (by default ~/.config/ploqmaker/ploq.ini), also when root
// runs it: a root start must not leave settings and history in /usr/bin for every user. Only a
// portable copy keeps it beside the program: a folder the user owns, or one that already holds
// a ploq.ini (outside /usr and /opt).
//
// The environment variable PLOQ_SETTINGS, when set and not empty, names the file to use
// instead: a second settings set, or tests that must not touch the real places.

#include <string>
#include <string_view>

namespace ploq {

inline constexpr std::string_view kSettingsFileName = "ploq.ini";
inline constexpr const char* kSettingsEnvVar = "PLOQ_SETTINGS";

// The place rule on given facts: programDirOwned tells whether the user who runs the program
// owns its folder. xdgConfigHome counts only when it is an absolute path.
std::string ChooseSettingsPath(std::string_view programDir, bool programDirHoldsIni, bool programDirOwned,
                               std::string_view xdgConfigHome, std::string_view home);

// Whether a program in this folder is installed by the system: the folder is /usr or /opt or
// lies under one of them.
bool InSystemPrefix(std::string_view programDir);

// The settings file of this process (file-system bytes): PLOQ_SETTINGS, else the rule on the
// folder of /proc/self/exe, XDG_CONFIG_HOME and the home folder.
std::string SettingsFilePath();

// A file beside the settings file: the folder history and the presets live there, never in
// the current folder, which may be anybody's.
std::string BesideSettings(std::string_view name);

// Creates the missing folders above the file, so that the first write into the configuration
// folder can succeed. Failures are left to the write that follows to report.
void CreateParentFolders(const std::string& filePath);

// The folder of the running program; empty when it cannot be found.
std::string ProgramFolder();
// The user's home folder: $HOME, else the password database, else "/".
std::string HomeFolder();

}  // namespace ploq
