// The settings file read once into memory, and the bound on the settings and list files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fixtures/TempDir.h"
#include "listing/Settings.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "platform/TextFile.h"

namespace {

using ploq::IniFile;
using ploq::IniValues;
using ploq::test::TempDir;

// One key to look up and the answer expected for it. An empty optional means the key must be
// reported as missing, which differs from "", the value of a key that is present with nothing
// after its "=".
struct Lookup {
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

// The text goes to disk as given, mixed line breaks and high bytes included, and the name only
// labels a failed check.
struct TrickyFile {
    const char* name;
    std::string text;
    std::vector<Lookup> lookups;
};

// Keys read from the file once give what the profile reads gave key by key.
TEST(IniValues, AnswerEveryKeyAsTheProfileReadsDo) {
    // In the repeated section case, [s] takes b=3 from its second block while [t] keeps b=2, and a
    // stays 1 although the last block says a=5, because the first entry in file order wins.
    const TrickyFile files[] = {
        {"letter case",
         "[PloqMaker]\r\nCESTA=/a\r\ninput=x\r\n",
         {{"ploqmaker", "cesta", "/a"}, {"PLOQMAKER", "Input", "x"}, {"ploqmaker", "missing", std::nullopt}}},
        {"duplicate keys: the first wins", "[s]\r\nk=1\r\nK=2\r\nk=3\r\n", {{"s", "k", "1"}}},
        {"a section repeated: its entries join, first in file order",
         "[s]\r\na=1\r\n[t]\r\nb=2\r\n[S]\r\nb=3\r\nc=4\r\n[s]\r\na=5\r\n",
         {{"s", "a", "1"}, {"s", "b", "3"}, {"s", "c", "4"}, {"t", "b", "2"}, {"t", "c", std::nullopt}}},
        {"entries before any section belong to none",
         "k=0\r\n[s]\r\nk=1\r\n",
         {{"s", "k", "1"}, {"", "k", std::nullopt}}},
        {"blanks around names, none taken from values, '=' in values",
         "  [ s ]  \r\n  k  = a=b \r\nempty=\r\n",
         {{"s", "k", " a=b "}, {"s", "empty", ""}}},
        {"comments, lines without '=', an unclosed section name",
         "[s]\r\n;k=1\r\njunk\r\nk=2\r\n[open\r\nk=3\r\n",
         {{"s", "k", "2"}, {"open", "k", "3"}, {"s", ";k", std::nullopt}}},
        {"lone CR and LF, no line break at the end",
         "[s]\ra=1\nb=2\r\n\r\nc=3",
         {{"s", "a", "1"}, {"s", "b", "2"}, {"s", "c", "3"}}},
        {"bytes above 127 match as they are",
         "[s]\r\n\xC9=1\r\n",
         {{"s", "\xC9", "1"}, {"s", "\xE9", std::nullopt}}},
        {"empty file", "", {{"s", "k", std::nullopt}}},
    };
    for (const auto& f : files) {
        TempDir dir;
        const IniFile ini(dir.write("ploq.ini", f.text).string());
        const IniValues once = ini.load();
        for (const auto& l : f.lookups) {
            // Both ways of reading are held to the same expected value, so they must agree with
            // the table and not merely with each other.
            EXPECT_EQ(once.readValue(l.section, l.key), l.value) << f.name << ": " << l.key;
            EXPECT_EQ(ini.readValue(l.section, l.key), l.value) << f.name << ": " << l.key;
        }
    }
}

TEST(IniValues, SettingsLoadTheSameFromTheFileAndFromItsValues) {
    TempDir dir;
    const IniFile ini(
        dir.write("ploq.ini",
                  "[Common]\r\ncesta=/music\r\nINPUT=%A\r\nchckround=1\r\n[SCIZE]\r\nartist= 12 \r\n"
                  "album=x\r\n[ploqmaker]\r\nunicode=$1\r\n")
            .string());
    // These settings supply whatever the file leaves out or holds in an unusable form.
    const ploq::Settings present;
    const auto fromFile = ploq::LoadSettings(ini, present);
    const auto fromValues = ploq::LoadSettings(ini.load(), present);
    EXPECT_EQ(fromFile.cesta, "/music");
    EXPECT_EQ(fromFile.input, "%A");
    EXPECT_TRUE(fromFile.chckround);
    // "$1" is hexadecimal 1, and a number other than zero reads as true.
    EXPECT_TRUE(fromFile.unicode);
    // The stored text is " 12 ", but a width comes back without the blanks that a plain value read
    // would keep.
    EXPECT_EQ(fromFile.widths[0], "12");
    // "album=x" is not a number, so the width passed in stays.
    EXPECT_EQ(fromFile.widths[1], present.widths[1]);
    EXPECT_EQ(fromValues.cesta, fromFile.cesta);
    EXPECT_EQ(fromValues.input, fromFile.input);
    EXPECT_EQ(fromValues.widths, fromFile.widths);
    EXPECT_EQ(fromValues.unicode, fromFile.unicode);
}

// A file one byte over 16 MiB (sparse: it costs no disk) is refused by name before it is read;
// one of exactly 16 MiB is read.
TEST(FileBound, SettingsAndListFilesOverSixteenMebibytesAreRefusedByName) {
    TempDir dir;
    // Writes a small valid file, then stretches it with truncate, which fills the added length
    // with zero bytes. The entry k=1 stays readable at the start.
    const auto sized = [&](const char* name, off_t size) {
        const auto path = dir.write(name, "[s]\r\nk=1\r\n");
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path.string();
    };
    // 16 shifted left by 20 bits is 16777216 bytes, the largest size still accepted.
    const off_t bound = off_t{16} << 20;
    const std::string ini = sized("ploq.ini", bound + 1);
    const std::string paths = sized("paths.zez", bound + 1);
    const std::string expected = "Cannot open file " + ini + ": the file is larger than 16 MiB";
    try {
        (void)IniFile(ini).load();
        // ADD_FAILURE records the failure without leaving the test, so the checks below still run.
        ADD_FAILURE() << "read";
    } catch (const ploq::FileTooLargeError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_THROW((void)IniFile(ini).readValue("s", "k"), ploq::FileTooLargeError);
    EXPECT_THROW((void)ploq::LoadSettings(IniFile(ini), ploq::Settings{}), ploq::FileTooLargeError);
    // A write keeps the file rather than replace it without having read it.
    IniFile writable(ini);
    // A write has to read the old file to keep its other lines, so the size error comes before
    // anything is replaced. The size check after it would notice a file rewritten with just the
    // new entry.
    EXPECT_THROW(writable.writeString("s", "k", "2"), ploq::FileTooLargeError);
    EXPECT_EQ(std::filesystem::file_size(ini), static_cast<std::uintmax_t>(bound + 1));
    try {
        (void)ploq::ReadListFile(paths, "paths.zez");
        ADD_FAILURE() << "read";
    } catch (const ploq::FileTooLargeError& e) {
        // The message carries the name passed as the second argument, not the full path that the
        // settings file's message shows.
        EXPECT_EQ(std::string(e.what()), "Cannot open file paths.zez: the file is larger than 16 MiB");
    }

    const std::string atBound = sized("exact.ini", bound);
    // The line break after k=1 ends the value, so the zero bytes that follow do not become part of
    // it.
    EXPECT_EQ(IniFile(atBound).readValue("s", "k"), "1");
    EXPECT_EQ(ploq::ReadWholeFile(atBound).size(), static_cast<std::size_t>(bound));
}

}  // namespace
