// The facts cache seen from ploqmaker-cli list: a warm cache opens no unchanged file, any change
// of a file is seen, and whatever the cache holds or whatever stands at its place, the list is
// the one every file read gives.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/FactsCoding.h"
#include "fixtures/Lame.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::RunCli;
using ploq::test::RunResult;
using ploq::test::TempDir;

constexpr const char* kNote = "ploqmaker-cli: the facts cache could not be used: ";

ploq::test::LameJob Job(const std::string& artist, const std::string& title, double seconds = 1) {
    ploq::test::LameJob job;
    job.seconds = seconds;
    job.artist = artist;
    job.title = title;
    job.album = "Record";
    job.year = "2001";
    job.genre = "Jazz";
    return job;
}

// Three album folders and a single-file one, with differing durations and artists.
void MakeTree(const fs::path& tree) {
    for (int i = 0; i < 9; ++i)
        ploq::test::PlaceMp3(
            Job("Band " + std::to_string(i / 3), "Song " + std::to_string(i), 1 + i % 2),
            tree / ("Band-Album_" + std::to_string(i / 3)) / ("t" + std::to_string(i) + ".mp3"));
    ploq::test::PlaceMp3(Job("Alpha", "Only"), tree / "Single" / "one.mp3");
}

class FactsCacheCli : public ::testing::Test {
protected:
    fs::path tree() const { return dir_ / "tree"; }
    fs::path cacheFile() const { return dir_ / "cache" / "facts.sqlite"; }
    void SetUp() override {
        MakeTree(tree());
        Settle();
    }
    // Files changed in the last two seconds are read but not stored.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

    RunResult list(std::vector<std::string> args, const fs::path& cache) const {
        args.insert(args.begin(), {"list", "--defaults"});
        args.push_back(tree().string());
        return RunCli(args, {.setEnv = {"PLOQ_CACHE=" + cache.string()}});
    }
    RunResult list(std::vector<std::string> args = {}) const { return list(std::move(args), cacheFile()); }
    // The list every file read gives.
    RunResult reference(std::vector<std::string> args = {}) const {
        args.push_back("--no-cache");
        return list(std::move(args), "/dev/null/never-made.sqlite");
    }

