#include "listing/ReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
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

// While files' checks are still to be taken, the folders opened ahead of the walk beyond which a
// worker takes those checks rather than open the next folder: the walk must not wait for an
// open, nor find a folder whose files nobody checked.
constexpr std::size_t kOpenBeforeChecks = 4;

// Folders kept open for the walk at most; beyond, a folder read ahead is closed after its
// listing (the walk opens it again, from memory), so that a low limit of open files is not
// spent on them.
constexpr std::size_t kFoldersHeld = 64;

// A folder's listing kept for the walk at most (about 8,000 entries): a longer one is listed
// again by the walk, so that the folders held cannot take much memory.
constexpr std::size_t kListingKept = 256 * 1024;

// Two opens of folders that waited this close together say the folders come from the device.
constexpr auto kOpenWaitsWithin = std::chrono::milliseconds(100);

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

// The checks (stat) of the files of a folder opened ahead. The worker that opened it hands the
// folder over as soon as it is listed and then takes the checks from the listing's end, while
// the walk goes through the same files from its start: whoever comes to a file first takes its
// check, so that the two share a folder's checks instead of the walk waiting for all of them,
// and meet once rather than race each other file by file.
struct ReadAhead::FolderChecks {
    enum State : std::uint8_t {
        free,    // nobody took it yet
        taking,  // the worker is taking it
        taken,   // the worker took it: stamp holds it
        left,    // the walk takes it itself, or it could not be had
    };
    struct File {
        std::uint32_t nameAt = 0;  // in names
        std::uint32_t nameSize = 0;
        FileStamp stamp;
        std::atomic<State> state{free};
    };

    explicit FolderChecks(std::size_t fileCount)
        : files(new File[fileCount]), count(fileCount), before(fileCount) {}
    ~FolderChecks() {
        if (fd >= 0) ::close(fd);
    }
    std::string_view name(const File& file) const { return {names.data() + file.nameAt, file.nameSize}; }
    // The worker's part: the checks nobody took yet, from the last, until it meets the walk or
    // the walk went on to another folder.
    void take(const std::atomic<bool>& stop) {
        for (std::size_t i = before;
             i-- > 0 && !walkLeft.load(std::memory_order_relaxed) && !stop.load(std::memory_order_relaxed);) {
            File& file = files[i];
            State state = free;
            if (!file.state.compare_exchange_strong(state, taking, std::memory_order_acquire)) break;
            check(file);
        }
        ::close(std::exchange(fd, -1));
    }
    // Takes the check of file, which the caller holds (taking); the stat's error, 0 when it
    // found the entry (a regular file or not).
    int check(File& file) {
        int error = 0;
        const bool regular = StampOfFile(fd, names.data() + file.nameAt, file.stamp, error);
        file.state.store(regular ? taken : left, std::memory_order_release);
        return error;
    }

