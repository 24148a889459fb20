// The help texts: the whole program's (--help) and each command's (COMMAND --help), made of the
// same pieces so that they never say different things.

#include <string>

#include "cli/Commands.h"

namespace ploq::cli {

namespace {

// What a new user reads first: which reading is which.
constexpr const char* kReadings =
    "The classic reading (--classic, --defaults, or a settings file without the option keys) is\n"
    "the program as it always was: 8-bit code-page text, ID3v2.3 and ID3v1 tags only, durations\n"
    "estimated from the file size. The modern reading (--modern; the window's first start) keeps\n"
    "every character (UTF-8), reads every ID3v2 version and APEv2, and measures exact durations.\n"
    "With all audio formats (--all-formats) it also lists FLAC, Ogg Vorbis, Opus, M4A, WMA,\n"
    "WavPack, APE, Musepack, TTA, AIFF and WAV files (read through TagLib).\n";

// The adjacent literals join into one text at compile time, and a "\n" alone ends an output line:
// the piece ending in "would " and the "take\n" after it print as one line. printCommandUsage
// streams the text and never passes it as a format, so the %T in it needs no doubling. The field
// names and the limit 65536 are typed by hand here and again in parseWidthOption's message and
// kMostWidth, so a new field or another limit has to be changed in each place: 65536 is accepted,
// 65537 is a usage error.
constexpr const char* kList =
    "  list [OPTIONS] [LOCATION]   the catalogue of the MP3 albums under LOCATION\n"
    "                              (folders separated by \";\"; default: the settings' search path)\n"
    "      -t, --template T        line template (default: the settings' template)\n"
    "      -w, --width F=N         width of field F (artist album year genre comment duration\n"
    "                              bitrate filelength chanelmode samplerate encoder drive format),\n"
    "                              N from 0 (uncut) to 65536; repeatable\n"
    "      --round                 sizes as whole MB (rounded up) in album lines\n"
    "      --info                  append the empty line and the info line\n"
    "      --header                start the list with the header line\n"
    "      --defaults              ignore the settings file: the window's first-start defaults of\n"
    "                              the classic program\n"
    "      --settings FILE         read template, widths, options and search path from this ploq.ini\n"
    "      -o, --output FILE       write the list as the window's save does (ANSI bytes, CR LF)\n"
    "      --format FORMAT         text (default: the album lines), or one record per album in\n"
    "                              UTF-8: tsv, csv (RFC 4180) or json (JSON Lines), or html (the\n"
    "                              catalogue page: one file, sortable, filterable, with charts);\n"
    "                              -o writes the same bytes. CSV and TSV cells that a spreadsheet would "
    "take\n"
    "                              for a formula (=, +, -, @, tab, CR first) get a leading '\n"
    "      --csv-raw               CSV and TSV cells exactly as read (no leading ')\n"
    "      --progress              status texts on standard error while walking (into a file or\n"
    "                              a pipe: at most one line a second, at a new folder)\n"
    "      --classic, --modern     every option below off (the classic reading) or on (the modern\n"
    "                              reading), whatever the settings say; each option below, given\n"
    "                              too, changes its own\n"
    "      --unicode, --no-unicode the unicode list (UTF-8 texts, widths in display columns)\n"
    "                              or the classic 8-bit list (default: the settings' choice)\n"
    "      --all-tags, --no-all-tags\n"
    "                              names from ID3v2.2/2.3/2.4, APEv2, then ID3v1 (default: settings)\n"
    "      --exact-duration, --no-exact-duration\n"
    "                              durations of the audio itself, tags excluded (default: settings)\n"
    "      --all-formats, --no-all-formats\n"
    "                              every audio format TagLib reads (FLAC, Ogg, Opus, M4A, WMA,\n"
    "                              WavPack, APE, Musepack, TTA, AIFF, WAV), not only MP3; %T in\n"
    "                              the template names each album's formats (default: settings)\n"
    "      -j, --jobs N            read at most N files at once (1 to 256; 1: one after the other);\n"
    "                              default 'auto': a few on a warm cache, up to 16 from a disk\n"
    "                              or a share. The list is the same whatever N\n"
    "      --no-cache              neither read nor write the facts cache (what each file gave,\n"
    "                              kept in $XDG_CACHE_HOME/ploqmaker/facts.sqlite or $PLOQ_CACHE;\n"
    "                              unchanged files are not read again; the list is the same)\n"
    "      --refresh               read every file and renew its entry in the facts cache\n"
    "                              Ctrl+C (SIGINT) or SIGTERM stops the walk: nothing is written\n"
    "                              (an -o file is left as it was), exit status 130\n";

// The options named here are the ones runInspect's argument loop compares against, so an option
// added there needs its words here too. "All of them" includes --all-formats: runInspect applies
// --modern or --classic after the loop, so either one overrides the single options wherever they
// stand on the command line. "--json --all-tags --classic" therefore still reads no extended tags.
constexpr const char* kInspect =
    "  inspect [--json] [--all-tags] [--exact-duration] [--all-formats] [--classic | --modern]\n"
    "          FILE...             the audio facts of each file (with the extended readers' too;\n"
    "                              --modern: all of them, --classic: none); --all-formats: a file\n"
    "                              of another format gives its tags, length and Format\n";

// Like the other command blocks it starts at the two-space indent and ends with exactly one line
// break. ProgramUsage can thus put the blocks directly one after another, and CommandUsage gets an
// empty line by adding a single "\n".
constexpr const char* kPreview =
    "  preview [-t T] [-w F=N]... [--header] [--unicode | --no-unicode] [--classic | --modern]\n"
    "                              the sample line (or the header line) of the window's preview\n";

// The numbers repeat kExitOk, kExitError, kExitUsage, kExitPartial and kExitStopped from
// Commands.h as plain text, and nothing ties the two together: a changed constant would compile
// and leave the help wrong. One table serves the whole program, so lines that hold for a single
// command name it.
constexpr const char* kExitStatus =
    "exit status:\n"
    "  0    done; for list: the list is complete\n"
    "  1    an error ended the command, or standard output or error could not be written;\n"
    "       for list also: no location of the search path exists as a folder (nothing is written);\n"
    "       for inspect also: a file could not be read (it is named on standard error, the\n"
    "       others are inspected)\n"
    "  2    a bad argument\n"
    "  3    list: the list was made, but some folders or files could not be read (each is\n"
    "       named on standard error; they count in the list with empty facts)\n"
    "  130  list: stopped by Ctrl+C or SIGTERM (nothing is written)\n";

}  // namespace

// Puts the pieces together in reading order: usage line, the two readings, the commands, the
// general options, the exit status. The first piece has to be made a std::string, because two
// plain character pointers cannot be added with +. Each block ends in a line break, so every
// further "\n" shows as an empty line.
std::string ProgramUsage() {
    return std::string("usage: ploqmaker-cli COMMAND [OPTIONS]\n\n") + kReadings + "\n" + kList + kInspect +
           kPreview +
           "\n"
           "  -h, --help                  this text (COMMAND --help: that command's alone)\n"
           "  --version                   the program's version\n"
           "\n" +
           kExitStatus;
}

// Picks the blocks for one command. Names are compared exactly, and one that is neither "list" nor
// "inspect" gets preview's help instead of an error, so a new command needs its own branch here
// before it calls printCommandUsage.
std::string CommandUsage(std::string_view command) {
    // Of the three single-command helps this one alone carries kReadings; a reader of the other
    // two finds that explanation in the program's --help.
    if (command == "list")
        return std::string("usage: ploqmaker-cli list [OPTIONS] [LOCATION]\n\n") + kReadings + "\n" + kList +
               "\n" + kExitStatus;
    if (command == "inspect")
        return std::string("usage: ploqmaker-cli inspect [OPTIONS] FILE...\n\n") + kInspect + "\n" +
               kExitStatus;
    // The fallback as well as preview's own text: there is no test of the name on this path.
    return std::string("usage: ploqmaker-cli preview [OPTIONS]\n\n") + kPreview + "\n" + kExitStatus;
}

}  // namespace ploq::cli
