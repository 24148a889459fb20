// ploqmaker-cli list takes its starting values from the window's settings file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::TempDir;

// Runs a command line program with PLOQ_SETTINGS set to settingsEnv, or unset when empty.
ploq::test::RunResult RunWith(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& settingsEnv) {
    if (settingsEnv.empty()) return ploq::test::RunProgram(exe, args, {.unsetEnv = {"PLOQ_SETTINGS"}});
    return ploq::test::RunProgram(exe, args, {.setEnv = {"PLOQ_SETTINGS=" + settingsEnv}});
}

// One album in a folder whose name is not plain ASCII, and a settings file that names that
// folder (as ANSI text, code page 1252) with its own template, widths and options.
class ListSettings : public testing::Test {
protected:
    void SetUp() override {
        ploq::test::PlaceMp3({}, dir / "caf\xC3\xA9" / "Some_Band-Some_Album" / "01.mp3");
        ini = dir.write("ploq.ini",
                        "[scize]\r\nartist=0\r\nalbum=4\r\n"
                        "[common]\r\ncesta=" +
                            dir.path().string() +
                            "/caf\xE9\r\n"
                            "input=%A|%I\r\nchckaddinfoline=1\r\n");
    }
    TempDir dir;
    fs::path ini;
    const std::string cli = std::getenv("PLOQ_CLI");
};

// The list of that settings file: the album line, the empty line and the info line.
void ExpectListOfTheSettings(const ploq::test::RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Some|Some Band\n\n[--- total time: ", 0), 0u) << r.out;
}

TEST_F(ListSettings, NamedDefaultAndBesideTheProgramFilesAllCount) {
    ExpectListOfTheSettings(RunWith(cli, {"list", "--settings", ini.string()}, "/dev/null/ploq.ini"));
    ExpectListOfTheSettings(RunWith(cli, {"list"}, ini.string()));
    // The settings file beside the program, found without any override.
    const auto copy = dir.mkdir("portable") / "ploqmaker-cli";
    fs::copy_file(cli, copy);
    fs::copy_file(ini, dir / "portable" / "ploq.ini");
    ExpectListOfTheSettings(RunWith(copy.string(), {"list"}, ""));
}

TEST_F(ListSettings, OptionsOverrideTheSettingsAndDefaultsIgnoreThem) {
    const std::string album = (dir / "caf\xC3\xA9" / "Some_Band-Some_Album").string();
    auto r = RunWith(cli, {"list", "-t", "%I", "-w", "artist=3", album}, ini.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Som\n\n[--- total time: ", 0), 0u) << r.out;

    r = RunWith(cli, {"list", "--defaults", album}, ini.string());
    EXPECT_EQ(r.status, 0) << r.err;
    // The first-start template and widths, no info line.
    EXPECT_EQ(
        r.out.rfind(
            "Some Band" + std::string(22, ' ') + " Some Album" + std::string(27, ' ') + "      MP3#07 ", 0),
        0u)
        << r.out;
    EXPECT_EQ(r.out.find("[---"), std::string::npos) << r.out;
}

TEST_F(ListSettings, ANamedSettingsFileMustExist) {
    const std::string missing = (dir / "nope.ini").string();
    const auto r = RunWith(cli, {"list", "--settings", missing}, ini.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ploqmaker-cli: Cannot open file " + missing + "\n");
}

}  // namespace
