// ploqmaker-cli list: the make-list command of the window, run on a folder tree from the
// terminal, with "clear list before process" ticked.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

#include "cli/Commands.h"
#include "listing/AlbumLister.h"
#include "listing/FactsCache.h"
#include "listing/Records.h"
#include "listing/ReadAhead.h"
#include "listing/Sample.h"
#include "listing/Settings.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/FileSearch.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "platform/SettingsPath.h"
#include "platform/TextFile.h"

namespace ploq::cli {
namespace {

// What "list" writes: the album lines, the albums' records in one of three formats, or the
// catalogue page.
enum class ListFormat { text, tsv, csv, json, html };

ListFormat ParseFormat(const std::string& text) {
    if (text == "text") return ListFormat::text;
    if (text == "tsv") return ListFormat::tsv;
    if (text == "csv") return ListFormat::csv;
    if (text == "json") return ListFormat::json;
    if (text == "html") return ListFormat::html;
    throw UsageError("option '--format' takes one of text, tsv, csv, json, html, not '" + text + "'");
}

// The records as the format writes them (UTF-8); raw: CSV and TSV cells without the formula guard.
// allFormats: with the other formats' fields. The page names the search path's folders and the
// time of the run.
std::string FormatRecords(ListFormat format, const std::vector<Album>& records, bool raw, bool allFormats,
                          const std::string& searchPath) {
    switch (format) {
        case ListFormat::html:
            return RecordsHtml(records,
                               PageSource{RunDateText(), SplitLocation(searchPath, CurrentFolder())});
        case ListFormat::tsv:
            return RecordsTsv(records, raw, allFormats);
        case ListFormat::csv:
            return RecordsCsv(records, raw, allFormats);
        default:
            return RecordsJsonLines(records, allFormats);
    }
}

// UTF-8 records for a terminal: control characters that came from files (a folder name may hold
// any byte but "/") become "?", the line breaks of the format stay.
std::string RecordsToScreen(std::string_view utf8) {
    return screenSafeUtf8(utf8, true);
}

// Everything "list" was asked to do, parsed in one place.
struct ListRequest {
    std::optional<std::string> location;
    std::optional<std::string> lineTemplate;  // as typed (the terminal's character set)
    std::vector<std::string> widthOptions;    // "F=N", in the order given
    bool round = false;
    bool info = false;
    bool header = false;
    bool defaults = false;
    std::optional<std::string> settingsFile;
    std::optional<std::string> outputFile;
    bool progress = false;
    bool help = false;
    std::optional<bool> modern;         // --modern / --classic: every option of the reading at once
    std::optional<bool> unicode;        // --unicode / --no-unicode; the settings decide without either
    std::optional<bool> allTags;        // --all-tags / --no-all-tags
    std::optional<bool> exactDuration;  // --exact-duration / --no-exact-duration
    std::optional<bool> allFormats;     // --all-formats / --no-all-formats
    unsigned jobs = 0;                  // --jobs N: files read at once; 0 automatic
    bool noCache = false;               // --no-cache: the facts cache is neither read nor written
    bool refresh = false;               // --refresh: every file read, its cache entry written anew
    ListFormat format = ListFormat::text;
    bool csvRaw = false;  // --csv-raw: CSV and TSV cells exactly as read
};

// "--jobs N": 1 to kMostJobs files read at once, or "auto".
unsigned ParseJobs(const std::string& text) {
    if (text == "auto") return 0;
    unsigned jobs = 0;
    bool digits = !text.empty() && text.size() <= 3;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) jobs = jobs * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits || jobs < 1 || jobs > kMostJobs)
        throw UsageError("option '--jobs' takes a number of files to read at once, 1 to " +
                         std::to_string(kMostJobs) + ", or 'auto'");
    return jobs;
}

