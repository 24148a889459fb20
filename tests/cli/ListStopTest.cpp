// ploqmaker-cli list stopped by SIGINT or SIGTERM: nothing partial is written, exit status 130.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Lame.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using ploq::test::TempDir;

struct StopCase {
    const char* name;
    int signal;
    bool toFile;  // -o FILE; otherwise standard output (a file opened by the test)
};

class ListStopTest : public ::testing::TestWithParam<StopCase> {};

// The walk is held at a known point without timing: standard error is a pipe that the test
// stops reading after the first status text, and the lines of the whole walk are far more than
// a pipe holds (every entry is a link to nothing, which is named on standard error), so the
// program waits in its next write until the signal came.
TEST_P(ListStopTest, SignalEndsTheWalkAndWritesNothing) {
    TempDir dir;
    const std::string longName(200, 'x');
    dir.mkdir("tree/Album");
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(
            ::symlink("nowhere", (dir / ("tree/Album/" + std::to_string(i) + longName + ".mp3")).c_str()), 0);
    const std::string out = (dir / "list.txt").string();
    dir.write("list.txt", "the list before\r\n");
    const std::string stdoutFile = (dir / "stdout.txt").string();

    const char* cli = std::getenv("PLOQ_CLI");
    ASSERT_NE(cli, nullptr);
    const std::string tree = (dir / "tree").string();
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        const int o = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, STDOUT_FILENO);
        ::close(err[0]);
        if (GetParam().toFile)
            ::execl(cli, cli, "list", "--defaults", "--progress", "-o", out.c_str(), tree.c_str(), nullptr);
        else
            ::execl(cli, cli, "list", "--defaults", "--progress", tree.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(err[1]);

    std::string seen;
    char buffer[256];
    while (seen.find("processing #") == std::string::npos) {
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << seen;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(::kill(child, GetParam().signal), 0);
    // Now the rest, so the program can say what it has to say and end.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(seen.find("ploqmaker-cli: stopped; nothing was written\n"), std::string::npos);
    EXPECT_NE(seen.find("\nstopped after "), std::string::npos) << "the walk was stopped, not ended";
    EXPECT_LT(seen.find("\nstopped after "), seen.find("ploqmaker-cli: stopped; nothing was written\n"));
    EXPECT_EQ(ploq::test::readText(dir / "list.txt"), "the list before\r\n");
    EXPECT_EQ(ploq::test::readText(stdoutFile), "");
}

// A stop while the list is sorted and written to its -o file (bench/stop-during-write.sh runs this
// many times at random points): SIGTERM ends the command with 130 and the old file whole, or, when
// it comes once the list is in place, finds nothing left to stop; SIGKILL leaves the old file or
// the new one. Never a cut file, never a temporary file beside it.
TEST(ListStop, SignalDuringTheFinalWriteLeavesOneWholeFileAndNothingElse) {
    if (ploq::test::lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    const char* cli = std::getenv("PLOQ_CLI");
    ASSERT_NE(cli, nullptr);
    // 200 album folders of one lame file each, whose lines the template makes 65,000 bytes long:
    // a list of 13 MB, so that its write takes a while.
    TempDir dir;
    for (int i = 0; i < 200; ++i)
        ploq::test::PlaceMp3(ploq::test::LameJob{}, dir / ("tree/Album" + std::to_string(i) + "/01.mp3"));
    const auto args = [&](const std::string& out) {
        return std::vector<std::string>{cli,          "list", "--defaults",
                                        "--progress", "-t",   "%A" + std::string(65000, 'x'),
                                        "-o",         out,    (dir / "tree").string()};
    };
    const std::string expected = (dir / "expected.txt").string();
    const std::vector<std::string> reference = args(expected);
    ASSERT_EQ(ploq::test::RunCli({reference.begin() + 1, reference.end()}).status, 0);
    const std::string whole = ploq::test::readText(expected);
    ASSERT_GT(whole.size(), 200u * 65000);

    const struct {
        int signal;
        int delayMs;  // after the walk's last status text
    } cases[] = {{SIGTERM, 0}, {SIGTERM, 40}, {SIGKILL, 0}, {SIGKILL, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal == SIGTERM ? "SIGTERM" : "SIGKILL") + " after " +
                     std::to_string(c.delayMs) + " ms");
        TempDir work;
        const auto outFolder = work.mkdir("out");
        const std::string out = (outFolder / "list.txt").string();
        work.write("out/list.txt", "the list before\r\n");

        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        std::vector<std::string> all = args(out);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(err[1], STDERR_FILENO);
            ::close(err[0]);
            ::execv(cli, argv.data());
            ::_exit(127);
        }
        ::close(err[1]);
        std::string seen;
        char buffer[4096];
        while (seen.find(" rows\n") == std::string::npos) {
            const ssize_t n = ::read(err[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0) << seen;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        ::usleep(static_cast<useconds_t>(c.delayMs) * 1000);
        ::kill(child, c.signal);
        for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        ::close(err[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string now = ploq::test::readText(out);
        const bool old = now == "the list before\r\n";
        EXPECT_TRUE(old || now == whole) << "a list of " << now.size() << " bytes";
        if (c.signal == SIGTERM) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), old ? 130 : 0)
                << seen.substr(seen.size() - std::min<std::size_t>(seen.size(), 200));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outFolder),
                                std::filesystem::directory_iterator()),
                  1)
            << "a temporary file was left";
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, ListStopTest,
                         ::testing::Values(StopCase{"InterruptWithOutputFile", SIGINT, true},
                                           StopCase{"TerminateWithStandardOutput", SIGTERM, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
