#include "listing/FactsCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <utility>

#include "audio/FactsCoding.h"
#include "platform/FileSearch.h"
#include "platform/SettingsPath.h"

namespace ploq {

namespace {

// Entries handed to the writer and written in one transaction: enough that a first run pays
// little for them (each transaction rewrites the pages it touches), few enough that a killed
// run loses little and that the last batch, which the run waits for, is short; a stopped run
// writes what it holds.
constexpr std::size_t kBatch = 1024;
// How long a run waits for another one's transaction before it gives the cache up.
constexpr int kBusyMilliseconds = 10000;
// A file changed this recently is not stored: a change within the same tick of the file
// system's clock (a jiffy; two seconds on FAT) would keep the status-change time that the
// facts were read under, and the entry would match a file that holds something else.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;
// Look-ups in one read transaction at most.
constexpr std::size_t kReadsInTransaction = 4096;
// The entries of a folder read at once at most.
constexpr std::size_t kFolderEntries = 1024;

constexpr const char* kCreateFacts =
    "CREATE TABLE facts(folder BLOB NOT NULL, name BLOB NOT NULL, options INTEGER NOT NULL,"
    " size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " facts BLOB NOT NULL, PRIMARY KEY(folder, name, options)) WITHOUT ROWID";

std::uint64_t FolderHash(std::string_view folder) {
    return std::hash<std::string_view>()(folder) * 0x9E3779B97F4A7C15ULL;
}

std::uint64_t EntryHash(std::uint64_t folderHash, std::string_view name) {
    return folderHash ^ std::hash<std::string_view>()(name);
}

// A statement's texts: bound for the step that follows, never copied.
void BindText(sqlite3_stmt* statement, int index, std::string_view bytes) {
    sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
}

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    if (data == nullptr || size <= 0) return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

// The entries under folder (absolute, as the walk gives it): those of the folder itself, and of
// every folder below, from "F/" up to "F0" ('0' follows '/').
struct FolderRange {
    explicit FolderRange(const std::string& folder)
        : low(folder == "/" ? "/" : folder + "/"), high(low.substr(0, low.size() - 1) + "0") {}
    std::string low, high;
};
constexpr const char* kUnderFolder = "folder = ?1 OR (folder >= ?2 AND folder < ?3)";

void BindFolder(sqlite3_stmt* statement, const std::string& folder, const FolderRange& range) {
    sqlite3_bind_blob64(statement, 1, folder.data(), folder.size(), SQLITE_STATIC);
    sqlite3_bind_blob64(statement, 2, range.low.data(), range.low.size(), SQLITE_STATIC);
    sqlite3_bind_blob64(statement, 3, range.high.data(), range.high.size(), SQLITE_STATIC);
}

// Writes entries in one transaction; false (why set) when they could not be written, and then
// none of them is.
bool WriteEntries(sqlite3* db, sqlite3_stmt* insert, const std::vector<FactsCache::Entry>& entries,
                  std::string& why) {
    const auto failed = [db, &why] {
        why = std::string("writing: ") + sqlite3_errmsg(db);
        return false;
    };
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
    bool written = true;
    // The entries of a file read with other options stay: their own checks decide.
    for (const FactsCache::Entry& entry : entries) {
        BindText(insert, 1, entry.folder);
        BindText(insert, 2, entry.name);
        sqlite3_bind_int64(insert, 3, entry.options);
        sqlite3_bind_int64(insert, 4, entry.stamp.size);
        sqlite3_bind_int64(insert, 5, entry.stamp.modified);
        sqlite3_bind_int64(insert, 6, entry.stamp.changed);
        sqlite3_bind_int64(insert, 7, static_cast<std::int64_t>(entry.stamp.inode));
        BindText(insert, 8, entry.facts);
        written = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        if (!written) break;
    }
    if (written && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    failed();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

constexpr const char* kInsert = "INSERT OR REPLACE INTO facts VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// How many entries the cache holds under the folders (an entry under two of them counts
// twice); -1 when that cannot be had.
std::int64_t EntriesUnder(sqlite3* db, const std::vector<std::string>& folders) {
    sqlite3_stmt* count = nullptr;
    std::int64_t entries = 0;
    if (sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM facts WHERE ") + kUnderFolder).c_str(), -1,
                           &count, nullptr) != SQLITE_OK)
        entries = -1;
    for (std::size_t i = 0; entries >= 0 && i < folders.size(); ++i) {
        const FolderRange range(folders[i]);
        BindFolder(count, folders[i], range);
        entries = sqlite3_step(count) == SQLITE_ROW ? entries + sqlite3_column_int64(count, 0) : -1;
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
    return entries;
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp) {
    return StampOfFile(AT_FDCWD, path.c_str(), stamp);
}

bool StampOfFile(int folderFd, const char* name, FileStamp& stamp) {
    struct stat st {};
    if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp = StampOf(st);
    return true;
}

std::string FactsCachePath() {
    if (const char* file = std::getenv("PLOQ_CACHE"); file != nullptr && *file != '\0') return file;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME counts as unset, as for every XDG folder.
    const std::string base = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) : HomeFolder() + "/.cache";
    return base + "/ploqmaker/facts.sqlite";
}

unsigned FactsOptionBits(const ReadOptions& options) {
    return (options.allTagVersions ? 1u : 0u) | (options.exactDuration ? 2u : 0u) |
           (options.allFormats ? 4u : 0u);
}

std::string FactsCacheNote(std::string_view reason) {
    return "the facts cache could not be used: " + std::string(reason) + "; reading every file";
}

FactsCache::FactsCache(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

FactsCache::~FactsCache() {
    flush();
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    for (sqlite3_stmt* statement : {select_, selectFolder_, insert_}) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

bool FactsCache::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool FactsCache::fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
}

std::unique_ptr<FactsCache> FactsCache::Open(const std::string& path, std::string& reason) {
    CreateParentFolders(path);
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (db == nullptr) {
        reason = "\"" + path + "\": " + sqlite3_errstr(opened);
        return nullptr;
    }
    std::unique_ptr<FactsCache> cache(new FactsCache(db, path));
    const auto unusable = [&](const std::string& why) {
        reason = "\"" + path + "\": " + why;
        return nullptr;
    };
    if (opened != SQLITE_OK) return unusable(sqlite3_errmsg(db));
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    // Setting up is a write: a file that is not a database, or one this process may not write,
    // shows here, before any file of the run is looked up.
    if (sqlite3_db_readonly(db, "main") == 1) return unusable("the file is read-only");
    // Pages read through a map of the file rather than copied by a read each (a run reads the
    // entries of every folder it walks); a failing map only leaves reads as they were.
    cache->exec("PRAGMA mmap_size=1073741824");
    if (!cache->exec("PRAGMA journal_mode=WAL") || !cache->exec("PRAGMA synchronous=NORMAL") ||
        !cache->exec("BEGIN IMMEDIATE"))
        return unusable(sqlite3_errmsg(db));
    bool current = false;
    {
        sqlite3_stmt* versions = nullptr;
        if (!cache->exec(
                "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID") ||
            sqlite3_prepare_v2(db,
                               "SELECT (SELECT value FROM meta WHERE key = 'schema'),"
                               " (SELECT value FROM meta WHERE key = 'readers'),"
                               " (SELECT count(*) FROM sqlite_schema WHERE name = 'facts')",
                               -1, &versions, nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db);
            cache->exec("ROLLBACK");
            return unusable(why);
        }
        if (sqlite3_step(versions) == SQLITE_ROW)
            current = sqlite3_column_type(versions, 0) == SQLITE_INTEGER &&
                      sqlite3_column_int64(versions, 0) == kFactsCacheSchema &&
                      sqlite3_column_type(versions, 1) == SQLITE_INTEGER &&
                      sqlite3_column_int64(versions, 1) == kReaderVersion &&
                      sqlite3_column_int64(versions, 2) == 1;
        sqlite3_finalize(versions);
    }
    // Written by other readers or in another layout: nothing in it is trusted.
    if (!current) {
        const std::string setVersions = "INSERT OR REPLACE INTO meta VALUES ('schema', " +
                                        std::to_string(kFactsCacheSchema) + "), ('readers', " +
                                        std::to_string(kReaderVersion) + ")";
        if (!cache->exec("DROP TABLE IF EXISTS facts") || !cache->exec(kCreateFacts) ||
            !cache->exec(setVersions.c_str())) {
            const std::string why = sqlite3_errmsg(db);
            cache->exec("ROLLBACK");
            return unusable(why);
        }
    }
    if (!cache->exec("COMMIT")) {
        const std::string why = sqlite3_errmsg(db);
        cache->exec("ROLLBACK");
        return unusable(why);
    }
    if (sqlite3_prepare_v3(db,
                           "SELECT size, modified, changed, inode, facts FROM facts"
                           " WHERE folder = ?1 AND name = ?2 AND options = ?3",
                           -1, SQLITE_PREPARE_PERSISTENT, &cache->select_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db,
                           "SELECT name, size, modified, changed, inode, facts FROM facts"
                           " WHERE folder = ?1 AND options = ?2 LIMIT ?3",
                           -1, SQLITE_PREPARE_PERSISTENT, &cache->selectFolder_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &cache->insert_, nullptr) != SQLITE_OK)
        return unusable(sqlite3_errmsg(db));
    return cache;
}

void FactsCache::searching(const std::vector<std::string>& folders) {
    if (!failure_.empty()) return;
    sqlite3_stmt* any = nullptr;
    // Where the question cannot be answered, every file is looked up.
    if (sqlite3_prepare_v2(db_,
                           (std::string("SELECT 1 FROM facts WHERE ") + kUnderFolder + " LIMIT 1").c_str(),
                           -1, &any, nullptr) != SQLITE_OK) {
        sqlite3_finalize(any);
        return;
    }
    bool found = false;
    for (const std::string& folder : folders) {
        const FolderRange range(folder);
        BindFolder(any, folder, range);
        const int step = sqlite3_step(any);
        sqlite3_reset(any);
        if (step != SQLITE_DONE) {
            found = true;
            break;
        }
    }
    sqlite3_finalize(any);
    nothingStored_ = !found;
}

bool FactsCache::recall(std::string_view folder, std::string_view name, unsigned options,
                        const FileStamp& stamp, FileFacts& facts) {
    if (!failure_.empty() || nothingStored_ || writerFailed()) return false;
    if (!holding_ || folder != heldFolder_ || options != heldOptions_) {
        if (!holdFolder(folder, options)) return false;
    }
    bool found = false;
    if (!heldWhole_) {
        found = lookUp(folder, name, options, stamp, facts);
    } else {
        const auto entry = std::lower_bound(stored_.begin(), stored_.end(), name,
                                            [](const Stored& a, std::string_view b) { return a.name < b; });
        if (entry == stored_.end() || entry->name != name) return false;
        // An entry that does not decode is read again, and replaced.
        found = entry->stamp == stamp && DecodeFacts(entry->facts, facts);
        if (!found) facts = FileFacts();
    }
    stillStored_ += found ? 1 : 0;
    return found;
}

bool FactsCache::beginReading(std::size_t reads) {
    if (readsInTransaction_ >= kReadsInTransaction) endReading();
    const bool begin = readsInTransaction_ == 0;
    readsInTransaction_ += reads;
    return !begin || exec("BEGIN") || fail("looking up");
}

bool FactsCache::holdFolder(std::string_view folder, unsigned options) {
    holding_ = false;
    stored_.clear();
    if (!beginReading(1)) return false;
    BindText(selectFolder_, 1, folder);
    sqlite3_bind_int64(selectFolder_, 2, options);
    sqlite3_bind_int64(selectFolder_, 3, static_cast<std::int64_t>(kFolderEntries + 1));
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(selectFolder_)) == SQLITE_ROW && stored_.size() <= kFolderEntries) {
        const std::string_view entryName = ColumnBytes(selectFolder_, 0);
        const FileStamp entryStamp{sqlite3_column_int64(selectFolder_, 1),
                                   sqlite3_column_int64(selectFolder_, 2),
                                   sqlite3_column_int64(selectFolder_, 3),
                                   static_cast<std::uint64_t>(sqlite3_column_int64(selectFolder_, 4))};
        stored_.push_back(
            Stored{std::string(entryName), entryStamp, std::string(ColumnBytes(selectFolder_, 5))});
    }
    sqlite3_reset(selectFolder_);
    sqlite3_clear_bindings(selectFolder_);
    if (step != SQLITE_DONE && step != SQLITE_ROW) {
        stored_.clear();
        return fail("looking up");
    }
    readsInTransaction_ += stored_.size();
    heldFolder_.assign(folder);
    heldOptions_ = options;
    holding_ = true;
    heldWhole_ = stored_.size() <= kFolderEntries;
    if (heldWhole_)
        std::sort(stored_.begin(), stored_.end(),
                  [](const Stored& a, const Stored& b) { return a.name < b.name; });
    else
        stored_.clear();
    return true;
}

bool FactsCache::lookUp(std::string_view folder, std::string_view name, unsigned options,
                        const FileStamp& stamp, FileFacts& facts) {
    if (!beginReading(1)) return false;
    BindText(select_, 1, folder);
    BindText(select_, 2, name);
    sqlite3_bind_int64(select_, 3, options);
    bool found = false;
    const int step = sqlite3_step(select_);
    if (step == SQLITE_ROW) {
        const FileStamp stored{sqlite3_column_int64(select_, 0), sqlite3_column_int64(select_, 1),
                               sqlite3_column_int64(select_, 2),
                               static_cast<std::uint64_t>(sqlite3_column_int64(select_, 3))};
        // An entry that does not decode is read again, and replaced.
        found = stored == stamp && DecodeFacts(ColumnBytes(select_, 4), facts);
        if (!found) facts = FileFacts();
    } else if (step != SQLITE_DONE) {
        fail("looking up");
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
    return found;
}

void FactsCache::endReading() {
    // What was read in the transaction may be out of date after it.
    holding_ = false;
    stored_.clear();
    if (readsInTransaction_ == 0) return;
    readsInTransaction_ = 0;
    exec("COMMIT");
}

void FactsCache::remember(std::string_view folder, std::string_view name, unsigned options,
                          const FileStamp& stamp, const FileFacts& facts) {
    if (!failure_.empty() || writerFailed()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (stamp.changed > Nanoseconds(now) - kSettledNanoseconds) return;
    pending_.push_back(Entry{std::string(folder), std::string(name), EncodeFacts(facts), options, stamp});
    ++stillStored_;
    if (pending_.size() >= kBatch) handOver();
}

void FactsCache::seen(std::string_view folder, std::string_view name) {
    // The files of a folder come one after another: its hash is made once.
    if (seenFolder_.empty() || folder != seenFolder_) {
        seenFolder_.assign(folder);
        seenFolderHash_ = FolderHash(folder);
    }
    seen_.push_back(EntryHash(seenFolderHash_, name));
}

void FactsCache::flush() {
    endReading();
    if (!failure_.empty()) pending_.clear();
    handOver();
    if (!writer_.joinable()) return;
    {
        std::unique_lock lock(mutex_);
        written_.wait(lock, [this] { return batches_.empty() && !writing_; });
    }
    takeWriterFailure();
}

void FactsCache::takeWriterFailure() {
    if (!writerFailed()) return;
    const std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = writerFailure_;
}

void FactsCache::handOver() {
    if (pending_.empty()) return;
    if (writerFailed()) {
        pending_.clear();
        return;
    }
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { write(); });
        } catch (const std::system_error&) {
            // Without a thread of its own, the walk writes the batch itself, out of its read
            // transaction.
            endReading();
            std::string why;
            if (!WriteEntries(db_, insert_, pending_, why) && failure_.empty()) failure_ = why;
            pending_.clear();
            return;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        batches_.push_back(std::move(pending_));
    }
    pending_.clear();
    wake_.notify_one();
}

void FactsCache::write() {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::string why;
    const int opened =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        why = std::string("writing: ") + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    } else {
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        // The log is copied into the file in small steps while the run goes on, here, so
        // that the copy the last connection makes as it closes, which the run waits for, is
        // short (75 ms at the end of a first run of 20,000 files with the default 1,000 pages).
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=256", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v3(db, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr) != SQLITE_OK)
            why = std::string("writing: ") + sqlite3_errmsg(db);
    }
    std::unique_lock lock(mutex_);
    // After a failure nothing more is written: what is handed over is dropped.
    const auto noteFailure = [this, &why] {
        if (why.empty() || !writerFailure_.empty()) return;
        writerFailure_ = why;
        writerFailed_.store(true, std::memory_order_relaxed);
    };
    noteFailure();
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !batches_.empty(); });
        if (batches_.empty()) break;
        std::vector<Entry> batch = std::move(batches_.front());
        batches_.pop_front();
        writing_ = true;
        lock.unlock();
        if (why.empty()) WriteEntries(db, insert, batch, why);
        batch.clear();
        lock.lock();
        noteFailure();
        writing_ = false;
        written_.notify_all();
    }
    lock.unlock();
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
}

