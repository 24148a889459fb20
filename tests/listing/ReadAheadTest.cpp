// Reading files on worker threads: everything a run makes and tells is what the walk makes and
// tells when it reads each file itself, in the same order, whatever the number of workers;
// a stop ends every worker.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "fixtures/InChild.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"
#include "listing/AlbumLister.h"
#include "listing/FactsCache.h"
#include "listing/ReadAhead.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Everything a run tells its sink, in the order told.
class Log : public ListerSink {
public:
    void status(const std::string& text) override {
        events.push_back("status " + text);
        if (onStatus) onStatus(text);
    }
    void warning(const std::string& text) override { events.push_back("warning " + text); }
    void unreadable(const Unreadable& entry) override {
        events.push_back("unreadable " + std::to_string(static_cast<int>(entry.kind)) + " " + entry.path +
                         " " + std::to_string(entry.error));
    }
    void album(const Album& album) override { events.push_back("line " + album.line); }
    void progress(std::int64_t files, std::int64_t folders, const std::string& folder) override {
        events.push_back("progress " + std::to_string(files) + " " + std::to_string(folders) + " " + folder);
    }
    std::vector<std::string> events;
    std::function<void(const std::string&)> onStatus;
};

struct RunRecord {
    std::string list;  // without the info line's elapsed time
    std::vector<std::string> events;
    RunEnd end = RunEnd::completed;
};

RunRecord RunWithJobs(ListerOptions options, unsigned jobs, const std::function<void(Log&)>& prepare = {},
                      const std::atomic<bool>* cancel = nullptr) {
    options.jobs = jobs;
    ListText list;
    Log log;
    if (prepare) prepare(log);
    RunRecord run;
    run.end = AlbumLister(list, log).run(options, cancel);
    run.list = list.text().substr(0, list.text().rfind(" files in: "));
    run.events = std::move(log.events);
    return run;
}

ListerOptions OptionsFor(const fs::path& root) {
    ListerOptions options;
    options.searchPath = root.string();
    options.lineTemplate = "%A|%L|%Y|%G|%D|%B|%F|%C|%S|%E";
    options.widths.fill("0");
    options.addInfoLine = true;
    return options;
}

// The first difference of two runs, for a readable failure.
std::string Difference(const RunRecord& a, const RunRecord& b) {
    if (a.list != b.list) return "lists differ:\n" + a.list + "\n--\n" + b.list;
    for (std::size_t i = 0; i < std::min(a.events.size(), b.events.size()); ++i)
        if (a.events[i] != b.events[i])
            return "event " + std::to_string(i) + ": " + a.events[i] + " | " + b.events[i];
    if (a.events.size() != b.events.size())
        return "event counts differ: " + std::to_string(a.events.size()) + " and " +
               std::to_string(b.events.size());
    return a.end == b.end ? "" : "run ends differ";
}