    // The number of MP3 files opened while the command runs (inotify on every album folder).
    template <class Run>
    int mp3Opens(Run run) const {
        return mp3Opens(run, tree());
    }
    template <class Run>
    int mp3Opens(Run run, const fs::path& root) const {
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory()) inotify_add_watch(watch, entry.path().c_str(), IN_OPEN);
        run();
        int opens = 0;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string_view(event->name).ends_with(".mp3")) ++opens;
                at += sizeof(inotify_event) + event->len;
            }
        close(watch);
        return opens;
    }

    // The cache's rows: each a folder's entries, for one set of reading options.
    struct Row {
        std::string folder;
        long long options;
        std::string entries;
    };
    std::vector<Row> storedRows() const {
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        if (sqlite3_open_v2(cacheFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT folder, options, entries FROM folders", -1, &select, nullptr) ==
                SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW) {
                const auto bytes = [select](int column) {
                    return std::string(static_cast<const char*>(sqlite3_column_blob(select, column)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
                };
                rows.push_back(Row{bytes(0), sqlite3_column_int64(select, 1), bytes(2)});
            }
        sqlite3_finalize(select);
        sqlite3_close(db);
        return rows;
    }
    // The number of files' entries, of those in folders ending with folder and named name when
    // given; -1 when a row does not parse.
    long long entries(std::string_view folder = "", std::string_view name = "") const {
        long long count = 0;
        for (const Row& row : storedRows()) {
            std::vector<ploq::StoredEntry> stored;
            if (!ploq::ParseStoredEntries(row.entries, stored)) return -1;
            if (row.folder.ends_with(folder))
                count += std::count_if(stored.begin(), stored.end(), [&name](const ploq::StoredEntry& entry) {
                    return name.empty() || entry.name == name;
                });
        }
        return count;
    }
    // Every entry's facts replaced by facts(folder).
    template <class Facts>
    void tamper(Facts facts) const {
        for (const Row& row : storedRows()) {
            std::vector<ploq::StoredEntry> stored;
            ASSERT_TRUE(ploq::ParseStoredEntries(row.entries, stored));
            const std::string replacement = facts();
            std::string value;
            for (ploq::StoredEntry entry : stored) {
                entry.facts = replacement;
                ploq::AppendStoredEntry(value, entry);
            }
            setEntries(row, value);
        }
    }
    void setEntries(const Row& row, const std::string& value) const {
        sqlite3* db = nullptr;
        sqlite3_stmt* update = nullptr;
        ASSERT_EQ(sqlite3_open_v2(cacheFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE folders SET entries = ?1 WHERE folder = ?2 AND options = ?3",
                                     -1, &update, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(update, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_blob(update, 2, row.folder.data(), static_cast<int>(row.folder.size()), SQLITE_STATIC);
        sqlite3_bind_int64(update, 3, row.options);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
    void sql(const std::string& statement) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(cacheFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    TempDir dir_;
};

TEST_F(FactsCacheCli, EveryReadingListsTheSameColdWarmAndWithout) {
    // Each reading with a cache of its own, so that its first run is cold.
    const std::vector<std::vector<std::string>> readings = {
        {"--classic"},
        {"--modern"},
        {"--classic", "--all-tags"},
        {"--classic", "--exact-duration", "--jobs", "1"},
        {"--modern", "--format", "json"},
        {"--classic", "--info", "-t", "%A|%B|%D|%F|%E|%S|%R"},
        {"--modern", "--format", "csv", "--jobs", "3"},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(::testing::PrintToString(reading));
        const auto without = reference(reading);
        ASSERT_EQ(without.status, 0) << without.err;
        const fs::path cache = dir_ / "caches" / (std::to_string(&reading - readings.data()) + ".sqlite");
        RunResult cold, warm;
        EXPECT_EQ(mp3Opens([&] { cold = list(reading, cache); }), 10);
        EXPECT_EQ(mp3Opens([&] { warm = list(reading, cache); }), 0);
        for (const auto* run : {&cold, &warm}) {
            EXPECT_EQ(run->status, 0);
            // The info line's time may differ by a second: the lines before it may not.
            if (std::find(reading.begin(), reading.end(), "--info") != reading.end()) {
                EXPECT_EQ(run->out.substr(0, run->out.find("[---")),
                          without.out.substr(0, without.out.find("[---")));
            } else {
                EXPECT_EQ(run->out, without.out);
            }
            EXPECT_EQ(run->err, without.err);
        }
    }
    // --refresh reads every file again, and leaves the cache as good as before.
    const auto classic = reference({"--classic"});
    ASSERT_EQ(list({"--classic"}).out, classic.out);
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list({"--classic", "--refresh"}).out, classic.out); }), 10);
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list({"--classic"}).out, classic.out); }), 0);
    // --no-cache neither reads nor writes it.
    const auto before = fs::last_write_time(cacheFile());
    EXPECT_GT(mp3Opens([&] { EXPECT_EQ(list({"--classic", "--no-cache"}).status, 0); }), 0);
    EXPECT_EQ(fs::last_write_time(cacheFile()), before);
}

