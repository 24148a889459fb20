// What a run found: the totals the lister tells its sink at the end, and their words.

#include "listing/RunTotals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "fixtures/Mp3Files.h"
#include "fixtures/TempDir.h"
#include "listing/AlbumLister.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;

TEST(RunTotals, Words) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{1023, "1023 bytes"},
                          Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"}, Case{1048524, "1023.9 KB"},
                          Case{1048575, "1.0 MB"}, Case{1288490189, "1.2 GB"}, Case{5ULL << 40, "5.0 TB"}})
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(RunTotalsText({33, 121, 9062000, 1288490189, 130}), "33 albums, 121 files, 2:31:02, 1.2 GB");
    EXPECT_EQ(RunTotalsText({1, 1, 499, 1, 1}), "1 album, 1 file, 0:00:00, 1 byte");
    EXPECT_EQ(EmptyRunNote({1, 1, 1000, 10, 1}, "/m"), "");
    EXPECT_EQ(EmptyRunNote({}, "/m;/n"), "no MP3 files under /m;/n");
    EXPECT_EQ(EmptyRunNote({0, 0, 0, 0, 1}, "/m"), "no album under /m: its 1 MP3 file holds no data");
    EXPECT_EQ(EmptyRunNote({0, 0, 0, 0, 4}, "/m"), "no album under /m: its 4 MP3 files hold no data");
    EXPECT_EQ(EmptyRunNote({}, "/m", true), "no audio files under /m");
}

struct TotalsSink : ListerSink {
    void status(const std::string&) override {}
    void totals(const RunTotals& told) override {
        EXPECT_FALSE(got) << "told twice";
        got = told;
    }
    void progress(std::int64_t files, std::int64_t, const std::string&) override {
        if (files == stopAt) stop.store(true);
    }
    std::optional<RunTotals> got;
    std::int64_t stopAt = -1;
    std::atomic<bool> stop{false};
};

// The totals are those of the lines: an album of files without audio makes no line and adds
// nothing, but its entries count among those the walk met; a stopped run's dropped album too.
TEST(RunTotals, TheListerTellsTheTotalsOfItsLines) {
    test::TempDir dir;
    test::LameJob job;
    job.seconds = 2;
    PlaceMp3(job, dir / "Band-One/1.mp3");
    PlaceMp3(job, dir / "Band-One/2.mp3");
    PlaceMp3(job, dir / "Band-Two/1.mp3");
    dir.write("Band-Noise/fake.mp3", std::string(5000, 'x'));
    const std::uintmax_t bytes =
        fs::file_size(dir / "Band-One/1.mp3") * 2 + fs::file_size(dir / "Band-Two/1.mp3");

    ListerOptions options;
    options.searchPath = dir.path().string();
    options.lineTemplate = "%A|%D";
    for (const unsigned jobs : {1u, 0u}) {
        options.jobs = jobs;
        ListText list;
        TotalsSink sink;
        AlbumLister(list, sink).run(options);
        ASSERT_TRUE(sink.got);
        EXPECT_EQ(sink.got->albums, 2);
        EXPECT_EQ(sink.got->files, 3);
        EXPECT_EQ(sink.got->bytes, bytes);
        EXPECT_EQ(sink.got->entries, 4);
        EXPECT_EQ(sink.got->milliseconds, 6000) << list.text();  // whole seconds, as the lines sum them
    }

    // Stopped in the second album of a walk: only the first album's line and files.
    options.jobs = 1;
    ListText list;
    TotalsSink sink;
    sink.stopAt = 3;
    ASSERT_EQ(AlbumLister(list, sink).run(options, &sink.stop), RunEnd::stopped);
    ASSERT_TRUE(sink.got);
    EXPECT_EQ(sink.got->albums, static_cast<std::int64_t>(list.rowCount()));
    EXPECT_LT(sink.got->files, 3);
}

}  // namespace
}  // namespace ploq
