// The window tests need one QApplication for the whole program; it runs on the offscreen
// platform unless the environment says otherwise.
#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("PLOQ_CLI", PLOQ_CLI_PATH, 0);
    // Never the user's facts cache: one of this process, removed at the end.
    unsetenv("PLOQ_CACHE");
    std::string cacheHome = (std::filesystem::temp_directory_path() / "ploq-test-cache-XXXXXX").string();
    // Other users that tests run the programs as may pass through it (RunProgram).
    const bool ownCache = mkdtemp(cacheHome.data()) != nullptr && chmod(cacheHome.c_str(), 0711) == 0;
    setenv("XDG_CACHE_HOME", ownCache ? cacheHome.c_str() : "/dev/null/cache", 1);
    const auto removeCache = [&] {
        std::error_code ignored;
        if (ownCache) std::filesystem::remove_all(cacheHome, ignored);
    };
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery at build time) needs no window system.
    if (::testing::GTEST_FLAG(list_tests)) {
        const int listed = RUN_ALL_TESTS();
        removeCache();
        return listed;
    }
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    removeCache();
    return status;
}