ListRequest ParseListArgs(const Args& args) {
    ListRequest request;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (request.location)
                throw UsageError("unexpected argument '" + arg + "': only one LOCATION is taken");
            request.location = arg;
            continue;
        }
        // "--name=value" is the same as "--name value".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        const auto value = [&]() -> std::string { return inlineValue ? *inlineValue : optionValue(args, i); };
        const auto flag = [&](bool& target) {
            if (inlineValue) throw UsageError("option '" + name + "' takes no value");
            target = true;
        };
        if (name == "--") {
            optionsEnded = true;
        } else if (name == "-h" || name == "--help") {
            flag(request.help);
        } else if (name == "--classic" || name == "--modern") {
            bool given = false;
            flag(given);
            if (request.modern && *request.modern != (name == "--modern"))
                throw UsageError("options '--classic' and '--modern' exclude each other");
            request.modern = name == "--modern";
        } else if (name == "-t" || name == "--template") {
            request.lineTemplate = value();
        } else if (name == "-w" || name == "--width") {
            std::string width = value();
            WidthTexts check;
            parseWidthOption(width, check);  // a bad field name is a usage error now
            request.widthOptions.push_back(std::move(width));
        } else if (name == "--round") {
            flag(request.round);
        } else if (name == "--info") {
            flag(request.info);
        } else if (name == "--header") {
            flag(request.header);
        } else if (name == "--defaults") {
            flag(request.defaults);
        } else if (name == "--settings") {
            request.settingsFile = value();
        } else if (name == "-o" || name == "--output") {
            request.outputFile = value();
            if (request.outputFile->empty()) throw UsageError("option '" + name + "' needs a file name");
        } else if (name == "--progress") {
            flag(request.progress);
        } else if (name == "--unicode" || name == "--no-unicode") {
            bool given = false;
            flag(given);  // takes no value
            request.unicode = name == "--unicode";
        } else if (name == "--all-tags" || name == "--no-all-tags") {
            bool given = false;
            flag(given);
            request.allTags = name == "--all-tags";
        } else if (name == "--exact-duration" || name == "--no-exact-duration") {
            bool given = false;
            flag(given);
            request.exactDuration = name == "--exact-duration";
        } else if (name == "--all-formats" || name == "--no-all-formats") {
            bool given = false;
            flag(given);
            request.allFormats = name == "--all-formats";
        } else if (name == "--format") {
            request.format = ParseFormat(value());
        } else if (name == "--csv-raw") {
            flag(request.csvRaw);
        } else if (name == "--no-cache") {
            flag(request.noCache);
        } else if (name == "--refresh") {
            flag(request.refresh);
        } else if (name == "-j" || name == "--jobs") {
            request.jobs = ParseJobs(value());
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    if (request.help) return request;
    if (request.defaults && request.settingsFile)
        throw UsageError("options '--defaults' and '--settings' exclude each other");
    if (request.noCache && request.refresh)
        throw UsageError("options '--no-cache' and '--refresh' exclude each other");
    return request;
}

// The settings the run starts from, as the window would start: the settings file it reads
// (or the one named with --settings), or with --defaults the described first-start values (the
// classic reading). --classic and --modern then set the whole reading.
Settings StartSettings(const ListRequest& request) {
    Settings settings;
    if (request.settingsFile) {
        // A file named on the command line must be there: a typo is no reason for defaults.
        settings = LoadSettings(IniValues(ReadWholeFile(*request.settingsFile)), Settings{});
    } else if (!request.defaults) {
        settings = LoadSettings(IniFile(SettingsFilePath()), Settings{});
    }
    if (request.modern) SetReading(settings, *request.modern);
    return settings;
}

// One line for standard error: line breaks inside a message become ": ".
std::string OneLine(std::string_view message) {
    std::string line;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' || message[i] == '\n') {
            while (i + 1 < message.size() && (message[i + 1] == '\r' || message[i + 1] == '\n')) ++i;
            line += ": ";
        } else {
            line += message[i];
        }
    }
    return line;
}

// Status texts on standard error: on a terminal one line rewritten in place; into a file or a
// pipe one line each, where a log wants no line per file: the first entry's, then one for an
// entry of a folder not yet shown, at most once a second. The closing texts ("listing
// finished", the row count, "stopped after N files"), warnings and unreadable entries always
// come, at once and in the order they happen, so both end with the same final line.
class StatusPrinter : public ListerSink {
public:
    StatusPrinter(bool enabled, bool terminal) : enabled_(enabled), terminal_(terminal) {}
    ~StatusPrinter() override { finish(); }
    StatusPrinter(const StatusPrinter&) = delete;
    StatusPrinter& operator=(const StatusPrinter&) = delete;

    void status(const std::string& text) override {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        const bool entry = text.rfind("processing #", 0) == 0;
        if (entry && !entryDue(now)) return;
        if (!terminal_) {
            last_ = now;
            shown_ = true;
            // The entry shown is of the folder last begun (the count of the entry before) or of
            // the next one: the next line waits for a folder after both, so that no two lines
            // name entries of one folder.
            foldersAtLastLine_ = foldersMet_;
            std::fputs((toStream(text, stderr) + "\n").c_str(), stderr);
            return;
        }
        last_ = now;
        shown_ = true;
        std::fputs(("\r" + toScreen(text) + "\x1b[K").c_str(), stderr);
        std::fflush(stderr);
    }

