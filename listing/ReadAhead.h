#pragma once
// Reading the found files ahead of the walk's order, on worker threads: what a cold disk or a
// network share needs, where each file costs a wait for the device and many waits can overlap.
// The walk hands every entry and every unreadable report over in its order; workers open and
// analyse the files, any number at a time; the results come back one by one in the walk's
// order, on the walk's thread, so whatever is made of them is what one thread would make.
// At most a window of entries is held at once, whatever the size of the tree.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

    // jobs: the most files read at once (at least 2); automatic: start with 2 and grow to jobs
    // when reads wait for the device.
    ReadAhead(unsigned jobs, bool automatic, const ReadOptions& options, Consumer consume,
              Recall recall = {});
    // Stops the workers (each finishes the file it reads) and waits for them.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Called from the walk's handlers, during them (the entry's texts are copied). Hands over
    // what is done at the head of the window; waits for the head while the window is full.
    void add(const FoundEntry& entry);
    void add(const Unreadable& report);
    // The subfolders the walk is about to enter, in its order (see FileSearch::onSubfolders):
    // workers read their listings ahead of it once reads are seen to wait for the device (or
    // the number of jobs was chosen), so that the walk finds them in memory. Only those on the
    // folder's own device, never through a symbolic link.
    void addFolders(const std::string& folder, std::uint64_t device, const std::vector<std::string>& names);
    // Hands over everything still waiting, in order, while stop() says false. Returns false when
    // stop() ended it.
    bool finish(const std::function<bool()>& stop);

private:
    struct Slot {
        AheadEntry entry;
        std::atomic<bool> done{false};
    };
    struct FolderJob {
        std::string path;
        std::uint64_t device = 0;
    };
    void work();
    static void readFolder(const FolderJob& job, std::vector<char>& buffer);
    void startWorker();
    void stopWorkers();
    AheadEntry& push();
    void published(bool needsWork);
    void handOver();
    void handOverHead();

    const ReadOptions options_;
    const Consumer consume_;
    const Recall recall_;
    const unsigned maxWorkers_;
    const bool automatic_;                       // the workers grow from two once reads wait for the device
    std::vector<std::unique_ptr<Slot>> window_;  // a ring: sequence number modulo its size
    std::size_t added_ = 0;                      // entries added (the walk's thread)
    std::size_t consumed_ = 0;                   // entries handed over (the walk's thread)
    bool coldSeen_ = false;                      // a read waited for the device (the walk's thread)
    std::deque<std::size_t> todo_;               // entries for the workers to read (under mutex_)
    std::deque<FolderJob> folders_;  // folders to read ahead, the next needed first (under mutex_)
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable headDone_;
    bool headWaiting_ = false;  // the walk's thread waits for the head
    bool quit_ = false;
    unsigned idle_ = 0;
    std::atomic<bool> wantMore_{false};  // a worker waited for the device
    std::vector<std::thread> threads_;
};

}  // namespace ploq
