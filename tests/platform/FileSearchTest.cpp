#include "platform/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/InChild.h"
#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"
#include "platform/Errors.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Found {
    std::string folder, name, openPath;
    bool regular;
};

struct WalkResult {
    std::vector<Found> found;
    int completed = 0;
};

WalkResult Walk(const std::string& location, const std::string& mask = "*.mp3") {
    WalkResult run;
    FileSearch search;
    search.setMask(mask);
    search.setLocation(location);
    search.onFound = [&run](const FoundEntry& e) {
        run.found.push_back({e.folder, e.name, e.openPath, e.regularFile});
    };
    search.onComplete = [&run] { ++run.completed; };
    search.start();
    return run;
}

// The names of a folder in the order the directory listing returns them.
std::vector<std::string> ListingOrder(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

TEST(MatchesMask, FollowsTheGlobRuleIgnoringCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"a.mp3", "*.mp3", true}, {"A.MP3", "*.mp3", true},     {"x.Mp3", "*.mp3", true},
        {".mp3", "*.mp3", true},  {"a.mp3.mp3", "*.mp3", true}, {"a.mp3x", "*.mp3", false},
        {"a.mp", "*.mp3", false}, {"mp3", "*.mp3", false},      {"a.b", "?.?", true},
        {"ab.b", "?.?", false},   {"anything", "*", true},      {"", "*", true},
        {"aXbXc", "a*b*c", true}, {"aXbXd", "a*b*c", false},    {"\xc3\xa9.MP3", "*.mp3", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
}

TEST(SplitLocation, MakesEachFolderAbsoluteAndSearchesEqualPathsOnce) {
    struct Case {
        const char* location;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"", {"/cur/dir"}},
        {";", {"/cur/dir"}},  // the single ";" at the end is ignored
        {"music;", {"/cur/dir/music"}},
        {"music;;", {"/cur/dir/music", "/cur/dir"}},  // an empty entry is the current folder
        {";music", {"/cur/dir", "/cur/dir/music"}},
        {"/a/./b/../c/", {"/a/c"}},
        {"../..;/..", {"/"}},
        {"/m;/m/;/m/.;/M", {"/m", "/M"}},  // exact comparison: case counts
        {"b;/x;a", {"/cur/dir/b", "/x", "/cur/dir/a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLocation(c.location, "/cur/dir"), c.folders) << c.location;
    EXPECT_EQ(SplitLocation("rel;/abs", ""), std::vector<std::string>{"/abs"});
}

TEST(FileSearch, AWildcardThrowsWithTheMessageBeforeAnythingIsWalked) {
    TempDir dir;
    dir.write("a.mp3", "x");
    FileSearch search;
    search.setLocation(dir.path().string());
    for (const std::string& location : {dir.path().string() + "/*", "c?;" + dir.path().string()}) {
        try {
            search.setLocation(location);
            FAIL() << "no error for " << location;
        } catch (const FindFileError& e) {
            EXPECT_EQ(std::string(e.what()), location + "\n\rlocation cannot to be contained wildcards");
        }
    }
    EXPECT_EQ(search.folders(), std::vector<std::string>{dir.path().string()});
}

// Files of a folder before its subfolders, in listing order; each subfolder walked whole
// before the next; hidden names skipped; a folder named like the mask reported and walked.
TEST(FileSearch, ReportsEntriesInListingOrderDepthFirst) {
    TempDir dir;
    const std::string root = dir.path().string();
    for (const char* name : {"a.mp3", "B.MP3", "notes.txt", "c.Mp3", ".hidden.mp3", "x/1.mp3", "x/y/2.mp3",
                             "x/y/3.mp3", "z/4.mp3", "x.mp3/inside.mp3", ".dotdir/5.mp3", "w/nothing.txt"})
        dir.write(name, "data");

    const WalkResult run = Walk(root);
    EXPECT_EQ(run.completed, 1);

    // Expected order built from the listing order of every folder.
    std::vector<std::pair<std::string, std::string>> expected;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        std::vector<std::string> subfolders;
        for (const auto& name : ListingOrder(folder)) {
            if (name[0] == '.') continue;
            if (MatchesMask(name, "*.mp3")) expected.emplace_back(folder, name);
            if (fs::is_directory(folder + "/" + name)) subfolders.push_back(name);
        }
        for (const auto& sub : subfolders) walk(folder + "/" + sub);
    };
    walk(root);

    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : run.found) got.emplace_back(f.folder, f.name);
    EXPECT_EQ(got, expected);
    ASSERT_EQ(got.size(), 9u);  // a, B, c, the folder x.mp3, inside, 1, 2, 3, 4
    for (const auto& f : run.found) {
        EXPECT_EQ(f.openPath, f.folder + "/" + f.name);
        EXPECT_EQ(f.regular, f.name != "x.mp3") << f.name;
    }
}

// Whoever reads ahead of the walk learns each folder's subfolders, in the order they are walked,
// after the folder's entries and before the first subfolder's; never those of a folder that
// cannot be entered. What the hook throws changes nothing.
TEST(FileSearch, TellsTheSubfoldersAboutToBeWalked) {
    TempDir dir;
    const std::string root = dir.path().string();
    for (const char* name :
         {"a.mp3", "x/1.mp3", "x/y/2.mp3", "x/q/3.mp3", "z/4.mp3", "w/nothing.txt", "shut/s/5.mp3"})
        dir.write(name, "data");
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms(e.is_directory() ? 0755 : 0644));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(dir / "shut", fs::perms(0444));  // listed, not entered (as nobody)
    const auto report = test::RunAsNobody([&root] {
        std::string log;
        FileSearch search;
        search.setLocation(root);
        search.onFound = [&log](const FoundEntry& e) { log += "found " + e.folder + "/" + e.name + "\n"; };
        search.onSubfolders = [&log](const std::string& folder, std::uint64_t device,
                                     const std::vector<std::string>& names, bool) {
            struct stat st {};
            log += "subfolders " + folder +
                   (stat(folder.c_str(), &st) == 0 && st.st_dev == device ? "" : " (device?)");
            for (const auto& name : names) log += " " + name;
            log += "\n";
            throw std::runtime_error("ignored");
        };
        search.start();
        return log;
    });
    ASSERT_TRUE(report.has_value());
    // The expected log from the listing order of every folder.
    std::string expected;
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        std::vector<std::string> subfolders;
        for (const auto& name : ListingOrder(folder)) {
            if (name[0] == '.') continue;
            if (MatchesMask(name, "*.mp3")) expected += "found " + folder + "/" + name + "\n";
            if (fs::is_directory(folder + "/" + name)) subfolders.push_back(name);
        }
        if (!subfolders.empty() && folder != root + "/shut") {
            expected += "subfolders " + folder;
            for (const auto& sub : subfolders) expected += " " + sub;
            expected += "\n";
        }
        if (folder != root + "/shut")
            for (const auto& sub : subfolders) walk(folder + "/" + sub);
    };
    walk(root);
    EXPECT_EQ(*report, expected);
    fs::permissions(dir / "shut", fs::perms(0755));
}

