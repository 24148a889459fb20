#include "listing/AlbumLister.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "listing/AlbumRecords.h"
#include "listing/FileFacts.h"
#include "listing/ReadAhead.h"
#include "listing/Template.h"
#include "platform/CodePage.h"
#include "platform/FileSearch.h"
#include "platform/Trim.h"
#include "platform/VolumeLabel.h"

namespace ploq {

// The run state of the make-list command. It outlives a run: the album's texts, LastFolder
// and DriveLabel keep their values until the next run overwrites them.
struct AlbumLister::State {
    State(ListText& theList, ListerSink& theSink) : list(theList), sink(theSink) {}

    void AddFileToAlbum(const FoundEntry& entry, const EntryAnalysis& analysis);
    void FlushAlbumLine();
    std::string InfoLine(std::int64_t elapsedSeconds) const;

    ListText& list;
    ListerSink& sink;
    const ListerOptions* options = nullptr;  // the options of the run in progress
    FileSearch foundmp3z;
    ByteFile reader;  // the walk's own reader when it reads the files itself, buffers kept

    std::int64_t FileCount = 0;
    std::int64_t FolderCount = 0;  // album folders entered in this run
    std::int64_t TotalTime = 0;    // milliseconds (whole seconds × 1000 but with exact durations)
    long double TotalSizeMB = 0;
    std::int64_t AlbumTime = 0;  // milliseconds, as TotalTime
    long double AlbumSizeMB = 0;
    std::string AlbumArtist, AlbumName, AlbumYear, AlbumGenre, AlbumComment;
    std::string AlbumBitRate, AlbumSampleRate, AlbumChannelMode, AlbumEncoder;
    std::string DriveLabel;      // ANSI
    std::string LastFolder;      // file-system bytes, compared exactly
    std::string LastFolderText;  // the same as the core's text, for the folder-name fallbacks
    bool lineCut = false;        // an album line of this run met the line bound
    // Characters of tags and folder names that the code page could not hold ("?"), counted for
    // the album lines of the run, so the user learns of them once at its end.
    std::size_t charactersReplaced = 0;
    std::size_t AlbumReplaced = 0;       // of the album's texts
    std::size_t LastFolderReplaced = 0;  // of LastFolderText
};

void AlbumLister::State::AddFileToAlbum(const FoundEntry& entry, const EntryAnalysis& analysis) {
    ++FileCount;
    if (entry.folder != LastFolder) {
        // The walk reports a folder's entries together: a new folder finishes the album before.
        FlushAlbumLine();
        ++FolderCount;
        const ReplacementCounter replaced;
        LastFolderText = FileNameToText(entry.folder);
        LastFolderReplaced = replaced.count();
    }
    // Only regular files were opened: a FIFO, socket, device or folder named like an MP3 file
    // keeps the analyser's reset facts, as an unreadable file does.
    if (entry.regularFile && analysis.error != 0 && !entry.folderUnreadable)
        sink.unreadable(
            Unreadable(Unreadable::Kind::file, PathInFolder(entry.folder, entry.name), analysis.error));
    ExtendedFacts extended;
    if (analysis.measured) extended.length = &analysis.length;
    if (analysis.tagsRead) extended.tags = &analysis.tags;
    FileFacts facts = ComputeFileFacts(analysis.audio, LastFolderText, extended);
    if (options->records != nullptr) options->records->addEntry(entry, analysis, facts);

    TotalTime += facts.milliseconds;
    TotalSizeMB += facts.sizeMB;
    AlbumTime += facts.milliseconds;
    AlbumSizeMB += facts.sizeMB;
    // The album's texts are those of its last entry, empty texts included.
    AlbumArtist = std::move(facts.artist);
    AlbumName = std::move(facts.album);
    AlbumBitRate = std::move(facts.bitRate);
    AlbumSampleRate = std::move(facts.sampleRate);
    AlbumChannelMode = std::move(facts.channelMode);
    AlbumEncoder = std::move(facts.encoder);
    AlbumComment = std::move(facts.comment);
    AlbumGenre = std::move(facts.genre);
    AlbumYear = std::move(facts.year);
    // What the code page could not hold of the texts the album line will show.
    AlbumReplaced = facts.replaced + (facts.fromFolderName ? LastFolderReplaced : 0);
    LastFolder = entry.folder;
    sink.progress(FileCount, FolderCount, LastFolder);
}

void AlbumLister::State::FlushAlbumLine() {
    if (!(AlbumSizeMB > 0)) return;
    TemplateValues values;
    const auto set = [&values](Field field, std::string text) {
        values.sized[static_cast<std::size_t>(field)] = std::move(text);
    };
    set(Field::artist, AlbumArtist);
    set(Field::album, AlbumName);
    set(Field::year, AlbumYear);
    set(Field::genre, AlbumGenre);
    set(Field::comment, AlbumComment);
    set(Field::duration, DurationText(RoundedSeconds(AlbumTime)));
    set(Field::bitrate, AlbumBitRate);
    set(Field::filelength, options->roundSize ? CeilingText(AlbumSizeMB) : FormatOneDecimal(AlbumSizeMB));
    set(Field::chanelmode, AlbumChannelMode);
    set(Field::samplerate, AlbumSampleRate);
    set(Field::encoder, AlbumEncoder);
    set(Field::drive, DriveLabel);
    bool cut = false;
    const std::string line = ExpandAlbumLine(options->lineTemplate, values, options->widths, &cut);
    const std::size_t added = list.appendLine(line);
    if (options->records != nullptr)
        options->records->albumLine(added, AlbumArtist, AlbumName, AlbumYear, AlbumGenre, AlbumComment,
                                    RoundedSeconds(AlbumTime), DriveLabel);
    sink.albumLine(line);
    lineCut = lineCut || cut;
    charactersReplaced += AlbumReplaced;
    AlbumSizeMB = 0;
    AlbumTime = 0;
}

std::string AlbumLister::State::InfoLine(std::int64_t elapsedSeconds) const {
    return "[--- total time: " + DurationText(RoundedSeconds(TotalTime)) +
           "h | total size: " + FormatOneDecimal(TotalSizeMB) + "MB | listed " + std::to_string(FileCount) +
           " files in: " + DurationText(elapsedSeconds) + "h ---]";
}

AlbumLister::AlbumLister(ListText& list, ListerSink& sink)
    : list_(list), sink_(sink), state_(std::make_unique<State>(list, sink)) {}

AlbumLister::~AlbumLister() = default;

namespace {

// Thrown by the found handler to end the walk at a stop request.
struct StopRequest {};

}  // namespace

RunEnd AlbumLister::makelistspdbtnClick(const ListerOptions& options) {
    State& s = *state_;
    s.options = &options;
    struct OptionsReset {
        State& state;
        ~OptionsReset() { state.options = nullptr; }
    } optionsReset{s};

    s.FileCount = 0;
    s.FolderCount = 0;
    s.AlbumSizeMB = 0;
    s.lineCut = false;
    s.charactersReplaced = 0;
    // A monotonic clock: a run that passes midnight or a clock change still shows its length.
    const auto started = std::chrono::steady_clock::now();
    s.TotalSizeMB = 0;
    if (options.clearList) list_.clear();
    if (options.records != nullptr) options.records->begin(list_.rowCount());
    s.TotalTime = 0;
    s.foundmp3z.setLocation(options.searchPath);  // a wildcard ends the command here
    const auto& folders = s.foundmp3z.folders();
    s.DriveLabel =
        folders.empty() ? std::string() : ControlsToSpaces(FileNameToText(VolumeLabel(folders.front())));

    const auto stopRequested = [&options] {
        return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
    };
    const AnalysisOptions analysisOptions{options.exactDuration, options.modernTags, options.cancel};
    const auto accept = [&s, &stopRequested](const FoundEntry& entry, const EntryAnalysis& analysis) {
        s.AddFileToAlbum(entry, analysis);
        // A request that came while the entry was read may have cut its frame count short.
        if (stopRequested()) throw StopRequest{};
    };
    const auto processing = [&s](const std::string& name) {
        s.sink.status("processing #" + std::to_string(s.FileCount) + ": " + FileNameToText(name));
    };
    const auto consume = [&s, &accept, &processing](AheadEntry& entry) {
        if (entry.report) return s.sink.unreadable(*entry.report);
        processing(entry.name);
        accept(
            FoundEntry{entry.folder, entry.name, entry.openPath, entry.regularFile, entry.folderUnreadable},
            entry.analysis);
    };
    // Workers read the files ahead of the walk; the entries come back in the walk's order, and
    // everything the user sees is made from them as from the walk's own reads. Where no thread
    // can be had, the walk reads the files itself.
    std::optional<ReadAhead> ahead;
    if (options.jobs != 1) {
        try {
            ahead.emplace(options.jobs == 0 ? kAutomaticJobs : std::min(options.jobs, kMostJobs),
                          options.jobs == 0, analysisOptions, consume);
        } catch (const std::system_error&) {
        }
    }
    bool handedOver = true;   // every entry the walk found went into the list
    bool walkFailed = false;  // a handler's error ended the walk: what waits is dropped
    if (!ahead) {
        // The walk reads each file itself, while the user sees its name.
        s.foundmp3z.onFound = [&s, &analysisOptions, &accept, &processing](const FoundEntry& entry) {
            processing(entry.name);
            EntryAnalysis analysis;
            if (entry.regularFile) {
                AnalyseFile(s.reader, entry.openPath, analysisOptions, analysis);
                s.reader.close();
            }
            accept(entry, analysis);
        };
        s.foundmp3z.onUnreadable = [&s](const Unreadable& entry) { s.sink.unreadable(entry); };
        s.foundmp3z.onComplete = [&s] { s.sink.status("listing finished"); };
    } else {
        const auto guarded = [&walkFailed](const auto& handOver) {
            try {
                handOver();
            } catch (...) {
                walkFailed = true;
                throw;
            }
        };
        s.foundmp3z.onFound = [&ahead, guarded](const FoundEntry& entry) {
            guarded([&] { ahead->add(entry); });
        };
        s.foundmp3z.onUnreadable = [&ahead, guarded](const Unreadable& entry) {
            guarded([&] { ahead->add(entry); });
        };
        s.foundmp3z.onSubfolders = [&ahead](const std::string& folder, std::uint64_t device,
                                            const std::vector<std::string>& names) {
            ahead->addFolders(folder, device, names);
        };
        s.foundmp3z.onComplete = [&s, &ahead, &walkFailed, &handedOver, &stopRequested] {
            // The walk is over; the entries still read or waiting come first, as they would
            // have come during it.
            if (!walkFailed) {
                try {
                    handedOver = ahead->finish(stopRequested);
                } catch (...) {
                    // A stop, or an error as the found handler's: what was made stays.
                    handedOver = false;
                }
            }
            s.sink.status("listing finished");
        };
    }
    s.foundmp3z.cancel = options.cancel;
    const bool completed = s.foundmp3z.start();
    ahead.reset();  // every worker has ended
    s.foundmp3z.cancel = nullptr;
    s.foundmp3z.onFound = nullptr;
    s.foundmp3z.onUnreadable = nullptr;
    s.foundmp3z.onSubfolders = nullptr;
    s.foundmp3z.onComplete = nullptr;
    // The walk also ends early when the found handler failed (no memory for a line): that run
    // ends as a whole one does, with what it made, as it always has.
    const bool stopped = (!completed || !handedOver) && stopRequested();

    // A stopped walk drops the album it was reading: a line for part of a folder would show
    // a wrong size and duration.
    if (stopped) {
        s.AlbumSizeMB = 0;
        s.AlbumTime = 0;
    }
    s.FlushAlbumLine();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    const auto order = list_.sort();
    if (options.records != nullptr) options.records->sorted(order);
    if (options.addInfoLine && !stopped) {
        list_.appendLine("");
        list_.appendLine(s.InfoLine(elapsed.count()));
    }
    sink_.status(stopped ? "stopped after " + std::to_string(s.FileCount) + " files"
                         : std::to_string(list_.rowCount()) + " rows");
    if (s.lineCut) sink_.warning(std::string(kLineCutNote));
    // The classic readers convert texts to the code page in either mode; only the classic
    // list loses what they could not convert.
    if (s.charactersReplaced > 0 && !UnicodeText())
        sink_.warning(std::to_string(s.charactersReplaced) +
                      (s.charactersReplaced == 1 ? " character" : " characters") +
                      " could not be shown in code page " + std::to_string(AnsiCodePage()) + "; " +
                      options.replacementHint);
    return stopped ? RunEnd::stopped : RunEnd::completed;
}

std::string UnreadableNote(std::size_t folders, std::size_t files) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string note;
    if (folders > 0) note = count(folders, "folder", "folders");
    if (folders > 0 && files > 0) note += " and ";
    if (files > 0) note += count(files, "file", "files");
    return note.empty() ? note : note + " could not be read";
}

}  // namespace ploq