    // Most entries' texts are not shown: they are not made.
    void processing(std::int64_t number, const std::string& name) override {
        if (enabled_ && entryDue(std::chrono::steady_clock::now())) ListerSink::processing(number, name);
    }

    void progress(std::int64_t, std::int64_t folders, const std::string&) override { foldersMet_ = folders; }

    // Said whether or not status texts are shown: the list on standard output is not what
    // the user asked for in full.
    void warning(const std::string& text) override {
        finish();
        std::fputs(("ploqmaker-cli: " + toStream(text, stderr) + "\n").c_str(), stderr);
    }

    // Each location, folder and file the walk could not read, with the system's reason; said
    // whether or not status texts are shown.
    void unreadable(const Unreadable& entry) override {
        finish();
        const std::string text = "cannot read \"" + FileNameToText(entry.path) + "\": " + entry.reason;
        std::fputs(("ploqmaker-cli: " + toStream(OneLine(text), stderr) + "\n").c_str(), stderr);
        if (entry.kind == Unreadable::Kind::location) ++missingLocations_;
        ++unreadable_;
    }

    void totals(const RunTotals& totals) override { totals_ = totals; }

    // A last line of its own after the status texts, when they are shown.
    void closingLine(const std::string& text) {
        if (!enabled_) return;
        finish();
        std::fputs((toStream(text, stderr) + "\n").c_str(), stderr);
    }

    // Whether an entry's text is shown now: a terminal shows at most ten entries a second, a
    // log one of a folder after the last shown, at most once a second; the closing texts always.
    bool entryDue(std::chrono::steady_clock::time_point now) const {
        if (!shown_) return true;
        if (terminal_) return now - last_ >= std::chrono::milliseconds(100);
        return foldersMet_ >= foldersAtLastLine_ + 2 && now - last_ >= std::chrono::seconds(1);
    }

    void finish() {
        if (terminal_ && shown_) std::fputs("\n", stderr);
        if (terminal_) shown_ = false;
    }

    // Locations that do not exist or are no folder, and all entries told, so far.
    std::size_t missingLocations() const { return missingLocations_; }
    std::size_t unreadableCount() const { return unreadable_; }
    const RunTotals& runTotals() const { return totals_; }

private:
    std::size_t missingLocations_ = 0;
    std::size_t unreadable_ = 0;
    RunTotals totals_;
    bool enabled_;
    bool terminal_;
    bool shown_ = false;
    std::int64_t foldersMet_ = 0;         // album folders the walk has entered
    std::int64_t foldersAtLastLine_ = 0;  // ... when the last line went into the file or pipe
    std::chrono::steady_clock::time_point last_{};
};

// Set by SIGINT and SIGTERM while the walk runs; the lister reads it between entries.
std::atomic<bool> stopRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores to it");

void RequestStop(int) {
    stopRequest.store(true, std::memory_order_relaxed);
}

// Ctrl+C and SIGTERM stop the command instead of ending the process, from before the walk to the
// end of the final write, so that a stop at any point leaves no partial list and no temporary file.
// The handlers stay until the process ends: a stop that comes once the list is written finds
// nothing left to stop, and the command's own status stands.
void CatchStopSignals() {
    stopRequest.store(false);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    // A second signal ends the process as usual, should a read hold the walk; system calls that a
    // first one interrupts go on (a write to a pipe is not cut by it).
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The message and status of a stopped command: nothing was written.
int Stopped() {
    std::fputs("ploqmaker-cli: stopped; nothing was written\n", stderr);
    return kExitStopped;
}

// The list's bytes into FILE as the window's save writes them; a stop request before they are
// in place leaves the old file and no temporary file (false).
bool WriteOutput(const std::string& path, std::string_view bytes) {
    WriteFailure failure;
    if (ReplaceFileContent(path, bytes, &failure, &stopRequest)) return true;
    if (failure.stage == WriteFailure::Stage::Stopped) return false;
    throw WriteFailureError(failure, "Cannot create file " + FileNameToText(path));
}

}  // namespace

