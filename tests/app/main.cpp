// The window tests need one QApplication for the whole program; it runs on the offscreen
// platform unless the environment says otherwise.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/CacheHome.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("PLOQ_CLI", PLOQ_CLI_PATH, 0);
    // Never the user's facts cache.
    const ploq::test::TestCacheHome cacheHome;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery at build time) needs no window system.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
