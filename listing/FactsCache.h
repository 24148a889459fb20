#pragma once
// The facts cache: what the readers made of each file, kept in SQLite between runs, so that a
// run reads only the files that are new or changed. A file's entry is keyed by its folder and
// name (the file system's bytes) and the reading options it was read with, and checked against
// the file's size, modification and status-change times (nanoseconds) and inode: any difference
// and the file is read again. It never changes a list: whatever goes wrong with the cache, the
// run reads every file and says why once (failure()).
//
// One thread uses an object: the lister's walk, which looks entries up as it finds the files
// and hands the facts its workers read over in batches. The batches are written by a thread of
// the object's own, through a connection of its own, one transaction each, so that the walk
// does not wait for SQLite's inserts and the log's write-back. Several processes may use one
// file at once (WAL, a busy timeout).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/AudioReader.h"
#include "audio/FileFacts.h"
#include "platform/ByteFile.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ploq {

// The checks of a file's entry are its FileStamp (platform/ByteFile.h).

// The stamp of the file path names (symbolic links followed); false when it cannot be had or
// it is no regular file.
bool StampOfFile(const std::string& path, FileStamp& stamp);
// The same of the entry name of the open folder folderFd.
bool StampOfFile(int folderFd, const char* name, FileStamp& stamp);

// The cache file of a user: $PLOQ_CACHE when set, else $XDG_CACHE_HOME/ploqmaker/facts.sqlite,
// else ~/.cache/ploqmaker/facts.sqlite.
std::string FactsCachePath();

// The reading options an entry's facts depend on, as stored.
unsigned FactsOptionBits(const ReadOptions& options);

// "the facts cache could not be used: REASON; reading every file"
std::string FactsCacheNote(std::string_view reason);

// The version of the cache file's layout; a file of another one is rebuilt.
inline constexpr std::int64_t kFactsCacheSchema = 1;

class FactsCache {
public:
    // Opens (creates) the cache file, rebuilt when it was written with another schema or reader
    // version. Null when it cannot be used: reason tells why.
    static std::unique_ptr<FactsCache> Open(const std::string& path, std::string& reason);
    // Writes what was handed over, then ends the writer.
    ~FactsCache();
    FactsCache(const FactsCache&) = delete;
    FactsCache& operator=(const FactsCache&) = delete;

    // The facts stored for the file when its entry's checks match stamp; false otherwise (no
    // entry, another stamp, an entry that does not decode, a cache out of use).
    bool recall(std::string_view folder, std::string_view name, unsigned options, const FileStamp& stamp,
                FileFacts& facts);
    // Stores the facts of a file read with options, whose stamp was taken before the read;
    // handed to the writer with the next batch. A file changed in the last two seconds is not stored: it
    // might change again without a new status-change time.
    void remember(std::string_view folder, std::string_view name, unsigned options, const FileStamp& stamp,
                  const FileFacts& facts);
    // The folders the run searches (absolute, as the walk gives them): when the cache holds no
    // entry under any of them, recall() finds nothing without looking, and recalls() is false.
    void searching(const std::vector<std::string>& folders);
    // Whether recall() may find anything: false when the cache holds nothing under the folders
    // searched or went out of use. A run that needs no look-up stamps its files as it opens them.
    bool recalls() const { return failure_.empty() && !nothingStored_; }
    // A matching file the walk found (stored or not): entries under the walked folders that no
    // run's file was seen for are pruned by prune().
    void seen(std::string_view folder, std::string_view name);
    // Hands what remember() still holds over, and waits until the writer has written every
    // batch handed over (each in one transaction).
    void flush();
    // Flushes, then deletes the entries of files under these folders (absolute, as the walk
    // gives them) whose names match one of masks and that were not seen: files that are gone.
    // Only after a walk that went to its end.
    void prune(const std::vector<std::string>& folders, const std::vector<std::string>& masks);

    // Why the cache went out of use during the run (a full disk, a lock held too long); empty
    // while it works. Once set, recall() finds nothing and nothing more is written. A failure
    // of the writer shows here once flush() has returned.
    const std::string& failure() const { return failure_; }

private:
    FactsCache(sqlite3* db, std::string path);
    bool fail(const char* what);
    bool exec(const char* sql);
    void endReading();

public:
    // A file's entry as written.
    struct Entry {
        std::string folder, name, facts;
        unsigned options;
        FileStamp stamp;
    };

private:
    sqlite3* db_;
    bool lookUp(std::string_view folder, std::string_view name, unsigned options, const FileStamp& stamp,
                FileFacts& facts);
    bool beginReading(std::size_t reads);
    bool holdFolder(std::string_view folder, unsigned options);

    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* selectFolder_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    // The entries of the folder looked in last, read with one query (by name), when it has at
    // most kFolderEntries of them; the files of a bigger folder are looked up one by one.
    struct Stored {
        std::string name;
        FileStamp stamp;
        std::string facts;
    };
    std::string heldFolder_;
    unsigned heldOptions_ = 0;
    bool holding_ = false;    // heldFolder_ was read
    bool heldWhole_ = false;  // and stored_ holds all its entries
    std::vector<Stored> stored_;
    // Look-ups share one read transaction (a lock each costs more than the look-up), ended
    // before each write and after a while, so that others' writes can be checkpointed.
    std::size_t readsInTransaction_ = 0;
    bool nothingStored_ = false;  // no entry under the folders searched
    // Entries this run found matching or handed over to be stored: one a file, each under the
    // folders searched.
    std::int64_t stillStored_ = 0;
    std::vector<Entry> pending_;
    std::vector<std::uint64_t> seen_;  // hashes of folder and name
    std::string seenFolder_;           // the folder of the last file seen (never empty), and its hash
    std::uint64_t seenFolderHash_ = 0;
    std::string failure_;

    // The writer: started with the first batch, so that a run that stores nothing pays for no
    // thread and no second connection.
    void handOver();
    bool writerFailed() const { return writerFailed_.load(std::memory_order_relaxed); }
    void takeWriterFailure();
    void write();
    std::string path_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;            // a batch was handed over, or the writer is to end
    std::condition_variable written_;         // the writer wrote a batch
    std::deque<std::vector<Entry>> batches_;  // handed over, not yet written
    bool writing_ = false;                    // the writer holds a batch
    bool ending_ = false;
    std::string writerFailure_;
    std::atomic<bool> writerFailed_{false};
};

}  // namespace ploq
