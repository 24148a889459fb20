// ploqmaker-cli list --jobs: how many files are read at once changes nothing the user gets.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::RunCli;

// The files go into folders by i / 7, so Album_0 to Album_7 hold seven each and Album_8 the last
// four.
TEST(ListJobs, AnyNumberOfJobsGivesTheSameListAndStatusTexts) {
    ploq::test::TempDir dir;
    for (int i = 0; i < 60; ++i) {
        ploq::test::LameJob job;
        job.seconds = 1 + i % 2;
        ploq::test::PlaceMp3(
            job, dir / ("Band-Album_" + std::to_string(i / 7)) / ("t" + std::to_string(i) + ".mp3"));
    }
    const std::vector<std::string> list = {"list", "--defaults", "--progress", "-t", "%A|%D|%B|%F"};
    const auto run = [&](std::vector<std::string> jobs) {
        std::vector<std::string> args = list;
        args.insert(args.end(), jobs.begin(), jobs.end());
        args.push_back(dir.path().string());
        return RunCli(args);
    };
    const auto alone = run({"--jobs", "1"});
    // Later runs are compared with this one, so the test ends here if it failed.
    ASSERT_EQ(alone.status, 0) << alone.err;
    // Guards against comparing equal but empty lists: 59 / 7 = 8 is the last folder, and its
    // underscore is shown as a space.
    EXPECT_NE(alone.out.find("Album 8 "), std::string::npos) << alone.out;
    // The empty entry leaves the option out and so tests the default; 256 is the upper limit and
    // more than the 60 files.
    for (const auto& jobs :
         std::vector<std::vector<std::string>>{{}, {"--jobs=auto"}, {"-j", "2"}, {"--jobs", "256"}}) {
        const auto other = run(jobs);
        EXPECT_EQ(other.status, 0);
        EXPECT_EQ(other.out, alone.out);
        EXPECT_EQ(other.err, alone.err);  // the status texts, in the same order
    }
}

TEST(ListJobs, ANumberOutOfRangeIsAUsageError) {
    // 0 and 257 lie just outside the range. "0004" is refused for its form, although its value
    // would fit.
    for (const char* jobs : {"0", "257", "-3", "two", "", "1x", "0004"}) {
        SCOPED_TRACE(jobs);
        const auto result = RunCli({"list", "--defaults", "--jobs", jobs, "/"});
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(
            result.err.find("option '--jobs' takes a number of files to read at once, 1 to 256, or 'auto'"),
            std::string::npos)
            << result.err;
    }
    // Here the value is missing altogether, unlike the empty string above.
    EXPECT_EQ(RunCli({"list", "--defaults", "--jobs"}).status, 2);
}

}  // namespace
