/*
 * Checks where the settings file is placed. ChooseSettingsPath gets the folder, its state and the
 * environment values as arguments, so the table needs no real folders; SettingsFilePath is then
 * run against the real process environment, which its test changes and puts back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/SettingsPath.h"

namespace {

struct PlaceCase {
    const char* name;
    const char* programDir;
    bool holdsIni;
    bool owned;  // the user who runs the program owns its folder
    const char* xdgConfigHome;
    const char* expected;
};

class SettingsPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsPlaceTest, Chooses) {
    const auto& c = GetParam();
    EXPECT_EQ(ploq::ChooseSettingsPath(c.programDir, c.holdsIni, c.owned, c.xdgConfigHome, "/home/u"),
              c.expected);
}

// An installed place (/usr/bin, /usr/local/bin, /opt) outweighs both flags: Opt has an ini and an
// owner yet goes to the home folder. Elsewhere either flag is enough to stay beside the program.
// Otherwise an absolute xdgConfigHome is used, then .config in the home folder. Prefixes match
// whole path parts, so /optional is not /opt, and a folder ending in a slash ("/" or "/cfg/") gets
// no second one.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsPlaceTest,
    testing::Values(
        PlaceCase{"PortableOwned", "/home/u/ploq", false, true, "/cfg", "/home/u/ploq/ploq.ini"},
        PlaceCase{"PortableNotOwnedWithIni", "/media/stick/ploq", true, false, "/cfg",
                  "/media/stick/ploq/ploq.ini"},
        PlaceCase{"ProgramAtRoot", "/", false, true, "", "/ploq.ini"},
        PlaceCase{"InstalledUsesXdg", "/usr/bin", false, false, "/cfg", "/cfg/ploqmaker/ploq.ini"},
        // Root owns /usr/bin, and an earlier root start may have left a ploq.ini there: an
        // installed program never keeps its settings beside itself.
        PlaceCase{"InstalledAsRoot", "/usr/bin", true, true, "/cfg", "/cfg/ploqmaker/ploq.ini"},
        PlaceCase{"UsrLocal", "/usr/local/bin", false, true, "", "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"Opt", "/opt/ploq", true, true, "", "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"NotAPrefix", "/optional/ploq", false, true, "", "/optional/ploq/ploq.ini"},
        PlaceCase{"NotOwned", "/srv/ploq", false, false, "/cfg", "/cfg/ploqmaker/ploq.ini"},
        PlaceCase{"XdgUnset", "/usr/bin", false, false, "", "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"XdgRelativeIgnored", "/usr/bin", false, false, "cfg",
                  "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"ProgramUnknown", "", true, true, "/cfg/", "/cfg/ploqmaker/ploq.ini"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SettingsPath, TheEnvironmentOverrideWins) {
    const char* old = std::getenv(ploq::kSettingsEnvVar);
    // Copied before the first setenv, which may invalidate the text that getenv returned.
    const std::string saved = old ? old : "";
    setenv(ploq::kSettingsEnvVar, "/tmp/elsewhere/my.ini", 1);
    EXPECT_EQ(ploq::SettingsFilePath(), "/tmp/elsewhere/my.ini");
    setenv(ploq::kSettingsEnvVar, "", 1);  // empty means not set
    EXPECT_EQ(ploq::SettingsFilePath(),
              ploq::ProgramFolder() + "/ploq.ini");  // the build folder: its user's
    // The old pointer is only tested for null here, never read, so a variable that was set but
    // empty is restored as empty and not removed. The checks above are EXPECT, not ASSERT, so a
    // failed one still reaches this restore.
    if (old)
        setenv(ploq::kSettingsEnvVar, saved.c_str(), 1);
    else
        unsetenv(ploq::kSettingsEnvVar);
}

}  // namespace