// A folder opened ahead of the walk is taken as the walk's own when it is the folder the walk
// would open itself, with its listing when that was read ahead too; another one is closed, its
// listing dropped, and the walk opens the right one. A throw ends the walk as one of the found
// handler does. No descriptor is left open.
TEST(FileSearch, TakesAFolderOpenedAheadOnlyWhenItIsTheRightOne) {
    TempDir dir;
    for (const char* name : {"tree/0.mp3", "tree/a/1.mp3", "tree/a/b/2.mp3", "tree/c/3.mp3", "other/9.mp3"})
        dir.write(name, "x");
    const std::string tree = (dir / "tree").string(), other = (dir / "other").string();
    const auto names = [](const WalkResult& run) {
        std::vector<std::string> found;
        for (const auto& f : run.found) found.push_back(f.folder + "/" + f.name);
        return found;
    };
    const std::vector<std::string> expected = names(Walk(tree));
    ASSERT_EQ(expected.size(), 4u);
    struct Case {
        const char* what;
        std::function<int(const std::string&, std::vector<char>&)> ahead;
        bool completes;
    };
    const auto open = [](const std::string& path, std::vector<char>&) {
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    };
    // Listed as a worker lists it; the descriptor is left at the listing's end, so that only
    // the listing given shows the folder's entries.
    const auto listed = [](const std::string& path, std::vector<char>& listing) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        char buffer[4096];
        for (long n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
            listing.insert(listing.end(), buffer, buffer + n);
        return fd;
    };
    const Case cases[] = {
        {"nothing opened ahead", [](const std::string&, std::vector<char>&) { return -1; }, true},
        {"the folder itself", open, true},
        {"the folder itself and its listing", listed, true},
        {"another folder", [&](const std::string&, std::vector<char>& l) { return open(other, l); }, true},
        {"another folder and its listing",
         [&](const std::string&, std::vector<char>& l) { return listed(other, l); }, true},
        {"a throw", [](const std::string&, std::vector<char>&) -> int { throw std::runtime_error("stop"); },
         false},
    };
    const int before = ploq::test::OpenDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkResult run;
        std::vector<std::string> asked;
        FileSearch search;
        search.setLocation(tree);
        search.onFound = [&run](const FoundEntry& e) {
            run.found.push_back({e.folder, e.name, e.openPath, true});
        };
        search.onOpenFolder = [&](const std::string& path, FolderAhead& ahead) {
            asked.push_back(path);
            ahead.fd = c.ahead(path, ahead.listing);
        };
        EXPECT_EQ(search.start(), c.completes);
        if (c.completes) {
            EXPECT_EQ(names(run), expected);
            std::sort(asked.begin(), asked.end());
            EXPECT_EQ(asked, (std::vector<std::string>{tree + "/a", tree + "/a/b", tree + "/c"}));
        } else {
            EXPECT_EQ(names(run), std::vector<std::string>{tree + "/0.mp3"});
        }
        EXPECT_EQ(ploq::test::OpenDescriptorCount(), before);
    }
}

