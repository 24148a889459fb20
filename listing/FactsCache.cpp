#include "listing/FactsCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <system_error>
#include <utility>

#include "audio/FactsCoding.h"
#include "platform/FileSearch.h"
#include "platform/SettingsPath.h"

namespace ploq {

namespace {

// Files' entries handed to the writer and written in one transaction: enough that a first run
// pays little for them (each transaction rewrites the pages it touches), few enough that a
// killed run loses little and that the last batch, which the run waits for, is short; a
// stopped run writes what it holds.
constexpr std::size_t kBatch = 1024;
// How long a run waits for another one's transaction before it gives the cache up.
constexpr int kBusyMilliseconds = 10000;
// A file changed this recently is not stored: a change within the same tick of the file
// system's clock (a jiffy; two seconds on FAT) would keep the status-change time that the
// facts were read under, and the entry would match a file that holds something else.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;
// The page size of a new cache file.
constexpr int kPageBytes = 16384;
// How much of the log the writer copies into the file at a time.
constexpr int kCheckpointBytes = 1 << 20;
// The clock is read once for this many files stored.
constexpr unsigned kClockEvery = 64;
// A folder's new entries kept for its row at most: the offsets are 32 bits.
constexpr std::size_t kMostFreshBytes = std::size_t{1} << 31;
// Records of folders kept for later folders at most (the walk's and those it is ahead by).
constexpr std::size_t kSpareFolders = 8;
constexpr std::size_t kSpareBytes = std::size_t{1} << 20;  // ... unless they hold more than this
// Rows and entries read in one read transaction at most.
constexpr std::size_t kReadsInTransaction = 4096;

// A rowid table: a folder's row (a few kilobytes) is stored in the table's own pages, its key in
// the index.
constexpr const char* kCreateFolders =
    "CREATE TABLE folders(folder BLOB NOT NULL, options INTEGER NOT NULL, entries BLOB NOT NULL,"
    " UNIQUE(folder, options))";
constexpr const char* kInsert =
    "INSERT OR REPLACE INTO folders(folder, options, entries) VALUES (?1, ?2, ?3)";
constexpr const char* kRemove = "DELETE FROM folders WHERE folder = ?1 AND options = ?2";

std::uint64_t FolderHash(std::string_view folder) {
    return std::hash<std::string_view>()(folder) * 0x9E3779B97F4A7C15ULL;
}

std::uint64_t EntryHash(std::uint64_t folderHash, std::string_view name) {
    return folderHash ^ std::hash<std::string_view>()(name);
}

std::uint64_t RowKey(std::uint64_t folderHash, unsigned options) {
    return folderHash ^ ((options + 1ULL) * 0xC2B2AE3D27D4EB4FULL);
}

// The page size of the database db has open (4096 when it cannot be had).
int PageBytes(sqlite3* db) {
    sqlite3_stmt* query = nullptr;
    int bytes = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        bytes = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return bytes > 0 ? bytes : 4096;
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

// The rows under folder (absolute, as the walk gives it): the folder's own, and those of every
// folder below, from "F/" up to "F0" ('0' follows '/').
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

// Writes rows (an empty value takes a row out) in one transaction; false (why set) when they
// could not be written, and then none of them is.
bool WriteRows(sqlite3* db, const std::vector<FactsCache::Row>& rows, std::string& why) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* remove = nullptr;
    const bool begun = sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr) == SQLITE_OK &&
                       sqlite3_prepare_v2(db, kRemove, -1, &remove, nullptr) == SQLITE_OK &&
                       sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool written = begun;
    for (std::size_t i = 0; written && i < rows.size(); ++i) {
        const FactsCache::Row& row = rows[i];
        sqlite3_stmt* statement = row.entries.empty() ? remove : insert;
        BindText(statement, 1, row.folder);
        sqlite3_bind_int64(statement, 2, row.options);
        if (!row.entries.empty()) BindText(statement, 3, row.entries);
        written = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    }
    written = written && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!written) {
        why = std::string("writing: ") + sqlite3_errmsg(db);
        if (begun) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(remove);
    return written;
}

// How many rows the cache holds under the folders (a row under two of them counts twice); -1
// when that cannot be had.
std::int64_t RowsUnder(sqlite3* db, const std::vector<std::string>& folders) {
    sqlite3_stmt* count = nullptr;
    std::int64_t rows = 0;
    if (sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM folders WHERE ") + kUnderFolder).c_str(),
                           -1, &count, nullptr) != SQLITE_OK)
        rows = -1;
    for (std::size_t i = 0; rows >= 0 && i < folders.size(); ++i) {
        const FolderRange range(folders[i]);
        BindFolder(count, folders[i], range);
        rows = sqlite3_step(count) == SQLITE_ROW ? rows + sqlite3_column_int64(count, 0) : -1;
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
    return rows;
}

// Sets the cache file db has open up for this program's use (WAL, the tables), rebuilt when it
// was written with another schema or reader version. Empty when done, else why not.
std::string SetUp(sqlite3* db) {
    const auto exec = [db](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // A new file's pages (an older file keeps its own): a folder's row (about 1.5 KB for ten
    // files) fills them with less left over than 4 KiB pages, and a first run writes about a
    // quarter less to the log and the file.
    exec(("PRAGMA page_size=" + std::to_string(kPageBytes)).c_str());
    // Turning a new file to WAL needs it alone, and SQLite answers "locked" at once rather than
    // wait when another process does the same: tried again for as long as a lock is waited for.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    while (!exec("PRAGMA journal_mode=WAL")) {
        if ((sqlite3_errcode(db) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp)
            return sqlite3_errmsg(db);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!exec("PRAGMA synchronous=NORMAL") || !exec("BEGIN IMMEDIATE")) return sqlite3_errmsg(db);
    const auto failed = [db, &exec] {
        const std::string why = sqlite3_errmsg(db);
        exec("ROLLBACK");
        return why;
    };
    bool current = false;
    {
        sqlite3_stmt* versions = nullptr;
        if (!exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID") ||
            sqlite3_prepare_v2(db,
                               "SELECT (SELECT value FROM meta WHERE key = 'schema'),"
                               " (SELECT value FROM meta WHERE key = 'readers'),"
                               " (SELECT count(*) FROM sqlite_schema WHERE name = 'folders')",
                               -1, &versions, nullptr) != SQLITE_OK)
            return failed();
        if (sqlite3_step(versions) == SQLITE_ROW)
            current = sqlite3_column_type(versions, 0) == SQLITE_INTEGER &&
                      sqlite3_column_int64(versions, 0) == kFactsCacheSchema &&
                      sqlite3_column_type(versions, 1) == SQLITE_INTEGER &&
                      sqlite3_column_int64(versions, 1) == kReaderVersion &&
                      sqlite3_column_int64(versions, 2) == 1;
        sqlite3_finalize(versions);
    }
    // Written by other readers or in another layout (a file's entry a row, before folders'
    // rows): nothing in it is trusted.
    if (!current) {
        const std::string setVersions = "INSERT OR REPLACE INTO meta VALUES ('schema', " +
                                        std::to_string(kFactsCacheSchema) + "), ('readers', " +
                                        std::to_string(kReaderVersion) + ")";
        if (!exec("DROP TABLE IF EXISTS facts") || !exec("DROP TABLE IF EXISTS folders") ||
            !exec(kCreateFolders) || !exec(setVersions.c_str()))
            return failed();
    }
    if (!exec("COMMIT")) return failed();
    return {};
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp) {
    return StampOfFile(AT_FDCWD, path.c_str(), stamp);
}

bool StampOfFile(int folderFd, const char* name, FileStamp& stamp) {
    int error = 0;
    return StampOfFile(folderFd, name, stamp, error);
}

bool StampOfFile(int folderFd, const char* name, FileStamp& stamp, int& error) {
    struct stat st {};
    error = ::fstatat(folderFd, name, &st, 0) == 0 ? 0 : errno;
    if (error != 0 || !S_ISREG(st.st_mode)) return false;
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
    sqlite3_finalize(select_);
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
    // row of every folder it walks); a failing map only leaves reads as they were.
    cache->exec("PRAGMA mmap_size=1073741824");
    // A new file, made just now or left empty: it holds nothing to look up, and setting it up
    // (a few waits for the disk) is left to the writer, beside the walk, before its first rows.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        cache->setUpByWriter_ = true;
        cache->nothingStored_ = true;
        return cache;
    }
    if (const std::string why = SetUp(db); !why.empty()) return unusable(why);
    if (sqlite3_prepare_v3(db, "SELECT entries FROM folders WHERE folder = ?1 AND options = ?2", -1,
                           SQLITE_PREPARE_PERSISTENT, &cache->select_, nullptr) != SQLITE_OK)
        return unusable(sqlite3_errmsg(db));
    return cache;
}

void FactsCache::searching(const std::vector<std::string>& folders, const std::vector<std::string>& masks) {
    folders_ = folders;
    masks_ = masks;
    if (!failure_.empty() || setUpByWriter_) return;
    sqlite3_stmt* any = nullptr;
    // Where the question cannot be answered, every folder is looked up.
    if (sqlite3_prepare_v2(db_,
                           (std::string("SELECT 1 FROM folders WHERE ") + kUnderFolder + " LIMIT 1").c_str(),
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

bool FactsCache::matchesMasks(std::string_view name) const {
    return std::any_of(masks_.begin(), masks_.end(),
                       [&name](const std::string& mask) { return MatchesMask(name, mask); });
}

bool FactsCache::beginReading(std::size_t reads) {
    if (readsInTransaction_ >= kReadsInTransaction) endReading();
    const bool begin = readsInTransaction_ == 0;
    readsInTransaction_ += reads;
    return !begin || exec("BEGIN") || fail("looking up");
}

void FactsCache::endReading() {
    if (readsInTransaction_ == 0) return;
    readsInTransaction_ = 0;
    exec("COMMIT");
}

void FactsCache::holdRow(Folder& folder) {
    if (nothingStored_ || !failure_.empty() || !beginReading(1)) return;
    BindText(select_, 1, folder.folder);
    sqlite3_bind_int64(select_, 2, folder.options);
    const int step = sqlite3_step(select_);
    if (step == SQLITE_ROW) {
        folder.hadRow = true;
        folder.stored.assign(ColumnBytes(select_, 0));
        // A row that does not parse gives nothing: its files are read again, and it is replaced.
        folder.damaged = !ParseStoredEntries(folder.stored, folder.entries);
        if (folder.damaged) folder.entries.clear();
        folder.fate.assign(folder.entries.size(), Folder::unseen);
        readsInTransaction_ += folder.entries.size();
    } else if (step != SQLITE_DONE) {
        fail("looking up");
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
}

FactsCache::Folder& FactsCache::found(std::string_view folder, std::uint64_t folderHash, unsigned options) {
    if (!open_.empty() && open_.back()->options == options && open_.back()->folder == folder)
        return *open_.back();
    // The files of a folder come one after another: the walk is past the last one.
    if (!open_.empty()) {
        open_.back()->walkedPast = true;
        settle(*open_.back());
    }
    std::unique_ptr<Folder> added;
    if (spare_.empty()) {
        added = std::make_unique<Folder>();
    } else {
        added = std::move(spare_.back());
        spare_.pop_back();
    }
    added->folder.assign(folder);
    added->options = options;
    added->rowKey = RowKey(folderHash, options);
    holdRow(*added);
    open_.push_back(std::move(added));
    return *open_.back();
}

FactsCache::Folder* FactsCache::folderOf(std::string_view folder, unsigned options) {
    // The files read come in the walk's order: their folder is one of the first still open.
    for (const auto& open : open_)
        if (open->options == options && open->folder == folder) return open.get();
    return nullptr;
}

void FactsCache::settle(Folder& folder) {
    if (!folder.walkedPast || folder.settled < folder.found) return;
    for (std::size_t i = 0; i < open_.size(); ++i)
        if (open_[i].get() == &folder) return close(i, true);
}

bool FactsCache::recall(std::string_view folder, std::string_view name, unsigned options,
                        const FileStamp* stamp, FileFacts& facts) {
    // The files of a folder come one after another: its hash is made once.
    if (seenFolder_.empty() || folder != seenFolder_) {
        seenFolder_.assign(folder);
        seenFolderHash_ = FolderHash(folder);
    }
    // The files found tell the prune what is gone; with nothing stored there is nothing to prune.
    if (!nothingStored_) seen_.push_back(EntryHash(seenFolderHash_, name));
    if (!failure_.empty() || writerFailed()) return false;
    Folder& held = found(folder, seenFolderHash_, options);
    ++held.found;
    const auto entry = std::lower_bound(held.entries.begin(), held.entries.end(), name,
                                        [](const StoredEntry& a, std::string_view b) { return a.name < b; });
    if (entry == held.entries.end() || entry->name != name) return false;
    std::uint8_t& fate = held.fate[static_cast<std::size_t>(entry - held.entries.begin())];
    fate = Folder::replaced;
    if (stamp == nullptr || entry->stamp != *stamp) return false;
    // An entry that does not decode is read again, and replaced.
    if (!DecodeFacts(entry->facts, facts)) {
        facts = FileFacts();
        return false;
    }
    fate = Folder::kept;
    ++held.settled;
    return true;
}

void FactsCache::remember(std::string_view folder, std::string_view name, unsigned options,
                          const FileStamp* stamp, const FileFacts* facts) {
    if (!failure_.empty() || writerFailed()) return;
    Folder* held = folderOf(folder, options);
    if (held == nullptr) return;
    ++held->settled;
    if (stamp != nullptr && facts != nullptr) {
        // The clock read for one file in many: a time older than the read only stores fewer.
        if (clockAge_++ % kClockEvery == 0) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            settledBefore_ = Nanoseconds(now) - kSettledNanoseconds;
        }
        if (stamp->changed <= settledBefore_ && held->freshEntries.size() < kMostFreshBytes) {
            factsBytes_.clear();
            AppendFacts(factsBytes_, *facts);
            const auto entryAt = static_cast<std::uint32_t>(held->freshEntries.size());
            const auto nameAt = static_cast<std::uint32_t>(
                AppendStoredEntry(held->freshEntries, StoredEntry{name, *stamp, factsBytes_}));
            held->fresh.push_back(
                Folder::Fresh{nameAt, static_cast<std::uint32_t>(name.size()), entryAt,
                              static_cast<std::uint32_t>(held->freshEntries.size() - entryAt)});
        }
    }
    settle(*held);
}

void FactsCache::close(std::size_t index, bool whole) {
    std::unique_ptr<Folder> folder = std::move(open_[index]);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    rowKeys_.push_back(folder->rowKey);
    if (failure_.empty() && !writerFailed()) makeRow(*folder, whole);
    // Kept for a later folder with the memory of its texts and lists.
    folder->clear();
    if (spare_.size() < kSpareFolders &&
        folder->stored.capacity() + folder->freshEntries.capacity() < kSpareBytes)
        spare_.push_back(std::move(folder));
}

void FactsCache::Folder::clear() {
    folder.clear();
    hadRow = damaged = walkedPast = false;
    stored.clear();
    entries.clear();
    fate.clear();
    fresh.clear();
    freshEntries.clear();
    found = settled = 0;
}

void FactsCache::makeRow(Folder& folder, bool whole) {
    const auto& fresh = folder.fresh;
    // The new entries in the order of their names (the walk's order is the listing's).
    std::vector<std::string_view>& names = names_;
    names.clear();
    for (const Folder::Fresh& entry : fresh)
        names.emplace_back(folder.freshEntries.data() + entry.nameAt, entry.nameSize);
    std::vector<std::uint32_t>& order = order_;
    order.resize(fresh.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(),
              [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    const auto nameAt = [&names, &order](std::size_t j) { return names[order[j]]; };
    // The stored entries that stay and the new ones, in the order of their names. A folder
    // walked whole loses the entries of files not found (those of other masks stay); one left
    // halfway keeps them.
    const auto& entries = folder.entries;
    const auto stays = [&folder, whole, this](std::size_t i) {
        const std::uint8_t fate = folder.fate[i];
        return fate == Folder::kept ||
               (fate == Folder::unseen && !(whole && matchesMasks(folder.entries[i].name)));
    };
    bool changed = folder.damaged || !fresh.empty();
    for (std::size_t i = 0; !changed && i < entries.size(); ++i) changed = !stays(i);
    if (!changed) {
        rowsKept_ += folder.hadRow ? 1 : 0;
        return;
    }
    std::string value;
    value.reserve(folder.stored.size() + folder.freshEntries.size());
    std::size_t files = 0;
    std::size_t i = 0;
    for (std::size_t j = 0; i < entries.size() || j < fresh.size();) {
        if (j < fresh.size() && (i == entries.size() || nameAt(j) <= entries[i].name)) {
            const std::string_view name = nameAt(j);
            if (i < entries.size() && entries[i].name == name) ++i;
            // A name told twice keeps one entry.
            if (j + 1 == fresh.size() || nameAt(j + 1) != name) {
                const Folder::Fresh& entry = fresh[order[j]];
                value.append(folder.freshEntries, entry.entryAt, entry.entrySize);
                ++files;
            }
            ++j;
            continue;
        }
        if (stays(i)) {
            AppendStoredEntry(value, entries[i]);
            ++files;
        }
        ++i;
    }
    rowsKept_ += files > 0 ? 1 : 0;
    if (files == 0 && !folder.hadRow) return;
    queue(Row{std::move(folder.folder), folder.options, std::move(value), files});
}

void FactsCache::queue(Row row) {
    if (writerFailed()) return;
    pendingFiles_ += std::max<std::size_t>(row.files, 1);
    pending_.push_back(std::move(row));
    if (pendingFiles_ >= kBatch) handOver();
}

void FactsCache::flush() {
    while (!open_.empty()) close(0, false);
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
    pendingFiles_ = 0;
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
            if (!WriteRows(db_, pending_, why) && failure_.empty()) failure_ = why;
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
    std::string why;
    const int opened =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        why = std::string("writing: ") + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    } else {
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        // A new file is set up here, which sets synchronous=NORMAL too.
        if (setUpByWriter_) {
            why = SetUp(db);
            if (!why.empty()) why = "\"" + path_ + "\": " + why;
        } else if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
            why = std::string("writing: ") + sqlite3_errmsg(db);
        }
        // The log is copied into the file in small steps while the run goes on, here, so
        // that the copy the last connection makes as it closes, which the run waits for, is
        // short (75 ms at the end of a first run of 20,000 files with the default 1,000 pages).
        const std::string checkpoint =
            "PRAGMA wal_autocheckpoint=" + std::to_string(std::max(1, kCheckpointBytes / PageBytes(db)));
        sqlite3_exec(db, checkpoint.c_str(), nullptr, nullptr, nullptr);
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
        std::vector<Row> batch = std::move(batches_.front());
        batches_.pop_front();
        writing_ = true;
        lock.unlock();
        if (why.empty()) WriteRows(db, batch, why);
        batch.clear();
        lock.lock();
        noteFailure();
        writing_ = false;
        written_.notify_all();
    }
    lock.unlock();
    sqlite3_close_v2(db);
}

void FactsCache::prune() {
    // The walk went to its end: its last folder was walked whole.
    if (!open_.empty()) open_.back()->walkedPast = true;
    for (std::size_t i = 0; i < open_.size();) {
        const Folder& folder = *open_[i];
        if (folder.walkedPast && folder.settled >= folder.found)
            close(i, true);
        else
            ++i;
    }
    flush();
    // Every row under the folders is this run's: nothing is gone.
    if (!failure_.empty() || nothingStored_ || RowsUnder(db_, folders_) == rowsKept_) {
        seen_.clear();
        return;
    }
    // Rows of folders this run did not make: of folders gone or without a file found now, or
    // of other reading options. Each loses the entries of the files not found.
    std::sort(seen_.begin(), seen_.end());
    std::sort(rowKeys_.begin(), rowKeys_.end());
    sqlite3_stmt* under = nullptr;
    if (sqlite3_prepare_v2(
            db_, (std::string("SELECT folder, options, entries FROM folders WHERE ") + kUnderFolder).c_str(),
            -1, &under, nullptr) != SQLITE_OK ||
        !exec("BEGIN")) {
        fail("pruning");
        sqlite3_finalize(under);
        return;
    }
    std::vector<Row> changed;
    std::vector<StoredEntry> entries;
    bool ok = true;
    for (std::size_t i = 0; ok && i < folders_.size(); ++i) {
        const FolderRange range(folders_[i]);
        BindFolder(under, folders_[i], range);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(under)) == SQLITE_ROW) {
            const std::string_view folder = ColumnBytes(under, 0);
            const auto options = static_cast<unsigned>(sqlite3_column_int64(under, 1));
            const std::uint64_t folderHash = FolderHash(folder);
            if (std::binary_search(rowKeys_.begin(), rowKeys_.end(), RowKey(folderHash, options))) continue;
            Row row{std::string(folder), options, {}, 0};
            if (ParseStoredEntries(ColumnBytes(under, 2), entries)) {
                for (const StoredEntry& entry : entries)
                    if (!matchesMasks(entry.name) ||
                        std::binary_search(seen_.begin(), seen_.end(), EntryHash(folderHash, entry.name))) {
                        AppendStoredEntry(row.entries, entry);
                        ++row.files;
                    }
                if (row.files == entries.size()) continue;
            }
            changed.push_back(std::move(row));
        }
        ok = step == SQLITE_DONE;
        sqlite3_reset(under);
    }
    sqlite3_finalize(under);
    exec("COMMIT");
    std::string why;
    if (!ok)
        fail("pruning");
    else if (!changed.empty() && !WriteRows(db_, changed, why) && failure_.empty())
        failure_ = "pruning: " + why;
    seen_.clear();
}

}  // namespace ploq
