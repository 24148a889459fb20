#include "listing/ReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace ploq {

namespace {

// Entries held at once for each worker: enough that the workers always find files to read
// while the oldest entry, which all later ones wait for, is still being read.
constexpr std::size_t kEntriesPerWorker = 16;

// Folders waiting to be read ahead at most; those the walk needs last are dropped beyond.
constexpr std::size_t kFoldersAhead = 256;

// Folders kept open for the walk at most; beyond, a folder read ahead is closed after its
// listing (the walk opens it again, from memory), so that a low limit of open files is not
// spent on them.
constexpr std::size_t kFoldersHeld = 64;

// A folder's listing kept for the walk at most (about 8,000 entries): a longer one is listed
// again by the walk, so that the folders held cannot take much memory.
constexpr std::size_t kListingKept = 256 * 1024;

// How often a wait looks at the stop request, which a signal handler may set (it cannot wake
// anybody).
constexpr auto kStopLook = std::chrono::milliseconds(20);

// Reads in a row that the workers found in memory before the walk's thread reads again itself.
constexpr unsigned kInMemoryAgain = 32;

// A file now and then whose bytes are not in memory (pages dropped under memory pressure) goes
// to a worker alone; a second one within this many entries of the walk says the files come
// from the device, and they all go to the workers.
constexpr unsigned kOneMissIn = 32;

// Whether path is PathInFolder(folder, name), without making it.
bool IsPathInFolder(const std::string& path, const std::string& folder, const std::string& name) {
    const std::size_t separator = folder == "/" ? 0 : 1;
    return path.size() == folder.size() + separator + name.size() && path.starts_with(folder) &&
           (separator == 0 || path[folder.size()] == '/') && path.ends_with(name);
}

// How long a thread that ran out of work looks for more before it sleeps: on a machine with
// processors to spare, about what the other thread takes for a file or two from memory, so that
// the threads of a pipeline of files in memory seldom sleep and wake each other.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);

// Spins until done() is true or the time is up; returns done().
template <typename Done>
bool SpinFor(std::chrono::microseconds span, const Done& done) {
    const auto until = std::chrono::steady_clock::now() + span;
    for (unsigned round = 1;; ++round) {
        if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) return done();
    }
}

// The processors this process may run on.
unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// How long the end of a stopped run waits for workers still in a read before it leaves them.
constexpr auto kLeaveAfter = std::chrono::milliseconds(300);

struct Slot {
    AheadEntry entry;
    std::atomic<bool> done{false};
};

struct FolderJob {
    std::string path;
    std::uint64_t device = 0;
};

}  // namespace

// Everything a worker touches. Each worker holds it, so a worker left in a read that returns
// long after the run ended writes into memory that is still its own, and nothing else.
struct ReadAhead::Shared {
    Shared(const ReadOptions& theOptions, Reader theReader, std::size_t slots, unsigned workers)
        : options(theOptions), read(std::move(theReader)), ended(workers, false) {
        // The workers' long reads (a frame count) end at the run's own stop, which outlives them.
        options.cancel = &stop;
        window.resize(slots);
        for (auto& slot : window) slot = std::make_unique<Slot>();
        if (!read) read = ReadAudioFile;
    }
    Slot& slot(std::size_t sequence) { return *window[sequence % window.size()]; }
    void work(std::size_t index, bool probe);
    int openFolder(const FolderJob& job, std::vector<char>& buffer, FolderAhead& ahead,
                   std::vector<Checked>& checked);
    ~Shared() {
        for (const auto& [path, folder] : opened)
            if (folder.ahead.fd >= 0) ::close(folder.ahead.fd);
    }

