// The message an error display shows: the described message first, unchanged, then the
// system's reason where a system call failed.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "fixtures/InChild.h"
#include "fixtures/TempDir.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "platform/TextFile.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each case runs a call that must throw, and the message made from the exception becomes one line
// of text. The lines are compared as one string, so the order of the cases counts as well as their
// wording.
TEST(MessageWithReason, AddsTheReasonOnlyWhereASystemCallFailed) {
    TempDir dir;
    dir.write("locked.txt", "x");
    dir.write("ploq.ini", "[scize]\r\n");
    dir.mkdir("readonly");
    dir.mkdir("in-the-way.txt");
    // The link names itself, so resolving it can never end and opening it fails with ELOOP.
    fs::create_symlink("loop.txt", dir / "loop.txt");
    // Nobody must be able to pass through the top folder; otherwise every path below it would fail
    // with EACCES, even the missing one and the loop.
    fs::permissions(dir.path(), fs::perms(0755));
    // 0555 lets the folder be entered and listed but takes no new entry, so creating list.txt in
    // it is what gets refused.
    fs::permissions(dir / "readonly", fs::perms(0555));
    fs::permissions(dir / "locked.txt", fs::perms::none);
    fs::permissions(dir / "ploq.ini", fs::perms::none);
    const auto in = [&dir](const char* name) { return (dir / name).string(); };

    struct Case {
        const char* name;
        std::function<void()> fails;
        std::string message;
    };
    const std::string denied = std::string(": ") + std::strerror(EACCES);
    const std::string loop = std::string(": ") + std::strerror(ELOOP);
    // The link loop case expects the name given as second argument, paths.zez, in its message, not
    // the path that was opened.
    const Case cases[] = {
        {"unreadable", [&] { ReadWholeFile(in("locked.txt")); },
         "Cannot open file " + in("locked.txt") + denied},
        {"link loop", [&] { ReadListFile(in("loop.txt"), "paths.zez"); },
         "Cannot open file paths.zez" + loop},
        {"folder refuses", [&] { WriteWholeFile(in("readonly/list.txt"), "x"); },
         "Cannot create file " + in("readonly/list.txt") + denied},
        {"settings unreadable", [&] { IniFile(in("ploq.ini")).writeString("scize", "artist", "1"); },
         "Unable to write to " + in("ploq.ini") + denied},
        // No system call failed, or the file is not there: the described message alone.
        {"folder to read", [&] { ReadWholeFile(in("readonly")); }, "Cannot open file " + in("readonly")},
        {"folder in the way", [&] { WriteWholeFile(in("in-the-way.txt"), "x"); },
         "Cannot create file " + in("in-the-way.txt")},
        {"missing", [&] { ReadWholeFile(in("missing.txt")); }, "Cannot open file " + in("missing.txt")},
    };
    // Root reads and writes anything: as nobody, the refusals are real.
    const auto report = test::RunAsNobody([&] {
        std::string text;
        for (const auto& c : cases) {
            try {
                c.fails();
                // A case that throws nothing still adds a line, so the comparison fails with that
                // case's name in the output.
                text += std::string(c.name) + ": no error\n";
            } catch (const std::exception& e) {
                text += MessageWithReason(e) + "\n";
            }
        }
        return text;
    });
    ASSERT_TRUE(report.has_value()) << "the cases did not come back from the child";
    std::string expected;
    for (const auto& c : cases) expected += c.message + "\n";
    EXPECT_EQ(*report, expected);
}

}  // namespace
}  // namespace ploq
