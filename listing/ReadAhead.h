#pragma once
// Reading the found files ahead of the walk's order, on worker threads: what a cold disk or a
// network share needs, where each file costs a wait for the device and many waits can overlap.
// The walk hands every entry and every unreadable report over in its order; workers open and
// analyse the files, any number at a time; the results come back one by one in the walk's
// order, on the walk's thread, so whatever is made of them is what one thread would make.
// At most a window of entries is held at once, whatever the size of the tree.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/AudioReader.h"
#include "audio/FileFacts.h"
#include "listing/FactsCache.h"
#include "platform/ByteFile.h"
#include "platform/FileSearch.h"

namespace ploq {

// How many workers read at once when nobody said: they start few and grow to this many as
// soon as the files are seen to come from a device rather than from memory.
inline constexpr unsigned kAutomaticJobs = 16;
// The most files read at once, whatever is asked.
inline constexpr unsigned kMostJobs = 256;

// An entry, or an unreadable report, as it waits for its turn.
struct AheadEntry {
    std::optional<Unreadable> report;  // set: a report of the walk, no entry
    std::string folder, name, openPath;
    bool regularFile = false;
    bool folderUnreadable = false;
    std::unique_ptr<ByteFile> file;  // opened on the walk's thread when openPath is valid only there
    FileFacts facts;
    FileStamp stamp;             // the file's checks before it was read, when stamped
    bool stamped = false;        // stamp was taken: the facts read may be remembered
    bool recalled = false;       // the facts came from the facts cache: the file was not read
    std::exception_ptr failure;  // what the analysis threw, thrown again in its turn
};

class ReadAhead {
public:
    // Takes each entry in the walk's order; what it throws leaves add() or finish().
    using Consumer = std::function<void(AheadEntry&)>;
    // Asked on the walk's thread for each regular file before it is given to the workers: true
    // when it filled the entry's facts without reading the file (the facts cache).
    using Recall = std::function<bool(const FoundEntry&, AheadEntry&)>;
    // What a worker does with a file: ReadAudioFile unless said otherwise.
    using Reader = std::function<void(ByteFile&, const std::string& path, std::string_view name,
                                      const ReadOptions&, FileFacts&)>;
    // Thrown by add() and finish() when the stop request (options.cancel) was seen while they
    // waited for a worker: the run ends without the entries still being read.
    struct Stopped {};

    // jobs: the most files read at once (at least 2); automatic: start with 2 and grow to jobs
    // when reads wait for the device; while they do not, one worker reads beside the walk, which
    // reads what is queued rather than wait (with one processor the walk reads every file
    // itself). options.cancel, when set, is the stop request: every wait of the walk's thread
    // looks at it.
    ReadAhead(unsigned jobs, bool automatic, const ReadOptions& options, Consumer consume, Recall recall = {},
              Reader reader = {});
    // Ends the workers. Without a stop request it waits for them (each finishes the file it
    // reads); after one it waits a short while, then leaves behind those still held in a read
    // that does not return (a stalled share): they end on their own once it does, and touch
    // nothing but what they share with each other.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Called from the walk's handlers, during them (the entry's texts are copied). Hands over
    // what is done at the head of the window; waits for the head while the window is full.
    void add(const FoundEntry& entry);
    void add(const Unreadable& report);
    // The subfolders the walk is about to enter, in its order (see FileSearch::onSubfolders):
    // workers open them and read their listings ahead of it once reads are seen to wait for the
    // device (or the number of jobs was chosen), so that the walk finds them open and in memory
    // (openedFolder). Only those on the folder's own device, never through a symbolic link.
    // openWaited: the walk's own open of folder waited. As with the workers' opens, a second one
    // soon after says the folders come from the device, which starts the reading ahead of
    // folders as reads that wait do.
    void addFolders(const std::string& folder, std::uint64_t device, const std::vector<std::string>& names,
                    bool openWaited = false);
    // Whether the workers that open folders ahead also take the checks (stat) of the files in
    // them, so that the walk finds those in memory too: for a run that looks its files up in the
    // facts cache rather than read them.
    void setStatAhead(bool statAhead);
    // For FileSearch::onOpenFolder: the descriptor of a folder that a worker opened and listed
    // ahead (the caller takes it), its status, whether it may be entered and its listing when
    // it was kept; or none. Waits for a worker that is opening it, until the stop request
    // (Stopped).
    void openedFolder(const std::string& path, FolderAhead& ahead);
    // Hands over everything still waiting, in order, while stop() says false. Returns false when
    // stop() or the stop request ended it.
    bool finish(const std::function<bool()>& stop);

private:
    struct Shared;  // what the workers use: owned by each of them and by this object

    void startWorker();
    void stopWorkers();
    bool stopRequested() const;
    AheadEntry& push();
    void published(bool needsWork);
    void handOver();
    void handOverHead();
    bool readInline(AheadEntry& entry);
    bool helpWithQueued();
    void setInline(bool on);
    bool missIsCold();
    void growWhenWaiting();
    void takeCheck(const FoundEntry& found, AheadEntry& entry);

    // The checks of the files of a folder opened ahead, which the worker that opened it and the
    // walk take at once (ReadAhead.cpp).
    struct FolderChecks;

    const Consumer consume_;
    const Recall recall_;
    const ReadOptions options_;
    const std::atomic<bool>* const cancel_;  // the stop request, or none
    const unsigned maxWorkers_;
    const bool automatic_;  // the workers grow from two once reads wait for the device
    std::shared_ptr<Shared> shared_;
    std::size_t added_ = 0;     // entries added (the walk's thread)
    std::size_t consumed_ = 0;  // entries handed over (the walk's thread)
    bool coldSeen_ = false;     // a read waited for the device (the walk's thread)
    // Automatic: while the files' bytes are found in memory the walk's thread reads files itself,
    // with reads that never wait; one that would wait goes to the workers, and after a second one
    // soon after it, so do all the files until the workers find the bytes in memory again. With
    // one processor it reads every file as it comes (handing a file over costs more than reading
    // it from memory); with more (pipelined_), one worker reads the files while the walk goes on,
    // and the walk's thread reads those still waiting in the queue whenever it would wait for one.
    ByteFile own_;
    bool inline_ = false;
    const unsigned processors_;  // this process may run on (asked once: a system call)
    const bool pipelined_;
    // added_ when a read last waited (this thread's, or while pipelined_ a worker's), kNoMiss
    // before the first: a second one within kOneMissIn entries says the files come from the
    // device. (Folders' opens that wait are timed instead: Shared::openWaited.)
    static constexpr std::size_t kNoMiss = SIZE_MAX;
    std::size_t missAt_ = kNoMiss;
    bool noWaitWorks_ = true;  // the file system can tell what memory holds
    std::vector<std::thread> threads_;
    // The checks of the files of the folder the walk took from a worker last (setStatAhead),
    // in its listing's order, and the next one the walk will ask for.
    std::string checkedFolder_;
    std::shared_ptr<FolderChecks> checks_;
    std::size_t nextChecked_ = 0;
};

}  // namespace ploq