    ReadOptions options;
    Reader read;
    std::atomic<bool> stop{false};              // the run was stopped: no worker takes more work
    std::vector<std::unique_ptr<Slot>> window;  // a ring: sequence number modulo its size
    std::deque<std::size_t> todo;               // entries for the workers to read (under mutex)
    std::deque<FolderJob> folders;              // folders to read ahead, the next needed first (under mutex)
    // The folders read ahead, by path, until the walk takes them (under mutex): waiting in
    // folders, being opened, or opened (the descriptor, -1 when it did not open here).
    enum class Ahead { queued, opening, opened };
    struct OpenedFolder {
        Ahead state = Ahead::queued;
        FolderAhead ahead;             // the descriptor (-1 when it did not open here) and its facts
        std::vector<Checked> checked;  // its files' checks, when taken ahead
    };
    std::unordered_map<std::string, OpenedFolder> opened;
    std::condition_variable folderOpened;
    std::size_t held = 0;  // descriptors in opened
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable headDone;
    std::condition_variable workerEnded;
    bool headWaiting = false;  // the walk's thread waits for the head
    bool quit = false;
    unsigned idle = 0;
    unsigned running = 0;                   // workers started
    unsigned spinning = 0;                  // workers looking for work before they sleep
    std::vector<bool> ended;                // by worker: it returned (under mutex)
    std::atomic<bool> wantMore{false};      // a worker waited for the device
    std::atomic<bool> folderWaited{false};  // ... to open a folder
    std::atomic<bool> statAhead{false};     // folders opened ahead have their files' checks taken
    std::atomic<unsigned> inMemory{0};      // the workers' reads in a row that found their bytes in memory
    // Work added so far (todo and folders), looked at by spinning workers.
    std::atomic<std::size_t> posted{0};
    std::atomic<bool> spin{false};  // idle workers look for work a little before they sleep

    // Whether a worker must be woken for work just added: while files come from memory one
    // awake worker is enough (it looks for more before it sleeps); else any that sleeps.
    bool wakeOne() const { return spin.load(std::memory_order_relaxed) ? idle == running : idle > 0; }
    // An entry for the workers to read: at the queue's end, or at its front (next).
    void queue(std::size_t sequence, bool next) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (next)
                todo.push_front(sequence);
            else
                todo.push_back(sequence);
            posted.fetch_add(1, std::memory_order_relaxed);
            wake = wakeOne();
        }
        if (wake) workAvailable.notify_one();
    }
};

ReadAhead::ReadAhead(unsigned jobs, bool automatic, const ReadOptions& options, Consumer consume,
                     Recall recall, Reader reader)
    : consume_(std::move(consume)),
      recall_(std::move(recall)),
      options_(options),
      cancel_(options.cancel),
      maxWorkers_(std::max(2u, jobs)),
      automatic_(automatic),
      shared_(
          std::make_shared<Shared>(options, std::move(reader), kEntriesPerWorker * maxWorkers_, maxWorkers_)),
      inline_(automatic),
      pipelined_(automatic && ProcessorCount() > 1) {
    own_.setNoWait(true);
    const unsigned first = automatic ? 2u : maxWorkers_;
    try {
        for (unsigned i = 0; i < first; ++i) startWorker();
    } catch (...) {
        stopWorkers();
        throw;
    }
    setInline(inline_);
}

ReadAhead::~ReadAhead() {
    stopWorkers();
}

bool ReadAhead::stopRequested() const {
    return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
}

void ReadAhead::stopWorkers() {
    Shared& shared = *shared_;
    const bool stopped = stopRequested() || shared.stop.load();
    std::vector<bool> ended;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.quit = true;
        if (stopped) shared.stop.store(true);
        shared.workAvailable.notify_all();
        // A stopped run must end now, also when a read does not return: after a short while
        // the workers still reading are left to end on their own.
        if (stopped)
            shared.workerEnded.wait_for(lock, kLeaveAfter, [&shared, this] {
                return std::count(shared.ended.begin(), shared.ended.begin() + threads_.size(), true) ==
                       static_cast<std::ptrdiff_t>(threads_.size());
            });
        ended = shared.ended;
    }
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        if (!stopped || ended[i])
            threads_[i].join();
        else
            threads_[i].detach();
    }
    threads_.clear();
}