    int fd = -1;        // the worker's own descriptor of the folder (the walk closes the other)
    std::string names;  // the files' names, each ended by a zero byte
    std::unique_ptr<File[]> files;
    std::size_t count = 0;
    std::size_t before = 0;             // the worker's checks go on from here down (those after it are done)
    std::atomic<bool> walkLeft{false};  // the walk went on: the checks still free are not needed
};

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
                   std::shared_ptr<FolderChecks>& checks);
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
        FolderAhead ahead;                     // the descriptor (-1 when it did not open here) and its facts
        std::shared_ptr<FolderChecks> checks;  // its files' checks, when taken ahead
    };
    std::unordered_map<std::string, OpenedFolder> opened;
    std::condition_variable folderOpened;
    // The checks of folders handed over before they were taken, the walk's next first (under
    // mutex): the workers take them when they are not opening folders.
    std::deque<std::shared_ptr<FolderChecks>> checksToTake;
    // Folders opened ahead with checks, not taken by the walk yet (under mutex).
    std::size_t checkedAhead = 0;
    std::atomic<std::size_t> foldersOpened{0};  // folders opened ahead so far, for a waiting walk that spins
    std::size_t held = 0;                       // descriptors in opened
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable headDone;
    std::condition_variable workerEnded;
    bool headWaiting = false;  // the walk's thread waits for the head
    bool quit = false;
    unsigned idle = 0;
    unsigned running = 0;                   // workers started
    unsigned spinning = 0;                  // workers looking for work before they sleep
    unsigned busyWhileSpinning = 1;         // workers busy at once while files come from memory
    std::vector<bool> ended;                // by worker: it returned (under mutex)
    std::atomic<bool> wantMore{false};      // a worker waited for the device
    std::atomic<bool> folderWaited{false};  // ... to open a folder, twice in a short while
    std::atomic<std::chrono::steady_clock::rep> lastOpenWait{0};  // when an open last waited
    std::atomic<bool> statAhead{false};  // folders opened ahead have their files' checks taken
    std::atomic<unsigned> inMemory{0};   // the workers' reads in a row that found their bytes in memory
    // Work added so far (todo and folders), looked at by spinning workers.
    std::atomic<std::size_t> posted{0};
    std::atomic<bool> spin{false};  // idle workers look for work a little before they sleep

    // An open of a folder waited: the device, or a thread held up by another that took its
    // processor; a second one soon after says the device (a share, a cold disk).
    void openWaited(std::chrono::steady_clock::time_point now) {
        const auto at = now.time_since_epoch().count();
        const auto before = lastOpenWait.exchange(at, std::memory_order_relaxed);
        if (before != 0 && at - before < std::chrono::steady_clock::duration(kOpenWaitsWithin).count())
            folderWaited.store(true, std::memory_order_relaxed);
    }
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
      processors_(ProcessorCount()),
      pipelined_(automatic && processors_ > 1) {
    own_.setNoWait(true);
    shared_->busyWhileSpinning = std::max(1u, processors_ - 1);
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
                                  std::shared_ptr<FolderChecks>& checks) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // Opens that wait for the device can overlap: one more worker may wait at the same time.
    const auto end = std::chrono::steady_clock::now();
    if (end - start >= kFolderOpenWaited) openWaited(end);
    if (fd < 0) return -1;
    struct stat& st = ahead.status;
    std::vector<char>& listing = ahead.listing;
    // Another device is another file system (a mount, maybe a kernel one): the walk decides.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == job.device) {
        ahead.statusTaken = true;
        if (buffer.empty()) buffer.resize(32 * 1024);
        const bool statFiles = statAhead.load(std::memory_order_relaxed);
        // The files to check, as the walk will come to them: in the listing's order.
        std::string names;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> files;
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
                if (entry->d_name[0] == '.' || entry->d_type == DT_DIR) continue;
                const std::size_t size = std::strlen(entry->d_name);
                files.emplace_back(static_cast<std::uint32_t>(names.size()),
                                   static_cast<std::uint32_t>(size));
                names.append(entry->d_name, size + 1);
            }
        }
        // A listing kept is not read again: the descriptor's position does not matter then.
        if (n == 0 && (!listing.empty() || ::lseek(fd, 0, SEEK_SET) == 0)) {
            ahead.fd = fd;
            // Its own descriptor for the checks: the walk closes the folder's when it is done.
            const int own = files.empty() ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            int entryError = -1;  // the first check's error: a file found says the folder may be entered
            if (own >= 0) {
                checks = std::make_shared<FolderChecks>(files.size());
                checks->fd = own;
                checks->names = std::move(names);
                for (std::size_t i = 0; i < files.size(); ++i) {
                    checks->files[i].nameAt = files[i].first;
                    checks->files[i].nameSize = files[i].second;
                }
                // The last first, as take() goes.
                FolderChecks::File& last = checks->files[files.size() - 1];
                last.state.store(FolderChecks::taking, std::memory_order_relaxed);
                entryError = checks->check(last);
                checks->before = files.size() - 1;
                // From a device each check is a wait that the walk must not take itself: all
                // of them before the folder is handed over. From memory (spin) the walk and the
                // workers share them.
                if (!spin.load(std::memory_order_relaxed)) checks->take(stop);
            }
            // Whether the folder may be entered, as the walk asks it of every folder it lists.
            ahead.entryChecked = true;
            if (entryError == 0) {
                ahead.entryRefused = false;
            } else {
                struct stat self {};
                ahead.entryRefused = ::fstatat(fd, ".", &self, 0) != 0 && errno == EACCES;
            }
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
        // While files come from memory, the workers busy at once leave the walk a processor: one
        // kept out by the others sleeps at once.
        const auto othersBusy = [this] { return running - idle - spinning - 1; };
        while (((todo.empty() && folders.empty() && checksToTake.empty()) ||
                (spin.load(std::memory_order_relaxed) && othersBusy() >= busyWhileSpinning)) &&
               !quit) {
            if (!spun && spinning == 0 && spin.load(std::memory_order_relaxed) &&
                othersBusy() < busyWhileSpinning) {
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
        if (!folders.empty() && (checksToTake.empty() || checkedAhead < kOpenBeforeChecks)) {
            // The walk waits for a folder before it adds the files in it: folders first.
            const FolderJob job = std::move(folders.front());
            folders.pop_front();
            const auto waiting = opened.find(job.path);
            // The walk came to it first: it opens the folder itself.
            if (waiting == opened.end() || waiting->second.state != Ahead::queued) continue;
            waiting->second.state = Ahead::opening;
            lock.unlock();
            std::shared_ptr<FolderChecks> checks;
            FolderAhead ahead;
            int fd = openFolder(job, listing, ahead, checks);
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
                folder.checks = checks;
            } else {
                checks.reset();
            }
            foldersOpened.fetch_add(1, std::memory_order_release);
            folderOpened.notify_all();
            if (checks) ++checkedAhead;
            if (checks && checks->fd >= 0) checksToTake.push_back(std::move(checks));
            continue;
        }
        if (!checksToTake.empty()) {
            const std::shared_ptr<FolderChecks> checks = std::move(checksToTake.front());
            checksToTake.pop_front();
            lock.unlock();
            checks->take(stop);
            lock.lock();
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
    const bool cold = missAt_ != kNoMiss && added_ < missAt_ + kOneMissIn;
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
        // A read waited. While the files came from memory, a single one (pages dropped under
        // memory pressure, or a thread held up by another that took its processor) is not yet
        // the device: a second one soon after it is. Folders' opens that waited are (a share).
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
    if (!checks_ || found.folder != checkedFolder_) return;
    // The walk lists the folder as the worker did, so the next check is the one it asks for
    // unless the folder changed in between.
    FolderChecks& checks = *checks_;
    std::size_t index = nextChecked_;
    if (index >= checks.count || checks.name(checks.files[index]) != found.name) {
        index = 0;
        while (index < checks.count && checks.name(checks.files[index]) != found.name) ++index;
        if (index == checks.count) return;
    }
    nextChecked_ = index + 1;
    FolderChecks::File& file = checks.files[index];
    FolderChecks::State state = FolderChecks::free;
    // Not taken yet: the look-up takes it (unstamped). Being taken: where the two meet, the
    // worker's stat is as good as done; a worker held up leaves it to the look-up after all.
    if (file.state.compare_exchange_strong(state, FolderChecks::left, std::memory_order_acquire)) return;
    if (state == FolderChecks::taking)
        SpinFor(kSpinBeforeSleep, [&file, &state] {
            state = file.state.load(std::memory_order_acquire);
            return state != FolderChecks::taking;
        });
    if (state != FolderChecks::taken) return;
    entry.stamp = file.stamp;
    entry.stamped = true;
}

void ReadAhead::addFolders(const std::string& folder, std::uint64_t device,
                           const std::vector<std::string>& names, bool openWaited) {
    if (openWaited) shared_->openWaited(std::chrono::steady_clock::now());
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
    // Where no file is read (each one looked up), the folders' opens are what says whether the
    // device is waited for.
    growWhenWaiting();
    Shared& shared = *shared_;
    if (checks_) checks_->walkLeft.store(true, std::memory_order_relaxed);
    checks_.reset();
    checkedFolder_.clear();
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (shared.opened.empty()) return;
    auto folder = shared.opened.find(path);
    if (folder == shared.opened.end()) return;
    // A worker is opening it: on a share that is a round trip under way, worth the wait. From
    // memory it takes microseconds: the walk looks for it a little before it sleeps.
    bool spun = !shared.spin.load(std::memory_order_relaxed);
    while (folder->second.state == Shared::Ahead::opening) {
        if (stopRequested()) {
            shared.stop.store(true);
            throw Stopped{};
        }
        if (!spun) {
            spun = true;
            const std::size_t seen = shared.foldersOpened.load(std::memory_order_relaxed);
            lock.unlock();
            SpinFor(kSpinBeforeSleep, [&shared, seen, this] {
                return shared.foldersOpened.load(std::memory_order_relaxed) != seen || stopRequested();
            });
            lock.lock();
        } else {
            shared.folderOpened.wait_for(lock, kStopLook);
        }
        folder = shared.opened.find(path);
    }
    if (folder->second.state == Shared::Ahead::opened && folder->second.ahead.fd >= 0) {
        --shared.held;
        ahead = std::move(folder->second.ahead);
        checks_ = std::move(folder->second.checks);
        if (checks_) --shared.checkedAhead;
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
        missAt_ = kNoMiss;  // as many were just read from memory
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
    // From one busy worker to all that there is work for.
    if (!spin && shared.idle > 0 &&
        (!shared.todo.empty() || !shared.folders.empty() || !shared.checksToTake.empty()))
        shared.workAvailable.notify_all();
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
