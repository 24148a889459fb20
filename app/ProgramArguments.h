#pragma once
// The window program's own command line: help, version, the end of options and the folders to
// list at start. Qt's options (-style, -platform, ...) are taken by the application object
// before these are read.

#include <string>
#include <string_view>
#include <vector>

namespace ploq {

struct ProgramArguments {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::vector<std::string> folders;  // in the order given, as given
    std::string error;                 // Error: what is wrong, naming the argument
};

// Reads the arguments after the program's name. "--" ends the options: everything after it is
// a folder. With skipUnknown, options that are not ours are passed over (the first look, before
// Qt has taken its own).
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args, bool skipUnknown = false);

std::string ProgramUsage(std::string_view program);
std::string ProgramVersionText(std::string_view version);

// The folders as one search path: every folder is searched, as if typed with ";" between them.
std::string JoinedSearchPath(const std::vector<std::string>& folders);

}  // namespace ploq
