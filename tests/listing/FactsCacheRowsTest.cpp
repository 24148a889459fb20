// The facts cache's rows as the walk makes them: the files of a folder told in the walk's order
// (not that of their names), a name told twice, entries kept, replaced and gone, a file that
// changed too recently to be stored.

#include <gtest/gtest.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "listing/FactsCache.h"
#include "platform/ByteFile.h"

namespace ploq {
namespace {

constexpr const char* kFolder = "/music/Band-Album";

FileStamp OldStamp(std::int64_t size) {
    FileStamp stamp;
    stamp.size = size;
    stamp.modified = 1'600'000'000'000'000'000;
    stamp.changed = 1'600'000'000'000'000'000 + size;
    stamp.inode = static_cast<std::uint64_t>(1000 + size);
    return stamp;
}

FileFacts FactsTitled(const std::string& title) {
    FileFacts facts;
    facts.audio = true;
    facts.bytes = 4000;
    facts.tag(TagField::title).text.utf8 = title;
    return facts;
}

struct Told {
    std::string name;
    std::int64_t size;
    std::string title;
};

class FactsCacheRows : public ::testing::Test {
protected:
    std::string path() const { return (dir_.path() / "facts.sqlite").string(); }
    std::unique_ptr<FactsCache> open() const {
        std::string reason;
        auto cache = FactsCache::Open(path(), reason);
        EXPECT_TRUE(cache) << reason;
        return cache;
    }
    // One walk of the folder: each file looked up, and those not given read and told.
    // Returns the names given from the cache.
    std::vector<std::string> walk(const std::vector<Told>& files, bool whole = true) const {
        auto cache = open();
        cache->searching({"/music"}, {"*.mp3"});
        std::vector<std::string> recalled;
        for (const Told& file : files) {
            const FileStamp stamp = OldStamp(file.size);
            FileFacts facts;
            if (cache->recall(kFolder, file.name, 0, &stamp, facts)) {
                recalled.push_back(file.name);
                EXPECT_EQ(facts.tag(TagField::title).text.utf8, file.title) << file.name;
                continue;
            }
            const FileFacts read = FactsTitled(file.title);
            cache->remember(kFolder, file.name, 0, &stamp, &read);
        }
        if (whole)
            cache->prune();
        else
            cache->flush();
        EXPECT_EQ(cache->failure(), "");
        return recalled;
    }
    test::TempDir dir_;
};

TEST_F(FactsCacheRows, FilesToldOutOfOrderAreStoredAndMergedWithWhatWasStored) {
    // The walk's order is the listing's: names come unsorted, and one is told twice (one entry
    // of it stays).
    EXPECT_TRUE(walk({{"c.mp3", 3, "C"}, {"a.mp3", 1, "A"}, {"b.mp3", 2, "B"}, {"a.mp3", 1, "A"}}).empty());
    EXPECT_EQ(walk({{"b.mp3", 2, "B"}, {"c.mp3", 3, "C"}, {"a.mp3", 1, "A"}}),
              (std::vector<std::string>{"b.mp3", "c.mp3", "a.mp3"}));

    // b changed (another size), d is new, c is gone, a stays: the row holds a, b (new), d.
    EXPECT_EQ(walk({{"d.mp3", 4, "D"}, {"b.mp3", 20, "B2"}, {"a.mp3", 1, "A"}}),
              (std::vector<std::string>{"a.mp3"}));
    EXPECT_EQ(walk({{"a.mp3", 1, "A"}, {"b.mp3", 20, "B2"}, {"c.mp3", 3, "C"}, {"d.mp3", 4, "D"}}),
              (std::vector<std::string>{"a.mp3", "b.mp3", "d.mp3"}));
}

TEST_F(FactsCacheRows, AFolderLeftHalfwayKeepsItsOtherEntries) {
    walk({{"a.mp3", 1, "A"}, {"b.mp3", 2, "B"}, {"c.mp3", 3, "C"}});
    // A stop after the first file: the new entry joins those stored, none is lost.
    EXPECT_TRUE(walk({{"e.mp3", 5, "E"}}, false).empty());
    EXPECT_EQ(walk({{"a.mp3", 1, "A"}, {"b.mp3", 2, "B"}, {"c.mp3", 3, "C"}, {"e.mp3", 5, "E"}}),
              (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "e.mp3"}));
}

TEST_F(FactsCacheRows, AFileChangedJustNowIsNotStored) {
    {
        auto cache = open();
        cache->searching({"/music"}, {"*.mp3"});
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        FileStamp fresh = OldStamp(1);
        fresh.changed = Nanoseconds(now);
        FileFacts facts;
        for (const char* name : {"a.mp3", "b.mp3"}) {
            ASSERT_FALSE(cache->recall(kFolder, name, 0, &fresh, facts));
            const FileFacts read = FactsTitled("A");
            cache->remember(kFolder, name, 0, &fresh, &read);
        }
        cache->prune();
    }
    EXPECT_TRUE(walk({{"a.mp3", 1, "A"}, {"b.mp3", 1, "A"}}).empty());
}

}  // namespace
}  // namespace ploq
