/*
 * Reads the command line into folders or an action, and builds the texts and the search path that
 * go with it. Parsing works from left to right and stops at the first help, version or refused
 * option; only a run to the end returns the folders. JoinedSearchPath can then make one path of
 * them.
 */
#include "app/ProgramArguments.h"

namespace ploq {

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args, bool skipUnknown) {
    ProgramArguments parsed;
    bool options = true;
    for (const std::string& arg : args) {
        // After "--" everything is a folder: "a", "--", "-b" gives the folders "a" and "-b", and a
        // second "--" would be one too. The size test comes before arg[0], so an empty argument is
        // also taken as a folder.
        if (!options || arg.size() < 2 || arg[0] != '-') {
            // "-" alone is a name, as everywhere else.
            parsed.folders.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so folders read before it are dropped and options after it are not
            // looked at.
            return {ProgramArguments::Action::Help, {}, {}};
        } else if (arg == "--version") {
            return {ProgramArguments::Action::Version, {}, {}};
        } else if (!skipUnknown) {
            return {ProgramArguments::Action::Error, {}, "unknown option " + arg};
        }
    }
    return parsed;
}

std::string ProgramUsage(std::string_view program) {
    const std::string name(program);
    return "Usage: " + name +
           " [OPTION]... [FOLDER]...\n"
           "Makes a plain-text catalogue of the MP3 albums in a folder tree.\n"
           "\n"
           "A first start reads the collection the modern way: every character kept (UTF-8), every\n"
           "ID3v2 version and APEv2 read, exact durations, and with \"all audio formats\" FLAC, Ogg\n"
           "Vorbis, Opus, M4A, WMA, WavPack and the other formats TagLib reads besides MP3.\n"
           "\"classic list (8-bit, ID3v2.3, estimated)\" in the options frame, or a settings file\n"
           "from before, reads it as the program always did.\n"
           "\n"
           "With folders, the list of all of them is made at start: they become the search path,\n"
           "as if typed with \";\" between them.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             end of options: every argument after it is a folder\n"
           "\n"
           "Qt's own options are taken as well, for example -style NAME or -platform NAME.\n"
           "Keyboard: F5 or Ctrl+Return makes the list, Ctrl+O loads a list, Ctrl+S saves it,\n"
           "Ctrl+Q quits; Alt with an underlined letter reaches a control.\n";
}

std::string ProgramVersionText(std::string_view version) {
    return "ploqmaker " + std::string(version) + "\n";
}

std::string JoinedSearchPath(const std::vector<std::string>& folders) {
    std::string path;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The separator goes before every folder but the first: "/a" and "/b" give "/a;/b", and no
        // folders give an empty string.
        if (i > 0) path += ';';
        path += folders[i];
    }
    return path;
}

}  // namespace ploq
