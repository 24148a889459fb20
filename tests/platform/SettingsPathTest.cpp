#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/SettingsPath.h"

namespace {

struct PlaceCase {
    const char* name;
    const char* programDir;
    bool holdsIni;
    bool writable;
    const char* xdgConfigHome;
    const char* expected;
};

class SettingsPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsPlaceTest, Chooses) {
    const auto& c = GetParam();
    EXPECT_EQ(ploq::ChooseSettingsPath(c.programDir, c.holdsIni, c.writable, c.xdgConfigHome, "/home/u"),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsPlaceTest,
    testing::Values(
        PlaceCase{"PortableWritable", "/opt/ploq", false, true, "/cfg", "/opt/ploq/ploq.ini"},
        PlaceCase{"PortableReadOnlyWithIni", "/opt/ploq", true, false, "/cfg", "/opt/ploq/ploq.ini"},
        PlaceCase{"ProgramAtRoot", "/", false, true, "", "/ploq.ini"},
        PlaceCase{"InstalledUsesXdg", "/usr/bin", false, false, "/cfg", "/cfg/ploqmaker/ploq.ini"},
        PlaceCase{"XdgUnset", "/usr/bin", false, false, "", "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"XdgRelativeIgnored", "/usr/bin", false, false, "cfg",
                  "/home/u/.config/ploqmaker/ploq.ini"},
        PlaceCase{"ProgramUnknown", "", true, true, "/cfg/", "/cfg/ploqmaker/ploq.ini"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SettingsPath, TheEnvironmentOverrideWins) {
    const char* old = std::getenv(ploq::kSettingsEnvVar);
    const std::string saved = old ? old : "";
    setenv(ploq::kSettingsEnvVar, "/tmp/elsewhere/my.ini", 1);
    EXPECT_EQ(ploq::SettingsFilePath(), "/tmp/elsewhere/my.ini");
    setenv(ploq::kSettingsEnvVar, "", 1);  // empty means not set
    EXPECT_EQ(ploq::SettingsFilePath(),
              ploq::ProgramFolder() + "/ploq.ini");  // the test's folder is writable
    if (old)
        setenv(ploq::kSettingsEnvVar, saved.c_str(), 1);
    else
        unsetenv(ploq::kSettingsEnvVar);
}

}  // namespace