TEST(FileSearch, SearchesTheLocationsInOrderAndEachFolderOnce) {
    TempDir dir;
    dir.write("one/a.mp3", "x");
    dir.write("two/b.mp3", "x");
    const std::string one = (dir / "one").string(), two = (dir / "two").string();
    const WalkResult run = Walk(two + ";" + one + ";" + two + "/;" + one + "/../one");
    ASSERT_EQ(run.found.size(), 2u);
    EXPECT_EQ(run.found[0].folder, two);
    EXPECT_EQ(run.found[1].folder, one);

    // A location inside one already walked adds nothing: each folder is walked once a run.
    EXPECT_EQ(Walk(dir.path().string() + ";" + one).found.size(), 2u);
}

// The root keeps its "/" as Folder, and its entries' paths have a single "/".
TEST(FileSearch, EntriesOfTheRootFolder) {
    FileSearch search;
    search.setMask("*");
    search.setLocation("/");
    std::string folder, openPath, name;
    search.onFound = [&](const FoundEntry& e) {
        folder = e.folder;
        name = e.name;
        openPath = e.openPath;
        throw std::runtime_error("one is enough");
    };
    search.start();
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(openPath, "/" + name);
}

TEST(FileSearch, NothingFoundStillCompletesOnce) {
    TempDir dir;
    const WalkResult run = Walk((dir / "does-not-exist").string() + ";" + (dir / "also-not").string());
    EXPECT_TRUE(run.found.empty());
    EXPECT_EQ(run.completed, 1);
}

TEST(FileSearch, AnErrorInTheFoundHandlerStopsTheWalkAndIsSwallowed) {
    TempDir dir;
    for (const char* name : {"a.mp3", "b.mp3", "sub/c.mp3"}) dir.write(name, "x");
    int found = 0, completed = 0;
    FileSearch search;
    search.setLocation(dir.path().string() + ";" + dir.path().string() + "/sub");
    search.onFound = [&found](const FoundEntry&) {
        ++found;
        throw std::runtime_error("stop");
    };
    search.onComplete = [&completed] { ++completed; };
    EXPECT_NO_THROW(search.start());
    EXPECT_EQ(found, 1);
    EXPECT_EQ(completed, 1);
}

// A FIFO is reported but never opened, a link to its own parent ends, and a link into a
// kernel pseudo file system is not entered.
TEST(FileSearch, NeverHangsOrLoops) {
    TempDir dir;
    dir.write("album/a.mp3", "x");
    ASSERT_EQ(mkfifo((dir / "album/pipe.mp3").c_str(), 0644), 0);
    fs::create_directory_symlink("..", dir / "album/up.mp3");
    fs::create_directory_symlink("/proc", dir / "album/proc");
    fs::create_directory_symlink("/sys", dir / "album/sys");

    const WalkResult run = Walk(dir.path().string(), "*");
    std::map<std::string, int> count;
    for (const auto& f : run.found) ++count[f.folder.substr(dir.path().string().size()) + "|" + f.name];
    const std::map<std::string, int> expected = {{"|album", 1},          {"/album|a.mp3", 1},
                                                 {"/album|pipe.mp3", 1}, {"/album|up.mp3", 1},
                                                 {"/album|proc", 1},     {"/album|sys", 1}};
    EXPECT_EQ(count, expected);
    for (const auto& f : run.found) EXPECT_EQ(f.regular, f.name == "a.mp3") << f.name;
    EXPECT_TRUE(Walk("/proc", "*").found.empty());
    EXPECT_EQ(Walk("/proc").completed, 1);
}

// Root reads folders whatever their permissions, so the walk runs as nobody; it skips the
// closed folder and still ends normally.
TEST(FileSearch, SkipsAFolderThatCannotBeRead) {
    TempDir dir;
    dir.write("closed/a.mp3", "x");
    dir.write("open/b.mp3", "x");
    fs::permissions(dir.path(), fs::perms(0755));  // nobody has to reach the two folders
    fs::permissions(dir / "open", fs::perms(0755));
    fs::permissions(dir / "closed", fs::perms::none);
    const auto report = test::RunAsNobody([&] {
        const WalkResult run = Walk(dir.path().string());
        std::string text = "completed " + std::to_string(run.completed) + "\n";
        for (const auto& f : run.found) text += f.name + "\n";
        return text;
    });
    ASSERT_TRUE(report.has_value()) << "the walk did not come back from the child";
    EXPECT_EQ(*report, "completed 1\nb.mp3\n");
}