int runList(const Args& args) {
    const ListRequest request = ParseListArgs(args);
    if (request.help) return printCommandUsage("list");
    CatchStopSignals();
    try {
        const Settings settings = StartSettings(request);
        // The text mode first: the stored template and the typed one are read in it.
        SetUnicodeText(request.unicode.value_or(settings.unicode));
        ListerOptions options = ListerOptionsFrom(settings);
        if (request.location) options.searchPath = *request.location;
        if (request.lineTemplate) options.lineTemplate = fromTerminal(*request.lineTemplate);
        for (const auto& width : request.widthOptions) parseWidthOption(width, options.widths);
        options.replacementHint = "use --unicode to keep them";
        options.skippedTagsHint = "use --all-tags";
        options.tagInDurationHint = "use --exact-duration";
        options.addInfoLine = options.addInfoLine || request.info;
        options.roundSize = options.roundSize || request.round;
        options.modernTags = request.allTags.value_or(options.modernTags);
        options.exactDuration = request.exactDuration.value_or(options.exactDuration);
        options.allFormats = request.allFormats.value_or(options.allFormats);
        options.jobs = request.jobs;
        if (request.noCache) options.factsCache.clear();
        // Whatever the settings say: renewing the cache is asked for by name.
        if (request.refresh) options.factsCache = FactsCachePath();
        options.refreshCache = request.refresh;

        // The window's way to a list with a header: clear it, add the header line, then run
        // without clearing, so that the run's sort places the header among the album lines.
        ListText list;
        options.clearList = !request.header;
        bool headerCut = false;
        if (request.header) list.appendLine(HeaderLine(options.lineTemplate, options.widths, &headerCut));

        const bool terminal = ::isatty(STDERR_FILENO) != 0;
        StatusPrinter printer(request.progress || terminal, terminal);
        if (headerCut) printer.warning(std::string(kLineCutNote));
        RunEnd end = RunEnd::completed;
        std::vector<Album> albums;
        {
            AlbumLister lister(list, printer);
            lister.keepAlbums(request.format != ListFormat::text);
            end = lister.run(options, &stopRequest);
            albums = lister.takeAlbums();
        }
        printer.finish();
        // A stopped list is not the catalogue that was asked for: nothing of it is written.
        if (end == RunEnd::stopped || stopRequest.load()) return Stopped();
        // No location of the search path is a folder: there was nothing to list, which a
        // script must not take for an empty catalogue. Nothing is written.
        const std::size_t locations = SplitLocation(options.searchPath, CurrentFolder()).size();
        if (locations > 0 && printer.missingLocations() >= locations) {
            std::fputs(
                "ploqmaker-cli: no location of the search path exists as a folder; nothing was written\n",
                stderr);
            return kExitError;
        }
        // The list is made; entries that could not be read are in it with empty facts.
        const int done = printer.unreadableCount() > 0 ? kExitPartial : kExitOk;
        // What the run found, after the last status text. An empty catalogue, once written,
        // says why, also without --progress, so that nobody takes it for a list of nothing.
        printer.closingLine(RunTotalsText(printer.runTotals()));
        const std::string empty =
            EmptyRunNote(printer.runTotals(), FileNameToText(options.searchPath), options.allFormats);
        const auto written = [&empty](int status) {
            if (!empty.empty())
                std::fputs(("ploqmaker-cli: " + toStream(empty, stderr) + "\n").c_str(), stderr);
            return status;
        };

        const bool screen = ::isatty(STDOUT_FILENO) != 0;
        std::string out;
        if (request.format != ListFormat::text) {
            // The records are UTF-8 wherever they go, the same bytes to a file and to a pipe.
            out =
                FormatRecords(request.format, albums, request.csvRaw, options.allFormats, options.searchPath);
            if (request.outputFile) return WriteOutput(*request.outputFile, out) ? written(done) : Stopped();
            if (screen) out = RecordsToScreen(out);
        } else if (request.outputFile) {
            return WriteOutput(*request.outputFile, list.text()) ? written(done) : Stopped();
        } else {
            // On a terminal each line is shown safe on its own; the line ends are the list's.
            out.reserve(list.text().size());
            for (const auto& line : list.lines()) {
                out += screen ? toScreen(line) : line;
                out += '\n';
            }
            if (!screen) out = toTerminal(out);
        }
        // The last moment a stop leaves standard output without any of the list.
        if (stopRequest.load()) return Stopped();
        errno = 0;
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
            const std::string reason = errno != 0 ? ": " + SystemReason(errno) : std::string();
            std::fputs(
                ("ploqmaker-cli: cannot write the list to standard output" + toStream(reason, stderr) + "\n")
                    .c_str(),
                stderr);
            outputFailureReported = true;
            return kExitError;
        }
        return written(done);
    } catch (const PlatformError& e) {
        // With the system's reason where the message does not give it ("No space left on device"
        // when no inode is left for the new file).
        std::fputs(("ploqmaker-cli: " + toStream(OneLine(MessageWithReason(e)), stderr) + "\n").c_str(),
                   stderr);
        return kExitError;
    }
}

}  // namespace ploq::cli