// The run with every number of workers worth trying against the walk reading alone.
void ExpectSameWithAnyJobs(const ListerOptions& options, std::size_t expectedFiles) {
    const RunRecord alone = RunWithJobs(options, 1);
    EXPECT_NE(alone.list.find("listed " + std::to_string(expectedFiles)), std::string::npos) << alone.list;
    for (unsigned jobs : {0u, 2u, 3u, 32u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        EXPECT_EQ(Difference(alone, RunWithJobs(options, jobs)), "");
    }
}

void Mp3(const fs::path& at, int seconds = 1, std::string artist = {}) {
    test::LameJob job;
    job.seconds = seconds;
    job.artist = std::move(artist);
    test::PlaceMp3(job, at);
}

void Write(const fs::path& at, const std::string& bytes) {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << bytes;
}

TEST(ReadAhead, ManySmallAlbumsGiveTheSameRun) {
    TempDir dir;
    std::size_t files = 0;
    for (int album = 0; album < 40; ++album)
        for (int track = 0; track < 1 + album % 4; ++track, ++files)
            Mp3(dir / ("Group" + std::to_string(album % 3)) / ("Band_" + std::to_string(album) + "-Album") /
                    (std::to_string(track) + ".mp3"),
                1 + track % 2, track == 0 ? "" : "Artist " + std::to_string(album % 3));
    ExpectSameWithAnyJobs(OptionsFor(dir.path()), files);
}

TEST(ReadAhead, OneHugeFolderGivesTheSameRun) {
    TempDir dir;
    // More entries than any window of entries held at once.
    for (int i = 0; i < 700; ++i) Mp3(dir / "Band-Huge" / ("t" + std::to_string(i) + ".mp3"), 1 + i % 3);
    ExpectSameWithAnyJobs(OptionsFor(dir.path()), 700);
}

TEST(ReadAhead, FilesAndFoldersInterleavedWithOddEntriesGiveTheSameRun) {
    TempDir dir;
    const fs::path a = dir / "A-One";
    Mp3(a / "1.mp3");
    Mp3(a / "B-Two/2.mp3", 2);
    Mp3(a / "B-Two/C-Three/3.mp3");
    Mp3(a / "4.mp3", 3);
    Mp3(a / "D-Four/5.mp3");
    Write(a / "notes.txt", "not listed");
    Write(a / "garbage.mp3", std::string(5000, 'x'));  // no audio: counts, adds nothing
    Write(a / "B-Two/empty.mp3", "");
    Mp3(a / "Folder.mp3/6.mp3");  // a folder named like a file: reported and walked
    ASSERT_TRUE(test::MakeFifo(a / "B-Two/pipe.mp3"));
    fs::create_symlink(dir / "gone.mp3", a / "D-Four/dangling.mp3");  // a file that vanished
    fs::create_directory_symlink(a / "B-Two", a / "D-Four/loop");     // walked once
    Mp3(dir / "Z-Last/7.mp3");
    ListerOptions options = OptionsFor(dir.path());
    // A location twice and one that does not exist.
    options.searchPath += ";" + (dir / "missing").string() + ";" + a.string();
    ExpectSameWithAnyJobs(options, 12);
}

TEST(ReadAhead, EveryOptionGivesTheSameRun) {
    TempDir dir;
    for (int i = 0; i < 30; ++i)
        Mp3(dir / ("Band-" + std::to_string(i / 4)) / (std::to_string(i) + ".mp3"), 1 + i % 3);
    ListerOptions options = OptionsFor(dir.path());
    options.exactDuration = true;
    options.modernTags = true;
    options.roundSize = true;
    ExpectSameWithAnyJobs(options, 30);
}

TEST(ReadAhead, UnreadableFilesAndFoldersAreToldInTheWalksOrder) {
    TempDir dir;
    Mp3(dir / "Band-Album/a.mp3");
    Mp3(dir / "Band-Album/locked.mp3");
    Mp3(dir / "Band-Album/z.mp3");
    Mp3(dir / "closed/x.mp3");
    Mp3(dir / "listed-only/y.mp3");
    Mp3(dir / "listed-only/inner/z.mp3");
    Mp3(dir / "Other-Album/b.mp3");
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms(e.is_directory() ? 0755 : 0644));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "Band-Album/locked.mp3", fs::perms::none);
    fs::permissions(dir / "closed", fs::perms::none);
    fs::permissions(dir / "listed-only", fs::perms(0444));
    const ListerOptions options = OptionsFor(dir.path());
    const auto report = test::RunAsNobody([&] {
        const RunRecord alone = RunWithJobs(options, 1);
        std::string text;
        for (unsigned jobs : {0u, 2u, 16u}) {
            const std::string difference = Difference(alone, RunWithJobs(options, jobs));
            if (!difference.empty()) text += "jobs " + std::to_string(jobs) + ": " + difference + "\n";
        }
        std::size_t told = 0;
        for (const auto& event : alone.events) told += event.rfind("unreadable ", 0) == 0 ? 1 : 0;
        return text + "told " + std::to_string(told);
    });
    ASSERT_TRUE(report.has_value()) << "the runs did not come back from the child";
    // locked.mp3, closed, listed-only.
    EXPECT_EQ(*report, "told 3");
}

