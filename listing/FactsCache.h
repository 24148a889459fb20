#pragma once
// The facts cache: what the readers made of each file, kept in SQLite between runs, so that a
// run reads only the files that are new or changed. A file's entry is its name (the file
// system's bytes), its checks and its facts; the entries of one folder read with one set of
// reading options are one row, keyed by the folder (bytes) and the options. An entry is checked
// against the file's size, modification and status-change times (nanoseconds) and inode: any
// difference and the file is read again. It never changes a list: whatever goes wrong with the
// cache, the run reads every file and says why once (failure()).
//
// One thread uses an object: the lister's walk, which looks files up as it finds them and tells
// what its workers read, in the walk's order. A folder's row is made again once every file of
// it was looked up or read (the files gone drop out), or, for a folder left halfway by a stop,
// as flush() is called (with the new entries added). The rows are written by a thread of the
// object's own, through a connection of its own, in batches of one transaction each, so that
// the walk does not wait for SQLite's inserts and the log's write-back. Several processes may
// use one file at once (WAL, a busy timeout); the last row written for a folder stays.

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
#include "audio/FactsCoding.h"
#include "audio/FileFacts.h"
#include "platform/ByteFile.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ploq {

// The checks of a file's entry are its FileStamp (platform/ByteFile.h).

// The stamp of the file path names (symbolic links followed); false when it cannot be had or
// it is no regular file.
bool StampOfFile(const std::string& path, FileStamp& stamp);
// The same of the entry name of the open folder folderFd; error tells why it could not be had
// (0: the entry is there, but no regular file).
bool StampOfFile(int folderFd, const char* name, FileStamp& stamp);
bool StampOfFile(int folderFd, const char* name, FileStamp& stamp, int& error);

// The cache file of a user: $PLOQ_CACHE when set, else $XDG_CACHE_HOME/ploqmaker/facts.sqlite,
// else ~/.cache/ploqmaker/facts.sqlite.
std::string FactsCachePath();

// The reading options an entry's facts depend on, as stored.
unsigned FactsOptionBits(const ReadOptions& options);

// "the facts cache could not be used: REASON; reading every file"
std::string FactsCacheNote(std::string_view reason);

// The version of the cache file's layout; a file of another one is rebuilt.
inline constexpr std::int64_t kFactsCacheSchema = 3;

class FactsCache {
public:
    // Opens (creates) the cache file, rebuilt when it was written with another schema or reader
    // version. Null when it cannot be used: reason tells why. A new (empty) file holds nothing
    // to look up and is set up by the writer before its first rows: where that fails, failure()
    // tells why once flush() has returned.
    static std::unique_ptr<FactsCache> Open(const std::string& path, std::string& reason);
    // Writes what was handed over (as flush()), then ends the writer.
    ~FactsCache();
    FactsCache(const FactsCache&) = delete;
    FactsCache& operator=(const FactsCache&) = delete;

    // The folders the run searches (absolute, as the walk gives them) and the masks its files
    // match: when the cache holds no row under any of the folders, recall() finds nothing
    // without looking, and recalls() is false.
    void searching(const std::vector<std::string>& folders, const std::vector<std::string>& masks);
    // Whether recall() may find anything: false when the cache holds nothing under the folders
    // searched or went out of use. A run that needs no look-up stamps its files as it opens them.
    bool recalls() const { return failure_.empty() && !nothingStored_; }

    // A file the walk found (the files of a folder one after another): true, with its facts,
    // when its entry's checks match stamp. Otherwise (no stamp, no entry, another stamp, an
    // entry that does not decode, a cache out of use) false, and the file is to be told to
    // remember() once it was read.
    bool recall(std::string_view folder, std::string_view name, unsigned options, const FileStamp* stamp,
                FileFacts& facts);
    // A file recall() did not give, once read, in the order recall() was asked: its facts are
    // stored when given with the stamp taken before the read. A file changed in the last two
    // seconds is not stored: it might change again without a new status-change time.
    void remember(std::string_view folder, std::string_view name, unsigned options, const FileStamp* stamp,
                  const FileFacts* facts);
    // Writes the rows of the folders still open with what they have (a folder the walk did
    // not finish keeps its stored entries beside the new ones), and waits until the writer has
    // written every batch handed over.
    void flush();
    // After a walk that went to its end: flushes (the last folder counts as walked whole), then
    // takes out of the rows under the folders searched the entries whose names match the masks
    // and that no file was found for this run: files that are gone.
    void prune();

