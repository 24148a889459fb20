// The floor of the make-list benchmark: walks the tree as the make-list command does (files
// matching *.mp3 before subfolders, names beginning with "." skipped) and does for every file
// the least I/O any reader of its tags and first frame needs: open, fstat, one 64 KiB read at
// the start (ID3v2 header and tag, the first frame and its Info/Xing header) and one 3586-byte
// read at the end (an APEv2 footer and an ID3v1 tag), close. Nothing is analysed.
//   ploq-bench-floor [--threads N] [--all-files] FOLDER
// With --all-files every regular file is an audio file (a tree of FLAC, M4A and Opus files).
// With --threads N (default 1) the walk stays on the main thread and hands the paths through a
// bounded queue to N threads that do the per-file I/O, so N requests can be in flight: the floor
// of a concurrent make-list on a cold disk or a slow share. With 1 the walk does the I/O itself.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

bool allFiles = false;  // --all-files: not only *.mp3

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kTailBytes = 3586;  // 3458 bytes before the ID3v1 tag and the tag itself
constexpr unsigned kMaxThreads = 1024;

bool IsMp3(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'p' || ext[2] == 'P') &&
           ext[3] == '3';
}

std::atomic<long long> g_files{0}, g_bytes{0};

void ReadBlocks(const std::string& path, std::vector<unsigned char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::int64_t length = st.st_size;
        long long n = 0;
        const ssize_t head = ::pread(fd, buffer.data(), kHeadBytes, 0);
        if (head > 0) n += head;
        // A file of at most 64 KiB is whole in the first block: its end needs no second read.
        if (length > static_cast<std::int64_t>(kHeadBytes)) {
            const ssize_t tail =
                ::pread(fd, buffer.data(), kTailBytes, length - static_cast<std::int64_t>(kTailBytes));
            if (tail > 0) n += tail;
        }
        g_bytes += n;
        ++g_files;
    }
    ::close(fd);
}

// Paths from the walk to the readers; Push waits while the queue is full.
class PathQueue {
public:
    explicit PathQueue(std::size_t capacity) : capacity_(capacity) {}

    void Push(std::string path) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return paths_.size() < capacity_; });
        paths_.push_back(std::move(path));
        notEmpty_.notify_one();
    }

    // False once the walk is over and every path has been taken.
    bool Pop(std::string& path) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !paths_.empty() || closed_; });
        if (paths_.empty()) return false;
        path = std::move(paths_.front());
        paths_.pop_front();
        notFull_.notify_one();
        return true;
    }

    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<std::string> paths_;
    std::size_t capacity_;
    bool closed_ = false;
};

class Walker {
public:
    explicit Walker(PathQueue* queue) : queue_(queue), buffer_(queue == nullptr ? kHeadBytes : 0) {}

    void Walk(const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return;
        std::vector<std::string> subfolders;
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::string path = folder + "/" + e->d_name;
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {  // some file systems leave the type to a stat
                struct stat st {};
                isDir =
                    ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) subfolders.push_back(path);
            if (allFiles ? !isDir : IsMp3(e->d_name)) {
                if (queue_ != nullptr)
                    queue_->Push(std::move(path));
                else
                    ReadBlocks(path, buffer_);
            }
        }
        ::closedir(dir);
        for (const auto& sub : subfolders) Walk(sub);
    }

private:
    PathQueue* queue_;
    std::vector<unsigned char> buffer_;
};

int Usage() {
    std::fprintf(stderr, "usage: ploq-bench-floor [--threads N] [--all-files] FOLDER   (N from 1 to %u)\n",
                 kMaxThreads);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 1;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0) {
            if (i + 1 >= argc) return Usage();
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (*argv[i] < '0' || *argv[i] > '9' || *end != '\0' || n < 1 || n > kMaxThreads) return Usage();
            threads = static_cast<unsigned>(n);
        } else if (std::strcmp(argv[i], "--all-files") == 0) {
            allFiles = true;
        } else if (folder == nullptr && argv[i][0] != '-') {
            folder = argv[i];
        } else {
            return Usage();
        }
    }
    if (folder == nullptr) return Usage();
    struct stat st {};
    const char* problem = ::stat(folder, &st) != 0 ? std::strerror(errno)
                          : S_ISDIR(st.st_mode)    ? nullptr
                                                   : "not a folder";
    if (problem != nullptr) {
        std::fprintf(stderr, "ploq-bench-floor: %s: %s\n", folder, problem);
        return 1;
    }

    if (threads == 1) {
        Walker(nullptr).Walk(folder);
    } else {
        PathQueue queue(4 * std::size_t{threads});
        std::vector<std::thread> readers;
        for (unsigned t = 0; t < threads; ++t)
            readers.emplace_back([&queue] {
                std::vector<unsigned char> buffer(kHeadBytes);
                std::string path;
                while (queue.Pop(path)) ReadBlocks(path, buffer);
            });
        Walker(&queue).Walk(folder);
        queue.Close();
        for (auto& r : readers) r.join();
    }
    std::printf("%lld files, %lld bytes read\n", g_files.load(), g_bytes.load());
    return 0;
}