void ReadAhead::startWorker() {
    const std::size_t index = threads_.size();
    // Counted before it can go to sleep, so that work added then wakes it while it is the only
    // one; not counted when no thread could be had, so that the others are still woken.
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        ++shared_->running;
    }
    try {
        // Only a pool that grows needs to know where the bytes come from.
        threads_.emplace_back([shared = shared_, index, probe = automatic_] { shared->work(index, probe); });
    } catch (...) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        --shared_->running;
        throw;
    }
}

// Opens and lists the folder, so that the walk finds its listing in memory; the descriptor is
// kept for the walk, at the listing's start, and the listing too, unless it is long (the walk
// then lists the folder again, from the page cache).
int ReadAhead::Shared::openFolder(const FolderJob& job, std::vector<char>& buffer, FolderAhead& ahead,
                                  std::vector<Checked>& checked) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // Opens that wait for the device can overlap: one more worker may wait at the same time.
    if (std::chrono::steady_clock::now() - start >= kFolderOpenWaited)
        folderWaited.store(true, std::memory_order_relaxed);
    if (fd < 0) return -1;
    struct stat& st = ahead.status;
    std::vector<char>& listing = ahead.listing;
    // Another device is another file system (a mount, maybe a kernel one): the walk decides.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == job.device) {
        ahead.statusTaken = true;
        // As the walk asks it of every folder it lists.
        struct stat self {};
        ahead.entryChecked = true;
        ahead.entryRefused = ::fstatat(fd, ".", &self, 0) != 0 && errno == EACCES;
        if (buffer.empty()) buffer.resize(32 * 1024);
        const bool statFiles = statAhead.load(std::memory_order_relaxed);
        ssize_t n;
        bool keep = true;
        while ((n = ::getdents64(fd, buffer.data(), buffer.size())) > 0) {
            keep = keep && listing.size() + static_cast<std::size_t>(n) <= kListingKept;
            if (keep)
                listing.insert(listing.end(), buffer.data(), buffer.data() + n);
            else
                listing.clear();
            for (ssize_t offset = 0; statFiles && offset < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
                offset += entry->d_reclen;
                // Taken as the walk would take them, in the listing's order.
                FileStamp stamp;
                if (entry->d_name[0] != '.' && entry->d_type != DT_DIR &&
                    StampOfFile(fd, entry->d_name, stamp))
                    checked.push_back(Checked{entry->d_name, stamp});
            }
        }
        if (n == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
            ahead.fd = fd;
            return fd;
        }
    }
    ::close(fd);
    ahead = FolderAhead{};
    return -1;
}

void ReadAhead::Shared::work(std::size_t index, bool probe) {
    ByteFile file;
    std::vector<char> listing;
    file.setCacheProbe(probe);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        bool spun = false;
        while (todo.empty() && folders.empty() && !quit) {
            if (!spun && spinning == 0 && spin.load(std::memory_order_relaxed)) {
                // One worker at a time, once, unlocked; counted as awake meanwhile, so that work
                // added then wakes nobody: it is seen as the loop goes on (the end too).
                spun = true;
                ++spinning;
                const std::size_t seen = posted.load(std::memory_order_relaxed);
                lock.unlock();
                SpinFor(kSpinBeforeSleep, [this, seen] {
                    return posted.load(std::memory_order_relaxed) != seen ||
                           stop.load(std::memory_order_relaxed);
                });
                lock.lock();
                --spinning;
                continue;
            }
            ++idle;
            workAvailable.wait(lock);
            --idle;
        }
        if (quit || stop.load(std::memory_order_relaxed)) break;
        if (!folders.empty()) {
            // The walk waits for a folder before it adds the files in it: folders first.
            const FolderJob job = std::move(folders.front());
            folders.pop_front();
            const auto waiting = opened.find(job.path);
            // The walk came to it first: it opens the folder itself.
            if (waiting == opened.end() || waiting->second.state != Ahead::queued) continue;
            waiting->second.state = Ahead::opening;
            lock.unlock();
            std::vector<Checked> checked;
            FolderAhead ahead;
            int fd = openFolder(job, listing, ahead, checked);
            lock.lock();
            if (fd >= 0 && held >= kFoldersHeld) {
                ::close(fd);
                fd = -1;
            } else if (fd >= 0) {
                ++held;
            }
            // The walk waits for a folder being opened, and never takes it away meanwhile.
            OpenedFolder& folder = opened[job.path];
            folder.state = Ahead::opened;
            if (fd >= 0) {
                folder.ahead = std::move(ahead);
                folder.checked = std::move(checked);
            }
            folderOpened.notify_all();
            continue;
        }
        Slot& next = slot(todo.front());
        todo.pop_front();
        lock.unlock();
        AheadEntry& entry = next.entry;
        try {
            ByteFile& reader = entry.file ? *entry.file : file;
            read(reader, entry.openPath, entry.name, options, entry.facts);
            if (reader.waitedForDevice()) {
                wantMore.store(true, std::memory_order_relaxed);
                inMemory.store(0, std::memory_order_relaxed);
            } else if (probe) {
                inMemory.fetch_add(1, std::memory_order_relaxed);
            }
            reader.stampInto(entry.stamp, entry.stamped);  // what the file was as it was opened
            reader.close();
        } catch (...) {
            entry.failure = std::current_exception();
        }
        lock.lock();
        next.done.store(true, std::memory_order_release);
        if (headWaiting) headDone.notify_one();
    }
    ended[index] = true;
    workerEnded.notify_all();
}

