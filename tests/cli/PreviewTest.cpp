#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct Run {
    int status;
    std::string out;
};

// Runs the built command line with the given arguments (already quoted for the shell).
Run cli(const std::string& args) {
    const char* exe = std::getenv("PLOQ_CLI");
    if (!exe) return {-1, "PLOQ_CLI not set"};
    FILE* p = popen(("'" + std::string(exe) + "' " + args + " 2>/dev/null").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = pclose(p);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

TEST(PreviewCommand, PrintsTheSampleAndHeaderLines) {
    auto r = cli("preview");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Smashing Pumpkins               Greatest Hits                         2001 MP3#07 192/6     "
              "0:04:23  Lame 3.89\n");
    r = cli("preview --header");
    EXPECT_EQ(r.out,
              "artist                          album                                 year MP3#07 bit/file  "
              "duration encoder\n");
}

TEST(PreviewCommand, TakesTemplateAndWidths) {
    EXPECT_EQ(cli("preview -t '[%M|%r]' -w chanelmode=5 --width drive=-1").out, "[Stere|MP3#2]\n");
    EXPECT_EQ(cli("preview --template '%I' -w artist=5").out, "Smash\n");
    EXPECT_EQ(cli("preview -t 'Caf\xc3\xa9 %Y'").out, "Caf\xc3\xa9 2001\n");  // UTF-8 terminal round trip
}

TEST(PreviewCommand, BadArgumentsAreUsageErrors) {
    EXPECT_EQ(cli("preview -w nosuchfield=3").status, 2);
    EXPECT_EQ(cli("preview -w artist").status, 2);
    EXPECT_EQ(cli("preview -t").status, 2);
    EXPECT_EQ(cli("preview --bogus").status, 2);
    EXPECT_EQ(cli("nosuchcommand").status, 2);
    EXPECT_EQ(cli("--version").status, 0);
    EXPECT_EQ(cli("--help").status, 0);
}

}  // namespace
