/*
 * Runs the command-line program's preview command, which is given no folder to read, and compares
 * its standard output byte for byte, or its exit status where the arguments are wrong.
 */
#include <gtest/gtest.h>

#include "fixtures/RunProgram.h"

namespace {

using ploq::test::RunCli;

TEST(PreviewCommand, PrintsTheSampleAndHeaderLines) {
    auto r = RunCli({"preview"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Smashing Pumpkins               Greatest Hits                         2001 MP3#07 192/6     "
              "0:04:23  Lame 3.89\n");
    r = RunCli({"preview", "--header"});
    EXPECT_EQ(r.out,
              "artist                          album                                 year MP3#07 bit/file  "
              "duration encoder\n");
}

TEST(PreviewCommand, TakesTemplateAndWidths) {
    // The width 5 cuts the channel mode to "Stere". The option spells chanelmode with one n, so
    // the name must stay as it is here.
    EXPECT_EQ(RunCli({"preview", "-t", "[%M|%r]", "-w", "chanelmode=5", "--width", "drive=0"}).out,
              "[Stere|MP3#2]\n");
    EXPECT_EQ(RunCli({"preview", "--template", "%I", "-w", "artist=5"}).out, "Smash\n");
    EXPECT_EQ(RunCli({"preview", "-t", "Caf\xc3\xa9 %Y"}).out,
              "Caf\xc3\xa9 2001\n");  // UTF-8 terminal round trip
}

TEST(PreviewCommand, BadArgumentsAreUsageErrors) {
    // Status 2 covers an unknown field, a width without "=" and an option left without its value.
    EXPECT_EQ(RunCli({"preview", "-w", "nosuchfield=3"}).status, 2);
    EXPECT_EQ(RunCli({"preview", "-w", "artist"}).status, 2);
    EXPECT_EQ(RunCli({"preview", "-t"}).status, 2);
    EXPECT_EQ(RunCli({"preview", "--bogus"}).status, 2);
    EXPECT_EQ(RunCli({"nosuchcommand"}).status, 2);
    EXPECT_EQ(RunCli({"--version"}).status, 0);
    EXPECT_EQ(RunCli({"--help"}).status, 0);
}

}  // namespace