void FactsCache::prune(const std::vector<std::string>& folders, const std::vector<std::string>& masks) {
    flush();
    // What this run stored is all there is under the folders: nothing is gone.
    if (!failure_.empty() || nothingStored_) {
        seen_.clear();
        return;
    }
    endReading();
    // Entries under the folders just as many as this run looked up or stored: nothing is gone,
    // and counting them costs a fraction of reading them all.
    if (EntriesUnder(db_, folders) == stillStored_) {
        seen_.clear();
        return;
    }
    std::sort(seen_.begin(), seen_.end());
    sqlite3_stmt* under = nullptr;
    sqlite3_stmt* remove = nullptr;
    if (sqlite3_prepare_v2(db_, (std::string("SELECT folder, name FROM facts WHERE ") + kUnderFolder).c_str(),
                           -1, &under, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM facts WHERE folder = ?1 AND name = ?2", -1, &remove, nullptr) !=
            SQLITE_OK) {
        fail("pruning");
    } else if (!exec("BEGIN IMMEDIATE")) {
        fail("pruning");
    } else {
        bool ok = true;
        for (const std::string& folder : folders) {
            const FolderRange range(folder);
            BindFolder(under, folder, range);
            std::vector<std::pair<std::string, std::string>> gone;
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(under)) == SQLITE_ROW) {
                const std::string_view entryFolder = ColumnBytes(under, 0);
                const std::string_view name = ColumnBytes(under, 1);
                const auto matching = [&masks, &name] {
                    return std::any_of(masks.begin(), masks.end(),
                                       [&name](const std::string& mask) { return MatchesMask(name, mask); });
                };
                if (!std::binary_search(seen_.begin(), seen_.end(),
                                        EntryHash(FolderHash(entryFolder), name)) &&
                    matching())
                    gone.emplace_back(entryFolder, name);
            }
            ok = step == SQLITE_DONE;
            sqlite3_reset(under);
            for (const auto& [entryFolder, name] : gone) {
                if (!ok) break;
                BindText(remove, 1, entryFolder);
                BindText(remove, 2, name);
                ok = sqlite3_step(remove) == SQLITE_DONE;
                sqlite3_reset(remove);
            }
            if (!ok) break;
        }
        if (!ok || !exec("COMMIT")) {
            fail("pruning");
            exec("ROLLBACK");
        }
    }
    sqlite3_finalize(under);
    sqlite3_finalize(remove);
    seen_.clear();
}

}  // namespace ploq
