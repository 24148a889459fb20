#include "listing/AlbumLister.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>

#include "audio/AudioReader.h"
#include "listing/FactsCache.h"
#include "listing/LineTexts.h"
#include "listing/ReadAhead.h"
#include "listing/Template.h"
#include "platform/CodePage.h"
#include "platform/FileSearch.h"
#include "platform/VolumeLabel.h"

namespace ploq {

// The run state of the make-list command.
struct AlbumLister::State {
    State(ListText& theList, ListerSink& theSink) : list(theList), sink(theSink) {}

    void AddFileToAlbum(const FoundEntry& entry, FileFacts&& facts);
    void FlushAlbumLine();
    std::string InfoLine(std::int64_t elapsedSeconds) const;

    ListText& list;
    ListerSink& sink;
    const ListerOptions* options = nullptr;  // the options of the run in progress
    FileSearch foundmp3z;
    ByteFile reader;  // the walk's own reader when it reads the files itself, buffers kept
    std::optional<AlbumFold> fold;

    std::int64_t FileCount = 0;
    std::int64_t FolderCount = 0;  // album folders entered in this run
    std::int64_t TotalTime = 0;    // milliseconds (whole seconds × 1000 but with exact durations)
    long double TotalSizeMB = 0;
    bool lineCut = false;  // an album line of this run met the line bound
    RunTotals totals;      // of the album lines made so far
    // Characters of tags and folder names that the code page could not hold ("?"), counted for
    // the album lines of the run, so the user learns of them once at its end.
    std::size_t charactersReplaced = 0;
    // Albums with tags that the classic readers skip (and which kinds), and albums whose estimated
    // duration counts a big tag.
    std::size_t albumsWithSkippedTags = 0;
    std::uint8_t skippedTags = 0;
    std::size_t albumsWithTagInDuration = 0;