    // Why the cache went out of use during the run (a full disk, a lock held too long); empty
    // while it works. Once set, recall() finds nothing and nothing more is written. A failure
    // of the writer shows here once flush() has returned.
    const std::string& failure() const { return failure_; }

    // A folder's row as written: an empty value takes the row out.
    struct Row {
        std::string folder;
        unsigned options = 0;
        std::string entries;
        std::size_t files = 0;
    };

private:
    FactsCache(sqlite3* db, std::string path);
    bool fail(const char* what);
    bool exec(const char* sql);
    bool beginReading(std::size_t reads);
    void endReading();

    // A folder whose row is being made: its stored entries, what the run did with each, and
    // the entries of the files read.
    struct Folder {
        std::string folder;
        std::uint64_t rowKey = 0;  // of folder and options (RowKey)
        unsigned options = 0;
        bool hadRow = false;
        bool damaged = false;  // a row whose value does not parse
        std::string stored;
        std::vector<StoredEntry> entries;  // views of stored
        enum : std::uint8_t { unseen, kept, replaced };
        std::vector<std::uint8_t> fate;  // of each entry
        // The files read: their whole entries (AppendStoredEntry) one after another in one
        // text, in the order they were told, and where each entry and its name are in it.
        struct Fresh {
            std::uint32_t nameAt, nameSize, entryAt, entrySize;
        };
        std::vector<Fresh> fresh;
        std::string freshEntries;
        std::size_t found = 0, settled = 0;  // files recall() was asked for, and given or told of
        bool walkedPast = false;             // a file of a later folder was found
        void clear();                        // as new, with the memory it has
    };
    Folder* folderOf(std::string_view folder, unsigned options);
    Folder& found(std::string_view folder, std::uint64_t folderHash, unsigned options);
    void holdRow(Folder& folder);
    void settle(Folder& folder);
    void close(std::size_t index, bool whole);
    void makeRow(Folder& folder, bool whole);
    std::vector<std::unique_ptr<Folder>> spare_;  // closed, for the next folders
    std::vector<std::string_view> names_;         // makeRow()'s, kept for their memory
    std::vector<std::uint32_t> order_;
    bool matchesMasks(std::string_view name) const;

    sqlite3* db_;
    sqlite3_stmt* select_ = nullptr;
    // The folders found and not yet closed, in the walk's order: the last one is the walk's.
    std::vector<std::unique_ptr<Folder>> open_;
    // Look-ups share one read transaction (a lock each costs more than the look-up), ended
    // before each write and after a while, so that others' writes can be checkpointed.
    std::size_t readsInTransaction_ = 0;
    bool nothingStored_ = false;  // no row under the folders searched
    bool setUpByWriter_ = false;  // a new file, set up by the writer before it writes
    std::vector<std::string> folders_, masks_;
    // Rows of this run's folders there are once its own are written, and the folders' hashes
    // with their options: the rows under the folders searched beyond these hold files gone.
    std::int64_t rowsKept_ = 0;
    std::vector<std::uint64_t> rowKeys_;
    std::vector<std::uint64_t> seen_;  // hashes of folder and name of every file found
    std::string seenFolder_;           // the folder of the last file found (never empty), and its hash
    std::uint64_t seenFolderHash_ = 0;
    std::string factsBytes_;  // a file's facts as they are stored, before its entry is made
    // Files changed after this are not stored (remember()); taken again every few files.
    std::int64_t settledBefore_ = 0;
    unsigned clockAge_ = 0;
    std::vector<Row> pending_;
    std::size_t pendingFiles_ = 0;
    void queue(Row row);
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
    std::condition_variable wake_;          // a batch was handed over, or the writer is to end
    std::condition_variable written_;       // the writer wrote a batch
    std::deque<std::vector<Row>> batches_;  // handed over, not yet written
    bool writing_ = false;                  // the writer holds a batch
    bool ending_ = false;
    std::string writerFailure_;
    std::atomic<bool> writerFailed_{false};
};

}  // namespace ploq
