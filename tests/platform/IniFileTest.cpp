#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fixtures/TempDir.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"

namespace {

using ploq::IniFile;
using ploq::test::readText;
using ploq::test::TempDir;

// One stored value under [s] k, read back as an integer and as a boolean.
struct NumberCase {
    const char* name;
    const char* stored;  // nullptr: the key is missing
    int asInteger;       // with default 7
    bool asBoolFromTrue;
    bool asBoolFromFalse;
};

class IniNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(IniNumberTest, ReadsOrKeepsTheDefault) {
    const auto& c = GetParam();
    TempDir dir;
    const auto path =
        dir.write("ploq.ini", c.stored ? std::string("[s]\r\nk=") + c.stored + "\r\n" : "[s]\r\n");
    const IniFile ini(path.string());
    EXPECT_EQ(ini.readInteger("s", "k", 7), c.asInteger);
    EXPECT_EQ(ini.readBool("s", "k", true), c.asBoolFromTrue);
    EXPECT_EQ(ini.readBool("s", "k", false), c.asBoolFromFalse);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniNumberTest,
    testing::Values(NumberCase{"Decimal", "31", 31, true, true},
                    NumberCase{"HexDollar", "$1F", 31, true, true},
                    NumberCase{"Hex0x", "0x1F", 31, true, true}, NumberCase{"Negative", "-3", -3, true, true},
                    NumberCase{"Zero", "0", 0, false, false}, NumberCase{"Two", "2", 2, true, true},
                    NumberCase{"BlanksAround", " \t12 \t", 12, true, true},
                    NumberCase{"Word", "abc", 7, true, false}, NumberCase{"Yes", "yes", 7, true, false},
                    NumberCase{"Empty", "", 7, true, false}, NumberCase{"Decimal1_5", "1.5", 7, true, false},
                    NumberCase{"BareHexPrefix", "0x", 7, true, false},
                    NumberCase{"BeyondInt32", "2147483648", 7, true, false},
                    NumberCase{"Missing", nullptr, 7, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IniFile, TextValuesReadBackExactly) {
    TempDir dir;
    IniFile ini((dir / "ploq.ini").string());
    EXPECT_EQ(ini.readString("common", "input", "dflt"), "dflt");  // no file at all
    const std::string spaced = "  \"%I\" - %A  ";
    const std::string longText(5000, 'x');
    ini.writeString("common", "input", spaced);
    ini.writeString("common", "long", longText);
    ini.writeString("common", "empty", "");
    EXPECT_EQ(ini.readString("common", "input", "dflt"), spaced);
    EXPECT_EQ(ini.readString("common", "long", "dflt"), longText);
    EXPECT_EQ(ini.readString("common", "empty", "dflt"), "");
    EXPECT_EQ(ini.readString("common", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("other", "input", "dflt"), "dflt");
    // Nothing is cached: a second object over the same file sees every write at once.
    IniFile(ini.path()).writeString("COMMON", "Input", "new");
    EXPECT_EQ(ini.readString("common", "input", "dflt"), "new");
}

TEST(IniFile, WritesUpdateInPlaceAppendAndKeepOtherLines) {
    TempDir dir;
    // LF-only lines, a comment, a line without "=", mixed case, blank lines between sections
    // and a key before any section.
    const auto path = dir.write("ploq.ini",
                                "stray=1\n"
                                "; comment\n"
                                "[Scize]\n"
                                "Artist = 12\n"
                                "junk\n"
                                "\n"
                                "[other]\n"
                                "artist=99\n");
    IniFile ini(path.string());
    EXPECT_EQ(ini.readInteger("scize", "ARTIST", 0), 12);
    EXPECT_EQ(ini.readInteger("scize", "stray", 0), 0);
    ini.writeInteger("SCIZE", "artist", 31);     // in place, the file's own key spelling goes
    ini.writeInteger("scize", "album", 37);      // after the section's last non-blank line
    ini.writeBool("common", "chckround", true);  // a new section at the end
    EXPECT_EQ(readText(path),
              "stray=1\r\n"
              "; comment\r\n"
              "[Scize]\r\n"
              "artist=31\r\n"
              "junk\r\n"
              "album=37\r\n"
              "\r\n"
              "[other]\r\n"
              "artist=99\r\n"
              "[common]\r\n"
              "chckround=1\r\n");
    EXPECT_EQ(ini.readInteger("other", "artist", 0), 99);
}

TEST(IniFile, ALineBreakInAValueStaysOneValue) {
    TempDir dir;
    IniFile ini((dir / "ploq.ini").string());
    ini.writeString("common", "input", std::string("a\r\nb\rc\nd\0e", 10));
    ini.writeString("common", "next", "n");
    EXPECT_EQ(ini.readString("common", "input", ""), "a b c d e");
    EXPECT_EQ(ini.readString("common", "next", ""), "n");
    EXPECT_EQ(readText(dir / "ploq.ini"), "[common]\r\ninput=a b c d e\r\nnext=n\r\n");
}

TEST(IniFile, AFailedWriteThrowsAndChangesNothing) {
    TempDir dir;
    const std::string missingFolder = (dir / "nowhere" / "ploq.ini").string();
    try {
        IniFile(missingFolder).writeInteger("scize", "artist", 1);
        FAIL() << "no error";
    } catch (const ploq::PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + missingFolder);
    }
    const auto folder = dir.mkdir("ploq.ini");  // a folder where the file should be
    EXPECT_THROW(IniFile(folder.string()).writeInteger("scize", "artist", 1), ploq::PlatformError);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

// A write never goes through a symbolic link (whoever may write the folder could point it at
// any file): the new file is renamed into the link's place, and the file it pointed at stays.
TEST(IniFile, WritingAtASymlinkReplacesTheLinkNotItsTarget) {
    TempDir dir;
    const auto real = dir.write("real.ini", "[a]\r\nx=1\r\n");
    std::filesystem::create_symlink(real, dir / "ploq.ini");
    IniFile((dir / "ploq.ini").string()).writeInteger("a", "x", 2);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "ploq.ini"));
    EXPECT_EQ(readText(dir / "ploq.ini"), "[a]\r\nx=2\r\n");
    EXPECT_EQ(readText(real), "[a]\r\nx=1\r\n");
}

}  // namespace