TEST_F(FactsCacheCli, AChangedFileIsReadAgain) {
    ASSERT_EQ(list().status, 0);
    const fs::path single = tree() / "Single" / "one.mp3";

    // Re-tagged in place, the same size, its modification time put back (touch -r): the
    // status-change time still moved.
    struct stat before {};
    ASSERT_EQ(stat(single.c_str(), &before), 0);
    auto bytes = ploq::test::readAll(single);
    // In the ID3v1 tag and the ID3v2 frame, 8-bit or UTF-16.
    for (const std::string_view from : {std::string_view("Alpha"), std::string_view("A\0l\0p\0h\0a", 9)})
        for (std::size_t at = 0; at + from.size() <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, from.data(), from.size()) == 0)
                for (std::size_t i = 0; i < from.size(); i += from.size() == 5 ? 1 : 2)
                    bytes[at + i] = static_cast<std::uint8_t>("Omega"[i / (from.size() == 5 ? 1 : 2)]);
    {
        std::ofstream out(single, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, single.c_str(), times, 0), 0);
    auto retagged = list();
    EXPECT_NE(retagged.out.find("Omega"), std::string::npos) << retagged.out;
    EXPECT_EQ(retagged.out, reference().out);

    // Replaced by another file of the same size and times, on another inode.
    const fs::path other = tree() / "other.tmp";
    fs::copy_file(tree() / "Band-Album_0" / "t0.mp3", other);
    fs::resize_file(other, static_cast<std::uintmax_t>(before.st_size));
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    fs::rename(other, single);
    const auto replaced = list();
    EXPECT_EQ(replaced.out.find("Omega"), std::string::npos) << replaced.out;
    EXPECT_EQ(replaced.out, reference().out);

    // Moved to another folder, and files removed: their entries go with the next run.
    fs::rename(tree() / "Band-Album_1" / "t3.mp3", tree() / "Band-Album_2" / "t3.mp3");
    fs::remove_all(tree() / "Band-Album_0");
    const auto moved = list();
    EXPECT_EQ(moved.out, reference().out);
    // The moved file is stored once it has settled.
    EXPECT_EQ(entries("Band-Album_2", "t3.mp3"), 0);
    Settle();
    ASSERT_EQ(list().out, moved.out);
    EXPECT_EQ(entries("Band-Album_0"), 0);
    EXPECT_EQ(entries("Band-Album_1", "t3.mp3"), 0);
    EXPECT_EQ(entries("Band-Album_2", "t3.mp3"), 1);
    EXPECT_EQ(entries(), 7);
}

// One cache, two readings: the files gone leave the entries of both, though only one of them
// ran since; the other still opens no file that stayed.
TEST_F(FactsCacheCli, FilesGoneLeaveTheEntriesOfEveryReading) {
    ASSERT_EQ(list({"--classic"}).status, 0);
    ASSERT_EQ(list({"--modern"}).status, 0);
    ASSERT_EQ(entries(), 20);
    fs::remove(tree() / "Band-Album_1" / "t3.mp3");
    fs::remove_all(tree() / "Band-Album_0");
    EXPECT_EQ(list({"--classic"}).out, reference({"--classic"}).out);
    EXPECT_EQ(entries("Band-Album_0"), 0);
    EXPECT_EQ(entries("Band-Album_1", "t3.mp3"), 0);
    EXPECT_EQ(entries(), 12);
    const auto modern = reference({"--modern"});
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list({"--modern"}).out, modern.out); }), 0);
}

TEST_F(FactsCacheCli, EntriesOfOtherReadersOrTamperedOnesAreNeverTrusted) {
    const auto truth = reference();
    ASSERT_EQ(list().out, truth.out);
    // Every entry says another artist, in a valid encoding: the one of another file.
    std::string single;
    for (const Row& row : storedRows())
        if (row.folder.ends_with("Single")) {
            std::vector<ploq::StoredEntry> stored;
            ASSERT_TRUE(ploq::ParseStoredEntries(row.entries, stored));
            single = std::string(stored.at(0).facts);
        }
    ASSERT_FALSE(single.empty());
    tamper([&single] { return single; });
    sql("UPDATE meta SET value = value + 1 WHERE key = 'readers'");
    EXPECT_GT(mp3Opens([&] { EXPECT_EQ(list().out, truth.out); }), 0);
    EXPECT_EQ(entries(), 10);
    // Entries that do not decode are read again and replaced; so are the files of a folder
    // whose row does not parse.
    tamper([] { return std::string("\x01\x02\xff"); });
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list().out, truth.out); }), 10);
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list().out, truth.out); }), 0);
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 4U);
    long long damaged = 0;
    for (const Row& row : {rows[0], rows[1]}) {
        std::vector<ploq::StoredEntry> stored;
        ASSERT_TRUE(ploq::ParseStoredEntries(row.entries, stored));
        damaged += static_cast<long long>(stored.size());
    }
    setEntries(rows[0], std::string(rows[0].entries).append("\x05"));
    setEntries(rows[1], rows[1].entries.substr(0, rows[1].entries.size() / 2));
    EXPECT_EQ(entries(), -1);
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list().out, truth.out); }), damaged);
    EXPECT_EQ(entries(), 10);
}

