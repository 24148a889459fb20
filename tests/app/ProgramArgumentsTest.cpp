// The window program's command line (help, version, bad options, "--", several folders) and
// its desktop entry.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WindowFixture.h"
#include "app/ProgramArguments.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"

namespace ploq::test {
namespace {

using Action = ProgramArguments::Action;

// One command line and all that parsing it must give. For help, version and errors the expected
// folders are empty, even where the arguments name one.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> folders;
    std::string error;
};

class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, Parses) {
    const ArgumentsCase& c = GetParam();
    // Without the second argument the parser is strict: an option it does not know is an error and
    // is not skipped.
    const ProgramArguments parsed = ParseProgramArguments(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.folders, c.folders);
    EXPECT_EQ(parsed.error, c.error);
}

// The first option that decides wins: "--version" before "--bogus" gives the version, "--bogus"
// before "--help" the error. A lone "-" is a folder. After the first "--" everything is a folder,
// even a second "--".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, Action::Run, {}, ""},
        ArgumentsCase{"Folders", {"/a", "b c", "-"}, Action::Run, {"/a", "b c", "-"}, ""},
        ArgumentsCase{"Help", {"/a", "--help"}, Action::Help, {}, ""},
        ArgumentsCase{"ShortHelp", {"-h"}, Action::Help, {}, ""},
        ArgumentsCase{"Version", {"--version", "--bogus"}, Action::Version, {}, ""},
        ArgumentsCase{"Unknown", {"/a", "--bogus", "--help"}, Action::Error, {}, "unknown option --bogus"},
        ArgumentsCase{"UnknownShort", {"-x"}, Action::Error, {}, "unknown option -x"},
        ArgumentsCase{"EndOfOptions",
                      {"/a", "--", "--help", "-x", "--"},
                      Action::Run,
                      {"/a", "--help", "-x", "--"},
                      ""}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& p) { return std::string(p.param.name); });

// With true as second argument an unknown option such as "-style" is passed over, so that a later
// "--help" is still found. Only the action is compared here.
TEST(ProgramArguments, FirstLookSkipsOptionsThatAreNotOurs) {
    EXPECT_EQ(ParseProgramArguments({"-style", "Fusion", "--help"}, true).action, Action::Help);
    EXPECT_EQ(ParseProgramArguments({"-style", "Fusion", "/a"}, true).action, Action::Run);
    // "--" ends the options in this mode too, so "--help" is a folder name here.
    EXPECT_EQ(ParseProgramArguments({"--", "--help"}, true).action, Action::Run);
}

// The separator is a semicolon, and a space inside a name is neither quoted nor escaped.
TEST(ProgramArguments, FoldersJoinIntoOneSearchPath) {
    EXPECT_EQ(JoinedSearchPath({"/a"}), "/a");
    EXPECT_EQ(JoinedSearchPath({"/a", "/b c", "/d"}), "/a;/b c;/d");
}

// The built program: help and version come without a window system and without settings; a
// bad option is refused with status 2.
class ProgramRunTest : public ::testing::Test {
protected:
    // Without display the program gets the xcb platform but no server to connect to, so it could
    // not open a window, and a good exit shows that it did not try. The offscreen platform needs
    // no server.
    RunResult run(const std::vector<std::string>& args, bool display) {
        RunOptions options;
        // Sends the settings into the test's own folder, which keeps the user's settings out of
        // the run and gives settingsTouched a known place to look.
        options.setEnv = {"PLOQ_SETTINGS=" + (dir.path() / "ploq.ini").string(),
                          std::string("QT_QPA_PLATFORM=") + (display ? "offscreen" : "xcb")};
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return RunProgram(PLOQ_WINDOW_PATH, args, options);
    }
    // Checks for the folder history as well as the settings file, since either one would show that
    // the program got as far as saving.
    bool settingsTouched() const {
        return std::filesystem::exists(dir.path() / "ploq.ini") ||
               std::filesystem::exists(dir.path() / "paths.zez");
    }
    // GoogleTest builds a new fixture for each test, so files left by one test cannot be seen by
    // the next.
    TempDir dir;
};

