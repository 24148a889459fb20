/*
 * Checks how the settings travel between memory, the ini file and the lister's options.
 * SaveSettings writes a Settings through an IniFile, and a failed write leaves it as an exception.
 * LoadSettings takes a present Settings besides the file and lays the usable stored values over
 * it, so the result for a missing or unreadable key depends on the state passed in; several tests
 * load over a state chosen to differ from the stored one. ListerOptionsFrom maps the result for
 * the lister. The default search path and the cache path come from environment variables, which
 * must be set before the calls that read them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/TempDir.h"
#include "listing/FactsCache.h"
#include "listing/Settings.h"
#include "platform/Errors.h"

namespace {

using ploq::IniFile;
using ploq::Settings;
using ploq::test::readText;
using ploq::test::TempDir;

// Runs with HOME set to a known folder, so the first-start search path is known.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before the setenv below, since the pointer from getenv may no
        // longer give the old text once the variable has changed.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override {
        // No saved value means HOME was not set at all, so it is removed again; setting it to an
        // empty string would leave a different environment for the tests that follow.
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Must stay above ini_, whose initialiser uses it: members are initialised in the order of
    // their declaration. GoogleTest makes a new fixture object for each test, so no ploq.ini is
    // carried over from one test to the next.
    TempDir dir_;
    std::string ini_ = (dir_ / "ploq.ini").string();

private:
    std::optional<std::string> savedHome_;
};

TEST_F(SettingsTest, FirstCloseWithAllDefaultsWritesTheSampleFile) {
    // Built in the test body, after SetUp, because the default cesta is taken from HOME.
    const Settings defaults;
    EXPECT_EQ(defaults.cesta, "/home/tester");
    IniFile ini(ini_);
    ploq::SaveSettings(ini, defaults);
    // The whole file is compared, which fixes the order of sections and keys and the CRLF line
    // ends. It also shows that no [ploqmaker] section is written while its options are at their
    // defaults.
    EXPECT_EQ(readText(ini_),
              "[scize]\r\n"
              "artist=31\r\n"
              "album=37\r\n"
              "year=4\r\n"
              "genre=0\r\n"
              "comment=0\r\n"
              "duration=8\r\n"
              "bitrate=3\r\n"
              "filelength=5\r\n"
              "chanelmode=0\r\n"
              "samplerate=0\r\n"
              "encoder=0\r\n"
              "drive=5\r\n"
              "[common]\r\n"
              "cesta=/home/tester\r\n"
              "input=%I %A %Y MP3#07 %B/%F %D %E\r\n"
              "clrlistbfrprocs=1\r\n"
              "chckaddinfoline=0\r\n"
              "chckround=0\r\n");
    // Saving what was loaded changes nothing.
    const std::string first = readText(ini_);
    // The load runs over the same defaults, and the second save must give the same bytes.
    ploq::SaveSettings(ini, ploq::LoadSettings(ini, Settings{}));
    EXPECT_EQ(readText(ini_), first);
}

TEST_F(SettingsTest, MissingFileLeavesEverythingAsItIs) {
    Settings present;
    present.widths[0] = "1.5";  // not a number, yet not replaced when nothing is stored
    present.cesta = "/music";
    present.clrlistbfrprocs = false;
    // Nothing was written to ini_, so the result must equal the state passed in. That state
    // differs from Settings{} in the artist width, cesta and clrlistbfrprocs, so falling back to
    // defaults would show.
    const Settings loaded = ploq::LoadSettings(IniFile(ini_), present);
    EXPECT_EQ(loaded.widths, present.widths);
    EXPECT_EQ(loaded.cesta, "/music");
    EXPECT_EQ(loaded.input, present.input);
    EXPECT_FALSE(loaded.clrlistbfrprocs);
}

// A stored artist width and chckround value against a non-default present state.
struct StoredCase {
    // Ends the test's name, so it must be unique in the table and hold nothing but letters, digits
    // and underscores.
    const char* name;
    const char* artist;
    const char* chckround;
    const char* expectedArtist;  // the present text is "12"
    // The flag expected when the present one is true; the next field is for a present false. An
    // equal pair means the stored text decided, while true and then false means it was unusable
    // and the present flag stayed.
    bool expectedRoundFromTicked;
    bool expectedRoundFromClear;
};

// Keeps the HOME handling of SettingsTest and adds the parameter that TEST_P needs.
class StoredValueTest : public SettingsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValueTest, ReadsOrKeepsThePresentValue) {
    const auto& c = GetParam();
    TempDir dir;
    // One file covers three outcomes: a stored text that may or may not be readable, an input key
    // that is there but empty, and an album key that is absent.
    const auto path =
        dir.write("ploq.ini", std::string("[scize]\r\nartist=") + c.artist +
                                  "\r\n[common]\r\nchckround=" + c.chckround + "\r\ninput=\r\n");
    Settings present;
    present.widths[0] = "12";
    present.chckround = true;
    Settings loaded = ploq::LoadSettings(IniFile(path.string()), present);
    EXPECT_EQ(loaded.widths[0], c.expectedArtist);
    EXPECT_EQ(loaded.chckround, c.expectedRoundFromTicked);
    EXPECT_EQ(loaded.input, "");        // present but empty: an empty template
    EXPECT_EQ(loaded.widths[1], "37");  // missing: unchanged
    present.chckround = false;
    loaded = ploq::LoadSettings(IniFile(path.string()), present);
    EXPECT_EQ(loaded.chckround, c.expectedRoundFromClear);
}

// Both hex forms are read as numbers: 0x1F and $1F are 1 * 16 + 15 = 31. A chckround of 2 counts
// as ticked, like 1. BeyondInt32 stores 4294967327, which is 2^32 + 31: cut to 32 bits it would
// pass for 31, so the expected 12 shows that it is refused and not wrapped.
INSTANTIATE_TEST_SUITE_P(Table, StoredValueTest,
                         testing::Values(StoredCase{"Hex0x", "0x1F", "2", "31", true, true},
                                         StoredCase{"HexDollar", "$1F", "1", "31", true, true},
                                         StoredCase{"Negative", "-3", "0", "-3", false, false},
                                         StoredCase{"Word", "abc", "yes", "12", true, false},
                                         StoredCase{"Empty", "", "", "12", true, false},
                                         StoredCase{"BeyondInt32", "4294967327", "99999999999", "12", true,
                                                    false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsTest, WidthsRoundTripAndNonNumbersAreWrittenAsZero) {
    Settings s;
    s.widths[0] = "-3";
    s.widths[1] = "1.5";
    s.widths[2] = "";
    s.widths[3] = "-";
    s.widths[4] = " 7";
    s.input = "";
    IniFile ini(ini_);
    ploq::SaveSettings(ini, s);
    const std::string text = readText(ini_);
    // The widths in index order, as numbers: "-3" stays, "1.5", the empty text and "-" become 0,
    // and " 7" loses its space. The original "1.5" is therefore gone after a save, and reads back
    // as "0".
    EXPECT_NE(text.find("artist=-3\r\nalbum=0\r\nyear=0\r\ngenre=0\r\ncomment=7\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\ninput=\r\n"), std::string::npos) << text;
    const Settings loaded = ploq::LoadSettings(ini, Settings{});
    EXPECT_EQ(loaded.widths[0], "-3");
    EXPECT_EQ(loaded.widths[1], "0");
    EXPECT_EQ(loaded.input, "");
}

TEST_F(SettingsTest, SaveCreatesAMissingConfigFolder) {
    // Two folder levels are missing here, not just the last one.
    IniFile ini((dir_ / "config" / "ploqmaker" / "ploq.ini").string());
    ploq::SaveSettings(ini, Settings{});
    EXPECT_EQ(ploq::LoadSettings(ini, Settings{}).widths[0], "31");
}

TEST_F(SettingsTest, SaveStopsAtTheFirstFailedWrite) {
    // A folder in the file's place makes the write fail without touching permissions, so it fails
    // for a privileged user too.
    const auto folder = dir_.mkdir("ploq.ini");
    IniFile ini(folder.string());
    try {
        ploq::SaveSettings(ini, Settings{});
        // Reached only if nothing was thrown; without it a silent failure to save would pass.
        FAIL() << "no error";
    } catch (const ploq::PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + folder.string());
    }
}

TEST_F(SettingsTest, ListerOptionsTakeEverySetting) {
    Settings s;
    // In code page 1252 the byte E9 is U+00E9, which is C3 A9 in UTF-8. The semicolon between the
    // two folders must come through unchanged.
    s.cesta = "/hudba/\xE9;/b";  // ANSI (code page 1252 in tests): the walk wants file-system bytes
    s.input = "%A";
    // Index 11 is the last width, drive. Like the other values set here it differs from its
    // default, so a setting that is not carried over shows.
    s.widths[11] = "9";
    s.clrlistbfrprocs = false;
    s.chckaddinfoline = true;
    s.chckround = true;
    const ploq::ListerOptions o = ploq::ListerOptionsFrom(s);
    EXPECT_EQ(o.searchPath, "/hudba/\xC3\xA9;/b");
    EXPECT_EQ(o.lineTemplate, "%A");
    EXPECT_EQ(o.widths, s.widths);
    EXPECT_FALSE(o.clearList);
    EXPECT_TRUE(o.addInfoLine);
    EXPECT_TRUE(o.roundSize);
}

// The options of the modern reading: written only once on (or present), read back as written;
// a file without their keys is the classic reading.
TEST_F(SettingsTest, TheModernReadingIsItsOptionsTogether) {
    const Settings modern = ploq::FirstStartSettings();
    EXPECT_TRUE(modern.unicode && modern.moderntags && modern.exactduration);
    EXPECT_FALSE(ploq::IsClassicReading(modern));
    EXPECT_TRUE(ploq::IsClassicReading(Settings{}));
    IniFile ini(ini_);
    ploq::SaveSettings(ini, ploq::FirstStartSettings());
    EXPECT_NE(readText(ini_).find("\r\n[ploqmaker]\r\nunicode=1\r\nmoderntags=1\r\nexactduration=1\r\n"),
              std::string::npos);
    EXPECT_FALSE(ploq::IsClassicReading(ploq::LoadSettings(ini, Settings{})));

    Settings classic = ploq::LoadSettings(ini, Settings{});
    // Passing false selects the classic reading by clearing the three options together.
    ploq::SetReading(classic, false);
    EXPECT_TRUE(ploq::IsClassicReading(classic));
    ploq::SaveSettings(ini, classic);  // present keys are kept, as 0
    EXPECT_NE(readText(ini_).find("[ploqmaker]\r\nunicode=0\r\nmoderntags=0\r\nexactduration=0\r\n"),
              std::string::npos);
    // Loaded over a state with all three options on, so the classic result can come only from the
    // stored zeros.
    EXPECT_TRUE(ploq::IsClassicReading(ploq::LoadSettings(ini, ploq::FirstStartSettings())));
    // Without the keys, whatever the present state says is kept: the window asks for classic.
    const auto keyless = dir_.write("keyless.ini", "[common]\r\nchckround=1\r\n");
    EXPECT_TRUE(ploq::IsClassicReading(ploq::LoadSettings(IniFile(keyless.string()), Settings{})));
}

// Only a settings file that is not there at all makes a first start.
TEST_F(SettingsTest, AFirstStartIsOneWithoutASettingsFile) {
    EXPECT_TRUE(ploq::IsFirstStart(ini_));
    EXPECT_TRUE(ploq::IsFirstStart((dir_ / "config/ploqmaker/ploq.ini").string()));
    dir_.write("empty.ini", "");
    EXPECT_FALSE(ploq::IsFirstStart((dir_ / "empty.ini").string()));
    // The link's target does not exist. The link itself still counts as a settings file, so a
    // check that follows links would give the wrong answer here.
    std::filesystem::create_symlink(dir_ / "nowhere.ini", dir_ / "link.ini");
    EXPECT_FALSE(ploq::IsFirstStart((dir_ / "link.ini").string()));
    dir_.mkdir("folder.ini");
    EXPECT_FALSE(ploq::IsFirstStart((dir_ / "folder.ini").string()));
}

}  // namespace

namespace {

// The facts cache: on when the key is absent, written only once off or present; the lister's
// cache file follows it.
TEST_F(SettingsTest, TheCacheIsOnUnlessTurnedOff) {
    IniFile ini(ini_);
    ploq::SaveSettings(ini, Settings{});
    EXPECT_EQ(readText(ini_).find("cache="), std::string::npos);
    Settings read = ploq::LoadSettings(ini, Settings{});
    EXPECT_TRUE(read.cache);
    // PLOQ_CACHE replaces the whole path of the cache file. It is removed again below, as the
    // FactsCachePath checks further down expect the path built from the other variables.
    setenv("PLOQ_CACHE", "/somewhere/facts.sqlite", 1);
    EXPECT_EQ(ploq::ListerOptionsFrom(read).factsCache, "/somewhere/facts.sqlite");
    unsetenv("PLOQ_CACHE");

    read.cache = false;
    ploq::SaveSettings(ini, read);
    EXPECT_NE(readText(ini_).find("[ploqmaker]\r\ncache=0\r\n"), std::string::npos);
    read = ploq::LoadSettings(ini, Settings{});
    EXPECT_FALSE(read.cache);
    // An empty path is how the lister's options say that there is no cache.
    EXPECT_EQ(ploq::ListerOptionsFrom(read).factsCache, "");
    read.cache = true;
    ploq::SaveSettings(ini, read);  // present: kept, as 1
    EXPECT_NE(readText(ini_).find("[ploqmaker]\r\ncache=1\r\n"), std::string::npos);

    // Where it lives: $XDG_CACHE_HOME (when absolute), else ~/.cache.
    const std::string testCache = std::getenv("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", "/x/cache", 1);
    EXPECT_EQ(ploq::FactsCachePath(), "/x/cache/ploqmaker/facts.sqlite");
    setenv("XDG_CACHE_HOME", "relative", 1);
    // A relative XDG_CACHE_HOME is passed over as if unset, and the home folder is the one from
    // SetUp.
    EXPECT_EQ(ploq::FactsCachePath(), "/home/tester/.cache/ploqmaker/facts.sqlite");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(ploq::FactsCachePath(), "/home/tester/.cache/ploqmaker/facts.sqlite");
    setenv("XDG_CACHE_HOME", testCache.c_str(), 1);
}

}  // namespace