    // The run's albums with a line, when they are kept, and the list line each one's begins at.
    bool keepAlbums = false;
    std::vector<Album> albums;
    std::vector<std::size_t> albumLines;
    std::size_t listLines = 0;  // lines the list holds
};

void AlbumLister::State::AddFileToAlbum(const FoundEntry& entry, FileFacts&& facts) {
    ++FileCount;
    if (fold->isNewFolder(entry.folder)) {
        // The walk reports a folder's entries together: a new folder finishes the album before.
        FlushAlbumLine();
        ++FolderCount;
    }
    // Only regular files were opened: a FIFO, socket, device or folder named like an audio file
    // keeps empty facts, as an unreadable file does.
    if (entry.regularFile && facts.error != 0 && !entry.folderUnreadable)
        sink.unreadable(
            Unreadable(Unreadable::Kind::file, PathInFolder(entry.folder, entry.name), facts.error));
    TotalTime += facts.milliseconds;
    TotalSizeMB += static_cast<long double>(facts.bytes) / 1048576.0L;
    fold->add(entry.folder, entry.regularFile, entry.folderUnreadable, std::move(facts));
    sink.progress(FileCount, FolderCount, entry.folder);
}

void AlbumLister::State::FlushAlbumLine() {
    std::optional<Album> album = fold->finish();
    if (!album) return;
    bool cut = false;
    album->line = AlbumLine(*album, options->lineTemplate, options->widths,
                            LineOptions{options->roundSize, options->allFormats}, &cut);
    const std::size_t added = list.appendLine(album->line);
    sink.album(*album);
    ++totals.albums;
    totals.files += album->files;
    totals.milliseconds += album->milliseconds;
    totals.bytes += album->bytes;
    lineCut = lineCut || cut;
    charactersReplaced += album->replaced;
    if (album->skippedTags != 0) ++albumsWithSkippedTags;
    skippedTags |= album->skippedTags;
    if (album->tagInDuration) ++albumsWithTagInDuration;
    // An empty line that the list took as its last line break shows no album.
    if (keepAlbums && added > 0) {
        albumLines.push_back(listLines);
        albums.push_back(std::move(*album));
    }
    listLines += added;
}

std::string AlbumLister::State::InfoLine(std::int64_t elapsedSeconds) const {
    return "[--- total time: " + DurationText(RoundedSeconds(TotalTime)) +
           "h | total size: " + FormatOneDecimal(TotalSizeMB) + "MB | listed " + std::to_string(FileCount) +
           " files in: " + DurationText(elapsedSeconds) + "h ---]";
}

void ListerSink::processing(std::int64_t number, const std::string& name) {
    status("processing #" + std::to_string(number) + ": " + FileNameToText(name));
}

AlbumLister::AlbumLister(ListText& list, ListerSink& sink)
    : list_(list), sink_(sink), state_(std::make_unique<State>(list, sink)) {}

AlbumLister::~AlbumLister() = default;

namespace {

// Thrown by the found handler to end the walk at a stop request.
struct StopRequest {};

// "1 album has", "12 albums have".
std::string AlbumCount(std::size_t albums) {
    return std::to_string(albums) + (albums == 1 ? " album has" : " albums have");
}

// "ID3v2.4", "ID3v2.2 or APEv2", ...
std::string SkippedTagNames(std::uint8_t skipped) {
    std::vector<std::string_view> names;
    if (skipped & kSkippedId3v24) names.emplace_back("ID3v2.4");
    if (skipped & kSkippedId3v22) names.emplace_back("ID3v2.2");
    if (skipped & kSkippedApe) names.emplace_back("APEv2");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

RunEnd AlbumLister::run(const ListerOptions& options, const std::atomic<bool>* cancel) {
    State& s = *state_;
    s.options = &options;
    struct OptionsReset {
        State& state;
        ~OptionsReset() { state.options = nullptr; }
    } optionsReset{s};

    s.FileCount = 0;
    s.FolderCount = 0;
    s.lineCut = false;
    s.totals = {};
    s.charactersReplaced = 0;
    s.albumsWithSkippedTags = 0;
    s.skippedTags = 0;
    s.albumsWithTagInDuration = 0;
    s.keepAlbums = keepAlbums_;
    s.albums.clear();
    s.albumLines.clear();
    albums_.clear();
    // A monotonic clock: a run that passes midnight or a clock change still shows its length.
    const auto started = std::chrono::steady_clock::now();
    s.TotalSizeMB = 0;
    if (options.clearList) list_.clear();
    if (s.keepAlbums) s.listLines = list_.rowCount();
    s.TotalTime = 0;
    s.foundmp3z.setMasks(FileMasks(options.allFormats));
    s.foundmp3z.setLocation(options.searchPath);  // a wildcard ends the command here
    const auto& folders = s.foundmp3z.folders();
    s.fold.emplace(folders.empty() ? std::string() : VolumeLabel(folders.front()));
    s.fold->setAlbumArtists(options.modernTags);

    const auto stopRequested = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    const ReadOptions readOptions{options.modernTags, options.exactDuration, options.allFormats, cancel};
    // What ended the walk with an error, thrown again once every worker has ended. The file
    // search takes an exception of its handlers for the end of the walk; it must not pass for
    // a complete run.
    std::exception_ptr failure;
    const auto guarded = [&failure](const auto& handle) {
        try {
            handle();
        } catch (const StopRequest&) {
            throw;
        } catch (const ReadAhead::Stopped&) {
            throw;  // a stop seen while the walk waited for a worker
        } catch (...) {
            if (!failure) failure = std::current_exception();
            throw;
        }
    };
    // The facts cache: files whose entries match are not read; what the others give is stored,
    // unless a stop came during the read (a frame count cut short). A cache that cannot be used
    // is said once, at the end, and the run reads every file.
    std::string cacheTrouble;
    std::unique_ptr<FactsCache> cache;
    if (!options.factsCache.empty()) cache = FactsCache::Open(options.factsCache, cacheTrouble);
    if (cache) cache->searching(folders, s.foundmp3z.masks());
    const unsigned cacheOptions = FactsOptionBits(readOptions);
    // Without a look-up, a file read is stamped as it is opened (ByteFile::stampInto).
    const bool recalling = cache && cache->recalls() && !options.refreshCache;
    // True when the file's entry matches and gave its facts; otherwise stamped tells whether
    // the checks to store its facts by could be had.
    const auto recall = [&cache, recalling, cacheOptions](const FoundEntry& entry, FileFacts& facts,
                                                          FileStamp& stamp, bool& stamped) {
        // Taken already when a worker opened the folder ahead.
        if (recalling && !stamped)
            stamped = entry.folderFd >= 0 ? StampOfFile(entry.folderFd, entry.name.c_str(), stamp)
                                          : StampOfFile(entry.openPath, stamp);
        return cache->recall(entry.folder, entry.name, cacheOptions, recalling && stamped ? &stamp : nullptr,
                             facts);
    };
    // Every file recall() did not give is told once read; its facts are stored unless a stop
    // came during the read (a frame count cut short).
    const auto remember = [&cache, &stopRequested, cacheOptions](
                              const std::string& folder, const std::string& name, bool stamped,
                              const FileStamp& stamp, const FileFacts& facts) {
        const bool store = stamped && facts.error == 0 && !stopRequested();
        cache->remember(folder, name, cacheOptions, store ? &stamp : nullptr, store ? &facts : nullptr);
    };
    const auto accept = [&s, &stopRequested](const FoundEntry& entry, FileFacts&& facts) {
        s.AddFileToAlbum(entry, std::move(facts));
        // A request that came while the entry was read may have cut its frame count short.
        if (stopRequested()) throw StopRequest{};
    };
    const auto processing = [&s](const std::string& name) { s.sink.processing(s.FileCount, name); };
    const auto consume = [&s, &accept, &processing, &cache, &remember](AheadEntry& entry) {
        if (entry.report) return s.sink.unreadable(*entry.report);
        processing(entry.name);
        if (cache && entry.regularFile && !entry.recalled)
            remember(entry.folder, entry.name, entry.stamped, entry.stamp, entry.facts);
        accept(
            FoundEntry{entry.folder, entry.name, entry.openPath, entry.regularFile, entry.folderUnreadable},
            std::move(entry.facts));
    };
    // Workers read the files ahead of the walk; the entries come back in the walk's order, and
    // everything the user sees is made from them as from the walk's own reads. Where no thread
    // can be had, the walk reads the files itself.
    std::optional<ReadAhead> ahead;
    if (options.jobs != 1) {
        try {
            ReadAhead::Recall recallAhead;
            if (cache)
                recallAhead = [&recall](const FoundEntry& entry, AheadEntry& waiting) {
                    waiting.recalled = recall(entry, waiting.facts, waiting.stamp, waiting.stamped);
                    return waiting.recalled;
                };
            ahead.emplace(options.jobs == 0 ? kAutomaticJobs : std::min(options.jobs, kMostJobs),
                          options.jobs == 0, readOptions, consume, std::move(recallAhead));
            ahead->setStatAhead(recalling);
        } catch (const std::system_error&) {
        }
    }
    bool handedOver = true;  // every entry the walk found went into the list
    if (!ahead) {
        // The walk reads each file itself, while the user sees its name.
        s.foundmp3z.onFound = [&s, &readOptions, &accept, &processing, &guarded, &cache, &recall,
                               &remember](const FoundEntry& entry) {
            guarded([&] {
                processing(entry.name);
                FileFacts facts;
                FileStamp stamp;
                bool stamped = false;
                if (entry.regularFile && !(cache && recall(entry, facts, stamp, stamped))) {
                    ReadAudioFile(s.reader, entry.openPath, entry.name, readOptions, facts);
                    if (cache) s.reader.stampInto(stamp, stamped);
                    s.reader.close();
                    if (cache) remember(entry.folder, entry.name, stamped, stamp, facts);
                }
                accept(entry, std::move(facts));
            });
        };
        s.foundmp3z.onUnreadable = [&s, &guarded](const Unreadable& entry) {
            guarded([&] { s.sink.unreadable(entry); });
        };
        s.foundmp3z.onComplete = [&s] { s.sink.status("listing finished"); };
    } else {
        s.foundmp3z.onFound = [&ahead, &guarded](const FoundEntry& entry) {
            guarded([&] { ahead->add(entry); });
        };
        s.foundmp3z.onUnreadable = [&ahead, &guarded](const Unreadable& entry) {
            guarded([&] { ahead->add(entry); });
        };
        s.foundmp3z.onSubfolders = [&ahead](const std::string& folder, std::uint64_t device,
                                            const std::vector<std::string>& names, bool openWaited) {
            ahead->addFolders(folder, device, names, openWaited);
        };
        s.foundmp3z.onOpenFolder = [&ahead](const std::string& path, FolderAhead& opened) {
            ahead->openedFolder(path, opened);
        };
        s.foundmp3z.onComplete = [&s, &ahead, &failure, &handedOver, &stopRequested] {
            // The walk is over; the entries still read or waiting come first, as they would
            // have come during it.
            if (!failure) {
                try {
                    handedOver = ahead->finish(stopRequested);
                } catch (const StopRequest&) {
                    handedOver = false;
                } catch (...) {
                    failure = std::current_exception();
                    handedOver = false;
                }
            }
            s.sink.status("listing finished");
        };
    }
    s.foundmp3z.cancel = cancel;
    const bool completed = s.foundmp3z.start();
    ahead.reset();  // every worker has ended
    s.foundmp3z.cancel = nullptr;
    s.foundmp3z.onFound = nullptr;
    s.foundmp3z.onUnreadable = nullptr;
    s.foundmp3z.onSubfolders = nullptr;
    s.foundmp3z.onOpenFolder = nullptr;
    s.foundmp3z.onComplete = nullptr;
    if (failure) {
        s.fold.reset();
        cache.reset();
        std::rethrow_exception(failure);
    }
    const bool stopped = (!completed || !handedOver) && stopRequested();
    // Entries of files that are gone go once a walk has seen all there is; a stopped run keeps
    // what it stored. The cache's end (its last rows, the pruning, the log copied into the file
    // as it closes) is mostly waiting for the disk, which the list does not need: it is done on
    // a thread of its own while the list is finished, and waited for before its trouble is told.
    std::exception_ptr cacheEndFailure;
    const auto endCache = [&cache, &cacheTrouble, &cacheEndFailure, whole = completed && handedOver] {
        try {
            if (whole)
                cache->prune();
            else
                cache->flush();
            cacheTrouble = cache->failure();
            cache.reset();
        } catch (...) {
            cacheEndFailure = std::current_exception();
        }
    };
    std::jthread cacheEnd;
    if (cache) {
        try {
            cacheEnd = std::jthread(endCache);
        } catch (const std::system_error&) {
            endCache();  // no thread to be had
        }
    }

    // A stopped walk drops the album it was reading: a line for part of a folder would show
    // a wrong size and duration.
    if (stopped) s.fold->drop();
    s.FlushAlbumLine();
    s.fold.reset();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    const std::vector<std::size_t> lineOrder = list_.sort();
    if (s.keepAlbums) {
        // The albums in the order of their lines (equal lines keep the order they were made in).
        std::vector<std::size_t> place(lineOrder.size());
        for (std::size_t i = 0; i < lineOrder.size(); ++i) place[lineOrder[i]] = i;
        std::vector<std::size_t> order(s.albums.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return place[s.albumLines[a]] < place[s.albumLines[b]];
        });
        albums_.reserve(order.size());
        for (const std::size_t i : order) albums_.push_back(std::move(s.albums[i]));
        s.albums.clear();
        s.albumLines.clear();
    }
    if (options.addInfoLine && !stopped) {
        list_.appendLine("");
        list_.appendLine(s.InfoLine(elapsed.count()));
    }
    sink_.status(stopped ? "stopped after " + std::to_string(s.FileCount) + " files"
                         : std::to_string(list_.rowCount()) + " rows");
    if (cacheEnd.joinable()) cacheEnd.join();
    if (cacheEndFailure) std::rethrow_exception(cacheEndFailure);
    if (!cacheTrouble.empty()) sink_.warning(FactsCacheNote(cacheTrouble));
    if (s.lineCut) sink_.warning(std::string(kLineCutNote));
    if (s.charactersReplaced > 0)
        sink_.warning(std::to_string(s.charactersReplaced) +
                      (s.charactersReplaced == 1 ? " character" : " characters") +
                      " could not be shown in code page " + std::to_string(AnsiCodePage()) + "; " +
                      options.replacementHint);
    // What the classic reading passed over, so that nobody takes its list for all there is.
    if (s.albumsWithSkippedTags > 0)
        sink_.warning(AlbumCount(s.albumsWithSkippedTags) + " " + SkippedTagNames(s.skippedTags) +
                      " tags that the classic reading skips: " + options.skippedTagsHint);
    if (s.albumsWithTagInDuration > 0)
        sink_.warning(AlbumCount(s.albumsWithTagInDuration) +
                      " cover art or other tags that count in their durations: " + options.tagInDurationHint);
    s.totals.entries = s.FileCount;
    sink_.totals(s.totals);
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
