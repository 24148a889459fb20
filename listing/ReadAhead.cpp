#include "listing/ReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace ploq {

namespace {

// Entries held at once for each worker: enough that the workers always find files to read
// while the oldest entry, which all later ones wait for, is still being read.
constexpr std::size_t kEntriesPerWorker = 16;

// Folders waiting to be read ahead at most; those the walk needs last are dropped beyond.
constexpr std::size_t kFoldersAhead = 256;

}  // namespace

ReadAhead::ReadAhead(unsigned jobs, bool automatic, const ReadOptions& options, Consumer consume,
                     Recall recall)
    : options_(options),
      consume_(std::move(consume)),
      recall_(std::move(recall)),
      maxWorkers_(std::max(2u, jobs)),
      automatic_(automatic) {
    window_.resize(kEntriesPerWorker * maxWorkers_);
    for (auto& slot : window_) slot = std::make_unique<Slot>();
    const unsigned first = automatic ? 2u : maxWorkers_;
    try {
        for (unsigned i = 0; i < first; ++i) startWorker();
    } catch (...) {
        stopWorkers();
        throw;
    }
}

ReadAhead::~ReadAhead() {
    stopWorkers();
}

void ReadAhead::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    workAvailable_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void ReadAhead::startWorker() {
    threads_.emplace_back([this] { work(); });
}

void ReadAhead::readFolder(const FolderJob& job, std::vector<char>& buffer) {
    const int fd = ::open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    // Another device is another file system (a mount, maybe a kernel one): the walk decides.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == job.device) {
        if (buffer.empty()) buffer.resize(32 * 1024);
        while (::getdents64(fd, buffer.data(), buffer.size()) > 0) {
        }
    }
    ::close(fd);
}

void ReadAhead::work() {
    ByteFile file;
    std::vector<char> listing;
    // Only a pool that grows needs to know where the bytes come from.
    file.setCacheProbe(automatic_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (todo_.empty() && folders_.empty() && !quit_) {
            ++idle_;
            workAvailable_.wait(lock);
            --idle_;
        }
        if (quit_) return;
        if (!folders_.empty()) {
            // The walk waits for a folder before it adds the files in it: folders first.
            const FolderJob job = std::move(folders_.front());
            folders_.pop_front();
            lock.unlock();
            readFolder(job, listing);
            lock.lock();
            continue;
        }
        Slot& slot = *window_[todo_.front() % window_.size()];
        todo_.pop_front();
        lock.unlock();
        AheadEntry& entry = slot.entry;
        try {
            ByteFile& reader = entry.file ? *entry.file : file;
            ReadAudioFile(reader, entry.openPath, entry.name, options_, entry.facts);
            if (reader.waitedForDevice()) wantMore_.store(true, std::memory_order_relaxed);
            if (!entry.stamped && reader.isOpen()) {
                entry.stamp = reader.stamp();  // what the file was as it was opened
                entry.stamped = true;
            }
            reader.close();
        } catch (...) {
            entry.failure = std::current_exception();
        }
        lock.lock();
        slot.done.store(true, std::memory_order_release);
        if (headWaiting_) headDone_.notify_one();
    }
}

void ReadAhead::addFolders(const std::string& folder, std::uint64_t device,
                           const std::vector<std::string>& names) {
    if (automatic_ && !coldSeen_) return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The walk goes depth first: the folders it just found are the next it needs.
        const std::size_t count = std::min(names.size(), kFoldersAhead);
        for (std::size_t i = count; i-- > 0;)
            folders_.push_front(FolderJob{PathInFolder(folder, names[i]), device});
        if (folders_.size() > kFoldersAhead) folders_.resize(kFoldersAhead);
        wake = idle_ > 0;
    }
    if (wake) workAvailable_.notify_all();
}

AheadEntry& ReadAhead::push() {
    // The slot of the next entry is free once the entry a window earlier was handed over.
    while (added_ - consumed_ == window_.size()) handOverHead();
    Slot& slot = *window_[added_ % window_.size()];
    slot.done.store(false, std::memory_order_relaxed);
    slot.entry = AheadEntry();
    return slot.entry;
}

void ReadAhead::published(bool needsWork) {
    Slot& slot = *window_[added_ % window_.size()];
    const std::size_t sequence = added_++;
    if (needsWork) {
        if (automatic_ && wantMore_.exchange(false, std::memory_order_relaxed)) {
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
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            todo_.push_back(sequence);
            wake = idle_ > 0;
        }
        if (wake) workAvailable_.notify_one();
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
    bool needsWork = found.regularFile && !(recall_ && recall_(found, entry));
    // A path through the walk's open folder is valid only now: the file is opened here.
    if (needsWork && found.openPath != PathInFolder(found.folder, found.name)) {
        int error = 0;
        entry.file = std::make_unique<ByteFile>();
        if (!entry.file->open(found.openPath, &error)) {
            entry.facts.error = error;
            needsWork = false;
        }
    }
    published(needsWork);
}

void ReadAhead::add(const Unreadable& report) {
    push().report = report;
    published(false);
}

void ReadAhead::handOverHead() {
    Slot& slot = *window_[consumed_ % window_.size()];
    if (!slot.done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(mutex_);
        headWaiting_ = true;
        headDone_.wait(lock, [&slot] { return slot.done.load(std::memory_order_acquire); });
        headWaiting_ = false;
    }
    // Handed over even when the consumer throws: the entry is gone either way.
    ++consumed_;
    AheadEntry& entry = slot.entry;
    if (entry.failure) std::rethrow_exception(std::exchange(entry.failure, nullptr));
    consume_(entry);
}

void ReadAhead::handOver() {
    while (consumed_ < added_ && window_[consumed_ % window_.size()]->done.load(std::memory_order_acquire))
        handOverHead();
}

bool ReadAhead::finish(const std::function<bool()>& stop) {
    while (consumed_ < added_) {
        if (stop && stop()) return false;
        handOverHead();
    }
    return true;
}

}  // namespace ploq