bool ReadAhead::missIsCold() {
    const bool cold = added_ < missAt_ + kOneMissIn;
    missAt_ = added_;
    return cold;
}

void ReadAhead::growWhenWaiting() {
    Shared& shared = *shared_;
    // Asked for every file handed over: a plain look first, the exchanges only after a wait.
    if (!automatic_ || (!shared.folderWaited.load(std::memory_order_relaxed) &&
                        !shared.wantMore.load(std::memory_order_relaxed)))
        return;
    const bool folderWaited = shared.folderWaited.exchange(false, std::memory_order_relaxed);
    const bool fileWaited = shared.wantMore.exchange(false, std::memory_order_relaxed);
    if (folderWaited || fileWaited) {
        // A worker's read waited. While the files came from memory, a single one (pages dropped
        // under memory pressure) is not yet the device: a second one soon after it is. A folder
        // that took that long to open is (a share).
        if (pipelined_ && inline_) {
            if (!folderWaited && !missIsCold()) return;
            setInline(false);
        }
        // Reads wait for the device: one more of them can wait at the same time, and the
        // folders are read ahead too. A thread that cannot be had leaves the pool as it is.
        coldSeen_ = true;
        if (threads_.size() < maxWorkers_) {
            try {
                startWorker();
            } catch (const std::system_error&) {
            }
        }
    }
}

void ReadAhead::setStatAhead(bool statAhead) {
    shared_->statAhead.store(statAhead, std::memory_order_relaxed);
}

void ReadAhead::takeCheck(const FoundEntry& found, AheadEntry& entry) {
    if (checked_.empty() || found.folder != checkedFolder_) return;
    // The walk lists the folder as the worker did, so the next check is the one it asks for
    // unless the folder changed in between.
    auto check = checked_.begin() + static_cast<std::ptrdiff_t>(nextChecked_);
    if (nextChecked_ >= checked_.size() || check->name != found.name)
        check = std::find_if(checked_.begin(), checked_.end(),
                             [&found](const Checked& c) { return c.name == found.name; });
    if (check == checked_.end()) return;
    entry.stamp = check->stamp;
    entry.stamped = true;
    nextChecked_ = static_cast<std::size_t>(check - checked_.begin()) + 1;
}

