#pragma once
// Where the settings file "ploq.ini" lives. Beside the program when that folder already holds
// one or may be written (a portable install); otherwise in the user's configuration folder,
// $XDG_CONFIG_HOME/ploqmaker/ploq.ini (by default ~/.config/ploqmaker/ploq.ini).
//
// The environment variable PLOQ_SETTINGS, when set and not empty, names the file to use
// instead: a second settings set, or tests that must not touch the real places.

#include <string>
#include <string_view>

namespace ploq {

inline constexpr std::string_view kSettingsFileName = "ploq.ini";
inline constexpr const char* kSettingsEnvVar = "PLOQ_SETTINGS";

// The place rule on given facts. xdgConfigHome counts only when it is an absolute path.
std::string ChooseSettingsPath(std::string_view programDir, bool programDirHoldsIni, bool programDirWritable,
                               std::string_view xdgConfigHome, std::string_view home);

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
