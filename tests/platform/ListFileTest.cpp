/*
 * Turns raw bytes into list entries and entries back into bytes, each time through a real file in
 * a TempDir that the test makes for itself. The table covers reading alone; the later tests write
 * with WriteListFile, look at the exact bytes or read them back, and check the PlatformError text
 * when a path cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "platform/Errors.h"
#include "platform/ListFile.h"

namespace {

using Entries = std::vector<std::string>;
using ploq::test::readText;
using ploq::test::TempDir;

struct ReadCase {
    const char* name;
    // A std::string and not a char pointer, so that a case can hold a zero byte and the text after
    // it.
    std::string bytes;
    Entries entries;
};

class ListFileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ListFileReadTest, SplitsIntoEntries) {
    TempDir dir;
    const auto path = dir.write("paths.zez", GetParam().bytes);
    EXPECT_EQ(ploq::ReadListFile(path.string()), GetParam().entries);
}

using namespace std::string_literals;

// CR LF is one break, but LF CR is two. In Mixed, LF ends "/a", the lone CR ends an empty entry,
// the next CR ends "/b", and CR LF ends another empty one before "/c". The s suffix in
// EndsAtZeroByte keeps the bytes after \0; a plain literal would stop there and the case would
// pass without testing anything.
INSTANTIATE_TEST_SUITE_P(Table, ListFileReadTest,
                         testing::Values(ReadCase{"CrLf", "/a\r\n/b c\r\n", {"/a", "/b c"}},
                                         ReadCase{"LfOnly", "/a\n/b c\n", {"/a", "/b c"}},
                                         ReadCase{"CrOnly", "/a\r/b c\r", {"/a", "/b c"}},
                                         ReadCase{"Mixed", "/a\n\r/b\r\r\n/c", {"/a", "", "/b", "", "/c"}},
                                         ReadCase{"NoFinalBreak", "/a\r\n/b", {"/a", "/b"}},
                                         ReadCase{"EmptyLineBetween", "/a\r\n\r\n/b\r\n", {"/a", "", "/b"}},
                                         ReadCase{"OnlyABreak", "\r\n", {""}}, ReadCase{"Empty", "", {}},
                                         ReadCase{"EndsAtZeroByte", "/a\r\n/b\0/c\r\n"s, {"/a", "/b"}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ListFile, WritesEveryEntryWithCrLf) {
    TempDir dir;
    const std::string path = (dir / "presets.zez").string();
    const Entries entries = {"%I %A", "", "%I %A", "ends in space "};
    ploq::WriteListFile(path, entries);
    EXPECT_EQ(readText(path), "%I %A\r\n\r\n%I %A\r\nends in space \r\n");
    EXPECT_EQ(ploq::ReadListFile(path), entries);

    // An empty list must give 0 bytes: a lone CR LF would read back as one empty entry.
    ploq::WriteListFile(path, {});
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(ploq::ReadListFile(path), Entries{});
}

TEST(ListFile, AnEntryWithALineBreakOrZeroByteStaysOneEntry) {
    TempDir dir;
    const std::string path = (dir / "presets.zez").string();
    // The length 6 takes in the zero byte and the c behind it. CR LF turns into one space, not
    // two, and the zero byte into one as well, giving "a b c".
    ploq::WriteListFile(path, {std::string("a\r\nb\0c", 6), "d\ne"});
    EXPECT_EQ(ploq::ReadListFile(path), (Entries{"a b c", "d e"}));
}

TEST(ListFile, ErrorsNameTheFile) {
    TempDir dir;
    const std::string missing = (dir / "nowhere" / "paths.zez").string();
    // Each function meets a missing parent folder and a folder in the file's place. Linux lets a
    // folder be opened for reading, so that read case needs more than a successful open.
    struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { ploq::ReadListFile(missing); }, "Cannot open file " + missing},
        {[&] { ploq::ReadListFile(dir.path().string()); }, "Cannot open file " + dir.path().string()},
        {[&] { ploq::WriteListFile(missing, {"x"}); }, "Cannot create file " + missing},
        {[&] { ploq::WriteListFile(dir.path().string(), {"x"}); },
         "Cannot create file " + dir.path().string()},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Without this, a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const ploq::PlatformError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