TEST(ReadAhead, AFileBeyondTheLongestPathIsReadAsTheWalkReadsIt) {
    TempDir dir;
    // A chain of folders longer than any path the system opens whole, a real file at its end.
    const std::string name(200, 'd');
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    test::LameJob job;
    job.seconds = 2;
    std::ifstream in(test::EncodedOnce(job), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const int out = openat(fd, "deep.mp3", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(out);
    close(fd);

    const ListerOptions options = OptionsFor(dir.path());
    const RunRecord alone = RunWithJobs(options, 1);
    EXPECT_NE(alone.list.find("|128|"), std::string::npos) << "the deep file was not read:\n" << alone.list;
    EXPECT_EQ(Difference(alone, RunWithJobs(options, 4)), "");
    // Removing the chain needs short steps too.
    std::function<void(int)> removeAll = [&](int parent) {
        const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
        if (child < 0) return;
        removeAll(child);
        unlinkat(child, "deep.mp3", 0);
        close(child);
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    };
    const int root = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    removeAll(root);
    close(root);
}

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(ReadAhead, AStopEndsTheRunAndEveryWorkerAsTheWalkAloneWould) {
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        Mp3(dir / ("Band-" + std::to_string(i / 100)) / ("t" + std::to_string(i) + ".mp3"));
    ListerOptions options = OptionsFor(dir.path());
    std::atomic<bool> cancel{false};
    const auto stopAt150 = [&cancel](Log& log) {
        cancel = false;
        log.onStatus = [&cancel](const std::string& text) {
            if (text.rfind("processing #150:", 0) == 0) cancel = true;
        };
    };
    const std::size_t threadsBefore = ThreadCount();
    const RunRecord alone = RunWithJobs(options, 1, stopAt150, &cancel);
    ASSERT_EQ(alone.end, RunEnd::stopped);
    EXPECT_EQ(alone.events.back(), "status stopped after 151 files");
    for (unsigned jobs : {0u, 2u, 32u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        EXPECT_EQ(Difference(alone, RunWithJobs(options, jobs, stopAt150, &cancel)), "");
        EXPECT_EQ(ThreadCount(), threadsBefore) << "workers left running";
    }
    // A stop before the first entry: nothing read, every worker ended.
    cancel = true;
    options.jobs = 8;
    ListText list;
    Log log;
    EXPECT_EQ(AlbumLister(list, log).run(options, &cancel), RunEnd::stopped);
    EXPECT_EQ(log.events.back(), "status stopped after 0 files");
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// A read that does not return (a share that stopped answering) holds neither the stop nor the
// end of the run: the wait for it looks at the stop request, and the worker left in it ends on
// its own once the read returns, writing only into what it shares with the other workers.
TEST(ReadAhead, AStopDuringAReadThatDoesNotReturnEndsTheRun) {
    struct Latch {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        std::atomic<bool> entered{false};
        void release() {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            released.notify_all();
        }
    };
    const std::size_t threadsBefore = ThreadCount();
    // A number of jobs that was chosen: every file goes to the workers.
    for (const unsigned jobs : {2u, 16u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const auto latch = std::make_shared<Latch>();
        // Shared with the reader: the worker left behind may run it after this scope ended.
        const ReadAhead::Reader reader = [latch](ByteFile&, const std::string&, std::string_view name,
                                                 const ReadOptions&, FileFacts& facts) {
            if (name == "stuck.mp3") {
                latch->entered = true;
                std::unique_lock<std::mutex> lock(latch->mutex);
                latch->released.wait(lock, [&latch] { return latch->open; });
            }
            facts.bytes = static_cast<std::int64_t>(name.size());
        };
        // Should the run wait for the read after all, it is let go, and the test fails.
        std::atomic<bool> ended{false}, rescued{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 1000 && !ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended) {
                rescued = true;
                latch->release();
            }
        });
        std::atomic<bool> cancel{false};
        std::vector<std::string> consumed;
        std::atomic<std::size_t> consumedCount{0};
        {
            ReadAhead ahead(
                jobs, false, ReadOptions{false, false, false, &cancel},
                [&consumed, &consumedCount](AheadEntry& entry) {
                    consumed.push_back(entry.name);
                    ++consumedCount;
                },
                {}, reader);
            const std::string folder = "/music/Album";
            for (const char* name : {"1.mp3", "2.mp3", "stuck.mp3", "3.mp3", "4.mp3"}) {
                const std::string file = name, path = PathInFolder(folder, file);
                ahead.add(FoundEntry{folder, file, path, true});
            }
            // The stop comes once the run waits for the stuck read: the files ahead of it are
            // handed on (another worker may still be reading one when the stuck read begins).
            std::thread stopper([&] {
                while (!latch->entered || consumedCount < 2) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                cancel = true;  // as a signal handler sets it: nobody is woken
            });
            EXPECT_FALSE(ahead.finish([] { return false; }));
            stopper.join();
        }
        ended = true;
        watchdog.join();
        EXPECT_FALSE(rescued) << "the run waited for the read that does not return";
        EXPECT_EQ(consumed, (std::vector<std::string>{"1.mp3", "2.mp3"}));
        // The worker ends once its read returns.
        latch->release();
        for (int i = 0; i < 500 && ThreadCount() != threadsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

// Drops the file's bytes from the page cache, so that its next read waits for the disk.
void Evict(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The walk's thread reads the files whose bytes are in memory itself and leaves the others to
// the workers, from the first of them on: a tree with runs of files in memory and runs of files
// on the disk gives the run the walk alone gives.
// A run that looks its files up takes their checks from the worker that opened their folder
// ahead: each file gets its own, in whatever order the walk asks, and a file the worker did not
// see (made since) gets none, so the look-up takes it itself. With files in memory (automatic
// jobs) the worker hands the folder over before its checks and the walk takes those it comes
// to first: never a check of another file, never one taken twice over.
void FilesOfAFolderOpenedAheadComeWithTheirOwnChecks(bool automatic) {
    TempDir dir;
    const fs::path album = dir / "album";
    for (int i = 0; i < 6; ++i) Write(album / ("f" + std::to_string(i) + ".mp3"), std::string(100 + i, 'x'));
    fs::create_directories(album / "sub");
    struct stat rootStat {};
    ASSERT_EQ(::stat(dir.path().c_str(), &rootStat), 0);
    std::vector<std::string> names, wrong, unchecked, handed;
    ReadAhead ahead(
        automatic ? kAutomaticJobs : 2, automatic, ReadOptions{},
        [&handed](AheadEntry& entry) { handed.push_back(entry.name); },
        [&](const FoundEntry& found, AheadEntry& entry) {
            FileStamp own;
            if (!entry.stamped)
                unchecked.push_back(found.name);
            else if (!StampOfFile(found.openPath, own) || !(own == entry.stamp))
                wrong.push_back(found.name);
            return true;  // looked up: nothing to read
        });
    ahead.setStatAhead(true);
    int fd = -1;
    for (int attempt = 0; attempt < 200 && fd < 0; ++attempt) {
        ahead.addFolders(dir.path().string(), static_cast<std::uint64_t>(rootStat.st_dev), {"album"});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FolderAhead opened;
        ahead.openedFolder((album).string(), opened);
        fd = opened.fd;
    }
    ASSERT_GE(fd, 0) << "no worker opened the folder";
    for (const auto& entry : fs::directory_iterator(album))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    Write(album / "late.mp3", "made after the folder was read ahead");
    names.push_back("late.mp3");
    std::reverse(names.begin(), names.end());
    const std::string folder = album.string();
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        ahead.add(FoundEntry{folder, name, path, true, false, fd});
    }
    EXPECT_TRUE(ahead.finish([] { return false; }));
    ::close(fd);
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(handed, names);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    if (automatic) {
        EXPECT_NE(std::find(unchecked.begin(), unchecked.end(), "late.mp3"), unchecked.end());
    } else {
        EXPECT_EQ(unchecked, std::vector<std::string>{"late.mp3"});
    }
}

TEST(ReadAhead, FilesOfAFolderOpenedAheadComeWithTheirOwnChecks) {
    FilesOfAFolderOpenedAheadComeWithTheirOwnChecks(false);
}

TEST(ReadAhead, FilesOfAFolderOpenedAheadShareTheirChecksWithTheWalk) {
    FilesOfAFolderOpenedAheadComeWithTheirOwnChecks(true);
}

// Files whose bytes are in memory: with one processor the walk's thread reads them itself, as
// handing them over costs more than reading them; with more, a worker reads them beside the
// walk, which reads those still queued whenever it would wait. Either way each file is read
// once and handed over in the walk's order.
TEST(ReadAhead, FilesInMemoryAreReadBesideTheWalkWhenAProcessorIsFree) {
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    for (const int processors : {1, 2}) {
        if (CPU_COUNT(&original) < processors) GTEST_SKIP() << "one processor only";
        SCOPED_TRACE(std::to_string(processors) + " processors");
        // The first processors this thread may use, for it and the workers it starts.
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        std::mutex mutex;
        std::multiset<std::string> read;
        std::size_t readHere = 0;
        const std::thread::id walk = std::this_thread::get_id();
        const ReadAhead::Reader reader = [&](ByteFile&, const std::string&, std::string_view name,
                                             const ReadOptions&, FileFacts& facts) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));  // a read that takes a while
            std::lock_guard<std::mutex> lock(mutex);
            read.emplace(name);
            if (std::this_thread::get_id() == walk) ++readHere;
            facts.bytes = static_cast<std::int64_t>(name.size());
        };
        std::vector<std::string> names, consumed;
        {
            ReadAhead ahead(
                kAutomaticJobs, true, ReadOptions{},
                [&consumed](AheadEntry& entry) {
                    EXPECT_EQ(entry.facts.bytes, static_cast<std::int64_t>(entry.name.size()));
                    consumed.push_back(entry.name);
                },
                {}, reader);
            for (int i = 0; i < 3000; ++i) {
                const std::string folder = "/music/Album " + std::to_string(i / 10),
                                  name = std::to_string(i) + ".mp3";
                names.push_back(name);
                ahead.add(FoundEntry{folder, name, PathInFolder(folder, name), true});
            }
            EXPECT_TRUE(ahead.finish([] { return false; }));
        }
        ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
        EXPECT_EQ(consumed, names);
        EXPECT_EQ(read, std::multiset<std::string>(names.begin(), names.end()));
        if (processors == 1)
            EXPECT_EQ(readHere, names.size());
        else
            EXPECT_LT(readHere, names.size()) << "no worker read anything";
    }
}

TEST(ReadAhead, FilesPartlyInMemoryGiveTheSameRun) {
    TempDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 240; ++i) {
        files.push_back(dir / ("Band-" + std::to_string(i / 20)) / ("t" + std::to_string(i) + ".mp3"));
        Mp3(files.back(), 1 + i % 3, "Artist " + std::to_string(i / 20));
    }
    ListerOptions options = OptionsFor(dir.path());
    options.exactDuration = true;
    const RunRecord alone = RunWithJobs(options, 1);
    // Whether this file system can drop a file's bytes and say so without waiting.
    Evict(files[0]);
    ByteFile probe;
    probe.setNoWait(true);
    ASSERT_TRUE(probe.open(files[0].string()));
    std::uint8_t byte = 0;
    if (probe.read(&byte, 1) >= 0 || !probe.wouldWait())
        GTEST_SKIP() << "the page cache of " << dir.path() << " cannot be dropped or asked";
    EXPECT_EQ(probe.readError(), EAGAIN);
    probe.close();
    // Runs of 7 files out of memory, in two phases; then runs longer than the workers need
    // before the walk's thread reads again itself.
    const int runs[] = {7, 7, 100};
    for (int phase = 0; phase < 3; ++phase) {
        const int run = runs[phase];
        SCOPED_TRACE("runs of " + std::to_string(run) + ", phase " + std::to_string(phase));
        for (std::size_t i = 0; i < files.size(); ++i)
            if (static_cast<int>(i) / run % 2 == phase % 2) Evict(files[i]);
        EXPECT_EQ(Difference(alone, RunWithJobs(options, 0)), "");
    }
}

TEST(ReadAhead, FilesVanishingDuringTheRunEndItCleanly) {
    TempDir dir;
    for (int i = 0; i < 200; ++i)
        Mp3(dir / ("Band-" + std::to_string(i / 20)) / ("t" + std::to_string(i) + ".mp3"));
    // Each status removes a file further on, which the workers may have read or not yet.
    const RunRecord run = RunWithJobs(OptionsFor(dir.path()), 0, [&dir](Log& log) {
        log.onStatus = [&dir](const std::string& text) {
            if (text.rfind("processing #", 0) != 0) return;
            const int n = std::stoi(text.substr(12));
            std::error_code ignored;
            fs::remove(
                dir / ("Band-" + std::to_string((n + 30) / 20)) / ("t" + std::to_string(n + 30) + ".mp3"),
                ignored);
        };
    });
    EXPECT_EQ(run.end, RunEnd::completed);
    EXPECT_EQ(
        run.events.back(),
        "status " +
            std::to_string(std::count_if(run.events.begin(), run.events.end(),
                                         [](const std::string& e) { return e.rfind("line ", 0) == 0; }) +
                           2) +
            " rows");
}

}  // namespace
}  // namespace ploq

