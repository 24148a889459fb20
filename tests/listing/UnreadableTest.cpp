// What the walk could not read: told to the sink once each, with the system's reason, while
// the list stays exactly what it is without anybody listening.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "fixtures/InChild.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/TempDir.h"
#include "listing/AlbumLister.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class Quiet : public ListerSink {
public:
    void status(const std::string&) override {}
};

class Recorder : public Quiet {
public:
    void unreadable(const Unreadable& entry) override { entries.push_back(entry); }
    std::vector<Unreadable> entries;
};

const char* KindName(Unreadable::Kind kind) {
    switch (kind) {
        case Unreadable::Kind::location:
            return "location";
        case Unreadable::Kind::folder:
            return "folder";
        case Unreadable::Kind::file:
            return "file";
    }
    return "?";
}

// The list of a run, without the info line's elapsed time, which may differ between two runs.
std::string ListOf(const ListerOptions& options, ListerSink& sink) {
    ListText list;
    AlbumLister(list, sink).run(options);
    std::string text = list.text();
    return text.substr(0, text.rfind(" files in: "));
}

TEST(Unreadable, EachEntryIsToldOnceWithItsReasonAndTheListStaysTheSame) {
    TempDir dir;
    const auto mp3 = [&dir](const char* name) {
        test::LameJob job;
        job.seconds = 1;
        test::PlaceMp3(job, dir / name);
    };
    mp3("Band-Album/a.mp3");
    mp3("Band-Album/locked.mp3");
    mp3("closed/x.mp3");
    mp3("listed-only/y.mp3");
    mp3("listed-only/inner/z.mp3");
    fs::create_symlink(dir / "nowhere.mp3", dir / "Band-Album/dangling.mp3");
    fs::create_directory_symlink(dir / "closed", dir / "also-closed");
    // Everyone may read the tree (the walk runs as nobody when the tests run as root) but these.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (!e.is_symlink()) fs::permissions(e.path(), fs::perms(e.is_directory() ? 0755 : 0644));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "Band-Album/locked.mp3", fs::perms::none);
    fs::permissions(dir / "closed", fs::perms::none);
    fs::permissions(dir / "listed-only", fs::perms(0444));  // names can be read, nothing opened

    ListerOptions options;
    // A location that does not exist, a file as a location, and the closed folder again.
    options.searchPath = dir.path().string() + ";" + (dir / "missing").string() + ";" +
                         (dir / "Band-Album/a.mp3").string() + ";" + (dir / "closed").string();
    options.lineTemplate = "%A|%F";
    options.widths.fill("0");
    options.addInfoLine = true;

    const auto report = test::RunAsNobody([&] {
        Quiet quiet;
        Recorder recorder;
        const std::string ignored = ListOf(options, quiet);
        const std::string told = ListOf(options, recorder);
        std::string text = ignored == told ? "same list\n" : "lists differ:\n" + ignored + "\n" + told + "\n";
        text += told + "\n--\n";
        for (const auto& e : recorder.entries)
            text += std::string(KindName(e.kind)) + "|" + e.path.substr(dir.path().string().size()) + "|" +
                    std::to_string(e.error) + "|" + e.reason + "\n";
        return text;
    });
    ASSERT_TRUE(report.has_value()) << "the run did not come back from the child";
    const std::string firstLine = report->substr(0, report->find('\n'));
    EXPECT_EQ(firstLine, "same list") << *report;
    // Every entry counts as before: a.mp3, locked.mp3, dangling.mp3 and y.mp3.
    EXPECT_NE(report->find("\nAlbum|0.0\r\n"), std::string::npos) << *report;
    EXPECT_NE(report->find("listed 4\n--\n"), std::string::npos) << *report;

    struct Case {
        const char* kind;
        const char* path;
        int error;
    };
    const Case cases[] = {
        {"location", "/missing", ENOENT},
        {"location", "/Band-Album/a.mp3", ENOTDIR},
        {"folder", "/closed", EACCES},       // also reached through also-closed and as a location
        {"folder", "/listed-only", EACCES},  // neither y.mp3 nor inner told on their own
        {"file", "/Band-Album/locked.mp3", EACCES},
        {"file", "/Band-Album/dangling.mp3", ENOENT},
    };
    std::map<std::string, int> told;
    std::size_t from = report->find("\n--\n") + 4;
    while (from < report->size()) {
        const auto end = report->find('\n', from);
        std::string line = report->substr(from, end - from);
        // The closed folder is told by the path the walk reaches it first, in listing order.
        if (const auto at = line.find("|/also-closed|"); at != std::string::npos)
            line.replace(at, 14, "|/closed|");
        ++told[line];
        from = end + 1;
    }
    std::map<std::string, int> expected;
    for (const auto& c : cases)
        ++expected[std::string(c.kind) + "|" + c.path + "|" + std::to_string(c.error) + "|" +
                   std::strerror(c.error)];
    EXPECT_EQ(told, expected) << *report;
}

TEST(Unreadable, NoteCountsFoldersAndFiles) {
    struct Case {
        std::size_t folders, files;
        const char* note;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "1 folder could not be read"},
        {0, 3, "3 files could not be read"},
        {2, 1, "2 folders and 1 file could not be read"},
        {1, 2, "1 folder and 2 files could not be read"},
    };
    for (const auto& c : cases) EXPECT_EQ(UnreadableNote(c.folders, c.files), c.note);
}

}  // namespace
}  // namespace ploq