void ReadAhead::addFolders(const std::string& folder, std::uint64_t device,
                           const std::vector<std::string>& names, bool openWaited) {
    if (openWaited) coldSeen_ = true;
    growWhenWaiting();
    // Files that are looked up rather than read are checked by the workers as they open their
    // folders, the other core's work while the walk looks them up.
    if (automatic_ && !coldSeen_ && !shared_->statAhead.load(std::memory_order_relaxed)) return;
    Shared& shared = *shared_;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The walk goes depth first: the folders it just found are the next it needs.
        // Folders opened ahead that the walk did not take (it stopped, or could not come back
        // to them) hold their descriptors until the run ends: only so many are made.
        if (shared.opened.size() >= 2 * kFoldersAhead) return;
        const std::size_t count = std::min(names.size(), kFoldersAhead);
        for (std::size_t i = count; i-- > 0;) {
            std::string path = PathInFolder(folder, names[i]);
            if (path.size() >= PATH_MAX) continue;  // the walk opens it step by step
            if (shared.opened.emplace(path, Shared::OpenedFolder{}).second)
                shared.folders.push_front(FolderJob{std::move(path), device});
        }
        shared.posted.fetch_add(1, std::memory_order_relaxed);
        while (shared.folders.size() > kFoldersAhead) {
            const auto dropped = shared.opened.find(shared.folders.back().path);
            if (dropped != shared.opened.end() && dropped->second.state == Shared::Ahead::queued)
                shared.opened.erase(dropped);
            shared.folders.pop_back();
        }
        wake = shared.wakeOne();
    }
    if (wake) shared.workAvailable.notify_all();
}

void ReadAhead::openedFolder(const std::string& path, FolderAhead& ahead) {
    Shared& shared = *shared_;
    checked_.clear();
    checkedFolder_.clear();
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (shared.opened.empty()) return;
    auto folder = shared.opened.find(path);
    if (folder == shared.opened.end()) return;
    // A worker is opening it: on a share that is a round trip under way, worth the wait.
    while (folder->second.state == Shared::Ahead::opening) {
        if (stopRequested()) {
            shared.stop.store(true);
            throw Stopped{};
        }
        shared.folderOpened.wait_for(lock, kStopLook);
        folder = shared.opened.find(path);
    }
    if (folder->second.state == Shared::Ahead::opened && folder->second.ahead.fd >= 0) {
        --shared.held;
        ahead = std::move(folder->second.ahead);
        checked_ = std::move(folder->second.checked);
        checkedFolder_ = path;
        nextChecked_ = 0;
    }
    shared.opened.erase(folder);
}

AheadEntry& ReadAhead::push() {
    // The slot of the next entry is free once the entry a window earlier was handed over.
    while (added_ - consumed_ == shared_->window.size()) handOverHead();
    Slot& slot = shared_->slot(added_);
    slot.done.store(false, std::memory_order_relaxed);
    // A fresh entry that keeps its texts' memory: the next entry's texts are about as long.
    AheadEntry& entry = slot.entry;
    std::string folder = std::move(entry.folder), name = std::move(entry.name),
                openPath = std::move(entry.openPath);
    // Made anew in place: a move assignment of every field of the facts costs more than the
    // file's own reading from memory.
    std::destroy_at(&entry);
    std::construct_at(&entry);
    folder.clear();
    name.clear();
    openPath.clear();
    entry.folder = std::move(folder);
    entry.name = std::move(name);
    entry.openPath = std::move(openPath);
    return entry;
}

void ReadAhead::published(bool needsWork) {
    Shared& shared = *shared_;
    Slot& slot = shared.slot(added_);
    const std::size_t sequence = added_++;
    if (needsWork) {
        growWhenWaiting();
        shared.queue(sequence, false);
    } else {
        slot.done.store(true, std::memory_order_release);
    }
    handOver();
}

void ReadAhead::add(const FoundEntry& found) {
    AheadEntry& entry = push();
    entry.folder = found.folder;
    entry.name = found.name;
    entry.openPath = found.openPath;
    entry.regularFile = found.regularFile;
    entry.folderUnreadable = found.folderUnreadable;
    if (found.regularFile) takeCheck(found, entry);
    bool needsWork = found.regularFile && !(recall_ && recall_(found, entry));
    if (!needsWork) return published(false);
    const bool shortPath = IsPathInFolder(found.openPath, found.folder, found.name);
    if (!inline_ && noWaitWorks_ && automatic_ &&
        shared_->inMemory.load(std::memory_order_relaxed) >= kInMemoryAgain) {
        setInline(true);
        missAt_ = added_ >= kOneMissIn ? added_ - kOneMissIn : 0;  // as many were just read from memory
    }
    if (inline_ && !pipelined_ && shortPath && readInline(entry)) return published(false);
    // A path through the walk's open folder is valid only now: the file is opened here.
    if (!shortPath) {
        int error = 0;
        entry.file = std::make_unique<ByteFile>();
        if (!entry.file->open(found.openPath, &error)) {
            entry.facts.error = error;
            needsWork = false;
        }
    }
    published(needsWork);
}