TEST_F(FactsCacheCli, ACacheThatCannotBeUsedIsSaidOnceAndTheListIsRight) {
    const auto truth = reference();
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        bool said;  // the note comes
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& f) { std::ofstream(f) << std::string(5000, 'x'); }, true},
        {"directory", [](const fs::path& f) { fs::create_directories(f / "sub"); }, true},
        // An empty file is an empty database to SQLite: it is set up and used.
        {"empty", [](const fs::path& f) { std::ofstream{f}; }, false},
        // ... set up as the first files are stored: where it cannot be, that is said too.
        {"empty, its log a folder",
         [](const fs::path& f) {
             std::ofstream{f};
             fs::create_directories(f.string() + "-wal");
             fs::create_directories(f.string() + "-journal");
         },
         true},
        {"parent is a file", [](const fs::path& f) { std::ofstream(f.parent_path()) << "x"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir place;
        const fs::path file = place / "cache" / "facts.sqlite";
        fs::create_directories(file.parent_path());
        if (std::string_view(c.name) == "parent is a file") fs::remove(file.parent_path());
        c.make(file);
        const auto r = list({}, file);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, truth.out);
        const auto at = r.err.find(kNote);
        EXPECT_EQ(at != std::string::npos, c.said) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(kNote, at + 1), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; reading every file\n", at), std::string::npos) << r.err;
        }
    }
}

TEST_F(FactsCacheCli, AReadOnlyCacheIsSaidAndLeftAsItWas) {
    const uid_t user = 65534;
    ASSERT_EQ(list().status, 0);
    fs::permissions(dir_.path(), fs::perms::all);
    fs::permissions(tree(), fs::perms::all);
    fs::permissions(cacheFile().parent_path(), fs::perms::all);
    // Written by another user: this one may only read it.
    fs::permissions(cacheFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const auto before = ploq::test::readAll(cacheFile());
    const auto r = RunCli({"list", "--defaults", tree().string()},
                          {.setEnv = {"PLOQ_CACHE=" + cacheFile().string()}, .asUser = user});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference().out);
    EXPECT_NE(r.err.find(kNote), std::string::npos) << r.err;
    EXPECT_EQ(ploq::test::readAll(cacheFile()), before);
}

// A folder of more files than are looked up at once, and a cache that holds entries of other
// folders only (the first run of a tree stamps its files as it reads them).
TEST_F(FactsCacheCli, ABigFolderAndAnotherTreeInOneCache) {
    const fs::path other = dir_ / "other";
    fs::create_directories(other / "Big");
    for (int i = 0; i < 1100; ++i)
        fs::copy_file(tree() / "Band-Album_1" / "t4.mp3", other / "Big" / ("f" + std::to_string(i) + ".mp3"));
    Settle();
    const auto listOther = [&](std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"list", "--defaults"});
        args.push_back(other.string());
        return RunCli(args, {.setEnv = {"PLOQ_CACHE=" + cacheFile().string()}});
    };
    const auto truth = listOther({"--no-cache"});
    ASSERT_EQ(truth.status, 0);
    RunResult run;
    EXPECT_EQ(mp3Opens([&] { run = listOther(); }, other), 1100);
    EXPECT_EQ(run.out, truth.out);
    const auto own = reference();
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list().out, own.out); }), 10);
    EXPECT_EQ(mp3Opens([&] { EXPECT_EQ(list().out, own.out); }), 0);
    EXPECT_EQ(mp3Opens([&] { run = listOther(); }, other), 0);
    EXPECT_EQ(run.out, truth.out);
    EXPECT_EQ(entries(), 1110);
}

TEST_F(FactsCacheCli, TwoRunsAtOnceBothListRight) {
    const auto truth = reference();
    const std::string cli = std::getenv("PLOQ_CLI");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "cold" : "warm");
        const std::string command = "for i in 1 2; do PLOQ_CACHE='" + cacheFile().string() + "' '" + cli +
                                    "' list --defaults '" + tree().string() + "' > '" +
                                    (dir_ / "out").string() + "'$i 2> '" + (dir_ / "err").string() +
                                    "'$i & done; wait";
        ASSERT_EQ(ploq::test::RunProgram("/bin/sh", {"-c", command}).status, 0);
        for (const std::string n : {"1", "2"}) {
            EXPECT_EQ(ploq::test::readText(dir_ / ("out" + n)), truth.out);
            EXPECT_EQ(ploq::test::readText(dir_ / ("err" + n)), truth.err);
        }
    }
    EXPECT_EQ(entries(), 10);
}

}  // namespace