namespace ploq {
namespace {

// With the facts cache, cold and warm, every number of workers makes and tells what the walk
// alone makes and tells without it; a stopped run keeps what it stored, and a full run after it
// is right.
TEST(ReadAhead, TheFactsCacheChangesNothingARunMakesOrTells) {
    TempDir dir;
    for (int i = 0; i < 120; ++i)
        Mp3(dir / ("Band-" + std::to_string(i / 40)) / ("t" + std::to_string(i) + ".mp3"), 1 + i % 2,
            "Artist " + std::to_string(i / 40));
    // Files changed in the last two seconds are read but not stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ListerOptions options = OptionsFor(dir.path());
    const RunRecord without = RunWithJobs(options, 1);
    std::atomic<bool> cancel{false};
    const auto stopAt60 = [&cancel](Log& log) {
        cancel = false;
        log.onStatus = [&cancel](const std::string& text) {
            if (text.rfind("processing #60:", 0) == 0) cancel = true;
        };
    };
    for (unsigned jobs : {1u, 0u, 3u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        options.factsCache = (dir / ("cache-" + std::to_string(jobs) + ".sqlite")).string();
        EXPECT_EQ(RunWithJobs(options, jobs, stopAt60, &cancel).end, RunEnd::stopped);
        // What the stopped run took before the stop is there and right: the 60 entries before
        // the one read while the stop came.
        std::string reason;
        {
            auto cache = FactsCache::Open(options.factsCache, reason);
            ASSERT_TRUE(cache) << reason;
            int stored = 0;
            for (int i = 0; i < 120; ++i) {
                const std::string folder = (dir / ("Band-" + std::to_string(i / 40))).string();
                const std::string name = "t" + std::to_string(i) + ".mp3";
                FileStamp stamp;
                ASSERT_TRUE(StampOfFile(folder + "/" + name, stamp));
                FileFacts facts;
                if (!cache->recall(folder, name, 0, &stamp, facts)) continue;
                ++stored;
                EXPECT_EQ(facts.tag(TagField::artist).text.utf8, "Artist " + std::to_string(i / 40));
            }
            EXPECT_EQ(stored, 60);
        }
        for (const char* run : {"after the stop", "warm"}) {
            SCOPED_TRACE(run);
            EXPECT_EQ(Difference(without, RunWithJobs(options, jobs)), "");
        }
    }
}

}  // namespace
}  // namespace ploq