// Builds a chain of folders deeper than any path the system can open whole, with a file at
// every level and side folders every 20 levels; removes it all again. The names are chosen so
// that the listing returns the side folders after the chain's folder: the walk still has them
// to visit when it comes back up from the depth, more folders than it keeps open at once.
class DeepTree {
public:
    DeepTree(const fs::path& root, int depth) : root_(root) {
        ChooseNames(root / "probe");
        int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth; ++level) {
            Touch(fd, "f.mp3");
            for (const auto& name : sideNames_) {
                if (level % 20 != 10) break;
                mkdirat(fd, name.c_str(), 0755);
                const int side = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
                Touch(side, "x.mp3");
                close(side);
                ++sideFiles_;
            }
            mkdirat(fd, chainName_.c_str(), 0755);
            const int next = openat(fd, chainName_.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        Touch(fd, "bottom.mp3");
        close(fd);
    }
    ~DeepTree() {
        const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        RemoveAll(fd);
        close(fd);
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    int sideFiles() const { return sideFiles_; }

private:
    // The listing order of the same names made in the same order is the same in every folder
    // of one file system (hash order, or the order of making). The chain takes the name listed
    // first, the side folders two listed after it.
    void ChooseNames(const fs::path& probe) {
        fs::create_directory(probe);
        for (const char* name : {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"})
            fs::create_directory(probe / name);
        std::vector<std::string> order;
        for (const auto& name : ListingOrder(probe))
            if (name[0] != '.') order.push_back(name);
        fs::remove_all(probe);
        chainName_ = order[0];
        sideNames_ = {order[1], order[2]};
    }

    static void Touch(int dirFd, const char* name) {
        const int fd = openat(dirFd, name, O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(write(fd, "mp3", 3), 3);
        close(fd);
    }
    // Removes what is inside the folder without ever using a long path: down one folder at a
    // time, back up through "..".
    static void RemoveAll(int dirFd) {
        std::vector<std::string> names;  // the folders entered, from the top
        int fd = dup(dirFd);
        for (;;) {
            DIR* dir = fdopendir(dup(fd));
            std::string sub;
            while (const dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                if (e->d_type == DT_DIR)
                    sub = name;
                else
                    unlinkat(fd, name.c_str(), 0);
            }
            closedir(dir);
            if (!sub.empty()) {
                const int child = openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY);
                close(fd);
                names.push_back(sub);
                fd = child;
                continue;
            }
            if (names.empty()) {
                close(fd);
                return;
            }
            const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
            close(fd);
            unlinkat(parent, names.back().c_str(), AT_REMOVEDIR);
            names.pop_back();
            fd = parent;
        }
    }
    fs::path root_;
    std::string chainName_;
    std::vector<std::string> sideNames_;
    int sideFiles_ = 0;
};

TEST(FileSearch, WalksATreeFiveThousandFoldersDeep) {
    constexpr int kDepth = 5000;
    TempDir dir;
    DeepTree tree(dir.path(), kDepth);
    const std::string root = dir.path().string();
    const WalkResult run = Walk(root);
    EXPECT_EQ(run.completed, 1);
    ASSERT_EQ(run.found.size(), static_cast<std::size_t>(kDepth + 1 + tree.sideFiles()));

    int sideFiles = 0;
    for (const auto& f : run.found) {
        if (f.name == "x.mp3") {
            ++sideFiles;
            continue;
        }
        // Every level's file arrives with its full folder text, however long (each level adds
        // "/" and a two-letter name).
        const std::size_t level = (f.folder.size() - root.size()) / 3;
        EXPECT_EQ(f.folder.size(), root.size() + 3 * level);
        if (f.name == "bottom.mp3") {
            EXPECT_EQ(level, static_cast<std::size_t>(kDepth));
        }
    }
    EXPECT_EQ(sideFiles, tree.sideFiles());
    EXPECT_GE(sideFiles, kDepth / 20);

    // The deepest file can be opened through the path the walk gives for it.
    std::string bottomOpened;
    FileSearch search;
    search.setLocation(root);
    search.onFound = [&bottomOpened](const FoundEntry& e) {
        if (e.name != "bottom.mp3") return;
        EXPECT_GT(e.folder.size(), static_cast<std::size_t>(PATH_MAX));
        const int fd = open(e.openPath.c_str(), O_RDONLY);
        char buffer[8] = {};
        if (fd >= 0 && read(fd, buffer, sizeof buffer) == 3) bottomOpened = buffer;
        if (fd >= 0) close(fd);
    };
    search.start();
    EXPECT_EQ(bottomOpened, "mp3");
}

}  // namespace
}  // namespace ploq