bool ReadAhead::readInline(AheadEntry& entry) {
    try {
        shared_->read(own_, entry.openPath, entry.name, options_, entry.facts);
    } catch (...) {
        entry.failure = std::current_exception();
    }
    const bool wouldWait = own_.wouldWait();
    const bool unsupported = own_.noWaitUnsupported();
    if (!wouldWait) own_.stampInto(entry.stamp, entry.stamped);
    own_.close();
    if (!wouldWait) return true;
    // The bytes are not all in memory: a worker reads the file again, as if it had had it first.
    if (missIsCold() || unsupported) {
        setInline(false);
        coldSeen_ = true;
        shared_->inMemory.store(0, std::memory_order_relaxed);
    }
    if (unsupported) noWaitWorks_ = false;
    entry.facts = FileFacts();
    entry.failure = nullptr;
    return false;
}

void ReadAhead::setInline(bool on) {
    inline_ = on;
    Shared& shared = *shared_;
    const bool spin = on && pipelined_;
    if (shared.spin.load(std::memory_order_relaxed) == spin) return;
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.spin.store(spin, std::memory_order_relaxed);
    // From one awake worker to all that there is work for.
    if (!spin && shared.idle > 0 && !shared.todo.empty()) shared.workAvailable.notify_all();
}

bool ReadAhead::helpWithQueued() {
    Shared& shared = *shared_;
    std::size_t sequence = 0;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.todo.empty()) return false;
        sequence = shared.todo.front();
        // A file the walk opened itself (a path valid only then) is left to the workers.
        if (shared.slot(sequence).entry.file) return false;
        shared.todo.pop_front();
    }
    Slot& slot = shared.slot(sequence);
    if (readInline(slot.entry)) {
        slot.done.store(true, std::memory_order_release);
        return true;
    }
    // Not in memory: back to the front of the queue, for a worker.
    shared.queue(sequence, true);
    return false;
}

void ReadAhead::add(const Unreadable& report) {
    push().report = report;
    published(false);
}

void ReadAhead::handOverHead() {
    Shared& shared = *shared_;
    Slot& slot = shared.slot(consumed_);
    const auto headDone = [&slot] { return slot.done.load(std::memory_order_acquire); };
    // Files in memory: rather than wait, this thread reads those still queued (the head first
    // when no worker took it yet), then looks at the head a little before it sleeps.
    if (pipelined_ && inline_ && !headDone()) {
        while (!headDone() && inline_ && !stopRequested() && helpWithQueued()) {
        }
        SpinFor(kSpinBeforeSleep, [&] { return headDone() || stopRequested(); });
    }
    if (!headDone()) {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.headWaiting = true;
        while (!slot.done.load(std::memory_order_acquire)) {
            // A head that a stalled read holds must not hold the stop too.
            if (stopRequested()) {
                shared.headWaiting = false;
                shared.stop.store(true);
                throw Stopped{};
            }
            shared.headDone.wait_for(lock, kStopLook);
        }
        shared.headWaiting = false;
    }
    // Handed over even when the consumer throws: the entry is gone either way.
    ++consumed_;
    AheadEntry& entry = slot.entry;
    if (entry.failure) std::rethrow_exception(std::exchange(entry.failure, nullptr));
    consume_(entry);
}

void ReadAhead::handOver() {
    while (consumed_ < added_ && shared_->slot(consumed_).done.load(std::memory_order_acquire))
        handOverHead();
}

bool ReadAhead::finish(const std::function<bool()>& stop) {
    try {
        while (consumed_ < added_) {
            if (stop && stop()) return false;
            handOverHead();
        }
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

}  // namespace ploq