TEST_F(ProgramRunTest, HelpAndVersionNeedNoWindow) {
    const RunResult help = run({"--help"}, false);
    EXPECT_EQ(help.status, 0) << help.err;
    // Matches at position 0 only: the usage line must be the very first output.
    EXPECT_EQ(help.out.rfind("Usage: ploqmaker [OPTION]... [FOLDER]...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    // "-style Fusion" stands in front because a strict parse would stop there with an error; the
    // version must come out all the same.
    const RunResult version = run({"-style", "Fusion", "--version"}, false);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("ploqmaker ") + PLOQ_VERSION_TEXT + "\n");
    EXPECT_FALSE(settingsTouched());
}

TEST_F(ProgramRunTest, UnknownOptionIsRefused) {
    // Runs with the offscreen platform, so a missing display cannot be the reason for the failure.
    // The folder in front of the bad option must not save the call either.
    for (const std::string bad : {"--bogus", "-x"}) {
        const RunResult result = run({"/tmp", bad}, true);
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_EQ(result.out, "") << bad;
        // Searched for and not compared as a whole, so other text may stand around the message.
        EXPECT_NE(result.err.find("ploqmaker: unknown option " + bad + "\n"), std::string::npos)
            << result.err;
    }
    EXPECT_FALSE(settingsTouched());
}

// Several folders from the command line: the list of all of them, in one run.
class StartFoldersTest : public WindowFixture {};

// Each folder holds one album, so "2 rows" is reached only when both have been listed.
TEST_F(StartFoldersTest, AllFoldersGivenAreListed) {
    LameJob job;
    job.seconds = 1.0;
    job.artist = "North";
    job.album = "Ice";
    PlaceMp3(job, dir / "one/Ice/01.mp3");
    job.artist = "South";
    job.album = "Sand";
    PlaceMp3(job, dir / "two/Sand/01.mp3");
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%A"));
    // The vector has a single entry, which already holds both folders joined by a semicolon.
    window->startWithFolders(
        std::vector<std::string>{JoinedSearchPath({(dir / "one").string(), (dir / "two").string()})});
    showAndActivate();
    // The run begins after activation, from the event loop. If it does not finish in 5 seconds the
    // test stops here and shows the last status text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusText() == QStringLiteral("2 rows"); }, 5000))
        << window->statusText().toStdString();
    EXPECT_EQ(window->listText(),
              "North                          |Ice                                  \r\n"
              "South                          |Sand                                 \r\n");
    // The window keeps the joined text as its search path, with the folders in the order given.
    EXPECT_EQ(window->searchPath(), (dir / "one").string() + ";" + (dir / "two").string());
}

// The desktop entry opens folders (a file manager's "open with") and is valid.
TEST(DesktopEntry, IsValidAndOpensFolders) {
    // If the file cannot be opened the text stays empty, and both searches below fail.
    std::ifstream in(PLOQ_DESKTOP_FILE);
    std::stringstream text;
    text << in.rdbuf();
    // The line breaks on both sides make this match a whole line, so a further type added to the
    // entry would fail the test.
    EXPECT_NE(text.str().find("\nMimeType=inode/directory;\n"), std::string::npos);
    // The "--" keeps a folder whose name starts with a dash from being read as an option; %F
    // stands for all the chosen files, passed in one call.
    EXPECT_NE(text.str().find("\nExec=ploqmaker -- %F\n"), std::string::npos);

    std::string validator;
    // The loop does not stop at the first hit, so if the tool is in several of these places the
    // last one is used.
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string candidate = std::string(folder) + "/desktop-file-validate";
        if (std::filesystem::exists(candidate)) validator = candidate;
    }
    // A missing tool fails the test and does not skip it, so the entry cannot go unchecked
    // unnoticed.
    ASSERT_FALSE(validator.empty()) << "desktop-file-validate is not installed (make deps)";
    const RunResult result = RunProgram(validator, {PLOQ_DESKTOP_FILE});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // Not even a hint.
    EXPECT_EQ(result.out + result.err, "");
}

}  // namespace
}  // namespace ploq::test
