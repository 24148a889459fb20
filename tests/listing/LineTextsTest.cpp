/*
 * Checks the text helpers that fill an album's line: durations, sizes with one decimal, rounded-up
 * numbers, and artist and album taken from a folder name. Most tests run a table of inputs through
 * one function and name the failing input. The locale test is different: it changes the
 * process-wide LC_NUMERIC and perhaps LOCPATH through a helper object, so it has to put both back
 * before other tests run.
 */
#include "listing/LineTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>

#include "audio/MpegReader.h"
#include "fixtures/TempDir.h"

namespace ploq {
namespace {

TEST(WholeSeconds, LengthTimesEightOverRateTimesThousandIn64Bits) {
    struct Case {
        std::int64_t length;
        std::uint16_t rate;
        std::int64_t seconds;
    };
    // The first row is 5,760,000 * 8 / (192 * 1000) = 240 exactly; one byte less gives 239.99...,
    // which shows that the division drops the fraction. 268,435,456 * 8 is 2^31, one more than a
    // signed 32-bit integer holds.
    const Case cases[] = {
        {5'760'000, 192, 240},
        {5'759'999, 192, 239},  // truncated
        {1'000'000, 0, 0},      // no bit rate: no duration
        {0, 128, 0},
        // 256 MiB and more: the product no longer fits 32 bits, and the seconds not 16 bits.
        {268'435'456, 128, 16'777},
        {1'120'000'000, 128, 70'000},
        {5'000'000'000, 320, 125'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeSeconds(c.length, c.rate), c.seconds) << c.length << " @ " << c.rate;
}

TEST(DurationText, ShowsAllTheHours) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Hours run on past a day and past two digits: 3,600,765 is 1000 * 3600 + 12 * 60 + 45. A
    // negative length shows as zero.
    const Case cases[] = {{0, "0:00:00"},          {263, "0:04:23"},          {3600, "1:00:00"},
                          {26 * 3600, "26:00:00"}, {3'600'765, "1000:12:45"}, {-5, "0:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text);
}

TEST(FormatOneDecimal, OneRoundedDecimalHalvesAwayFromZero) {
    struct Case {
        long double value;
        const char* text;
    };
    // 0.25, 0.75 and -1.25 are exact in binary, so they are true ties; rounding halves to even
    // would turn 0.25 into 0.2. A carry may add a digit (99.96), and a negative value that rounds
    // to zero loses its sign.
    const Case cases[] = {
        {0.0L, "0.0"},
        {1.0L, "1.0"},                 // 1048576 bytes
        {262144.0L / 1048576, "0.3"},  // exactly 0.25
        {786432.0L / 1048576, "0.8"},  // exactly 0.75
        {0.04L, "0.0"},
        {0.05L, "0.1"},
        {2345.64L, "2345.6"},
        {99.96L, "100.0"},
        {9.95L, "10.0"},
        {123456789.12L, "123456789.1"},  // no thousands separator
        {-0.04L, "0.0"},
        {-1.25L, "-1.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatOneDecimal(c.value, "."), c.text) << static_cast<double>(c.value);
    EXPECT_EQ(FormatOneDecimal(2345.64L, ","), "2345,6");
}

// A German locale for the process: the installed one, else one that localedef makes from the
// locale sources into a scratch folder, which glibc then finds through LOCPATH (no root
// needed, nothing installed). Puts LOCPATH back as it was.
class GermanNumbers {
public:
    // LOCPATH is saved before the body can overwrite it, since the destructor needs the earlier
    // value.
    GermanNumbers() : previousLocpath_(GetEnv("LOCPATH")) {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return;
        const auto made = scratch_ / "de_DE.UTF-8";
        const std::string command = "localedef -i de_DE -f UTF-8 '" + made.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            reason_ = "localedef cannot make de_DE.UTF-8 (are the locales sources installed?)";
            return;
        }
        ::setenv("LOCPATH", scratch_.path().c_str(), 1);
        // The same request that failed above can succeed now, because glibc looks LOCPATH up when
        // setlocale is called.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
            reason_ = "glibc does not take the made locale";
    }
    // Restores only the environment; LC_NUMERIC stays as set, and the test using this object
    // resets it.
    ~GermanNumbers() {
        if (previousLocpath_)
            ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    // Empty when LC_NUMERIC is now de_DE.UTF-8.
    const std::string& failure() const { return reason_; }

private:
    // Copies the value, as a later setenv may invalidate getenv's pointer. An unset variable stays
    // distinct from an empty one, so the destructor can choose between unsetting and setting.
    static std::optional<std::string> GetEnv(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::optional<std::string> previousLocpath_;
    test::TempDir scratch_;
    std::string reason_;
};

TEST(DecimalSeparator, IsTheLocales) {
    EXPECT_EQ(DecimalSeparator(), ".");  // the C locale
    // Kept as a string of its own because later setlocale calls may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const GermanNumbers german;
    // A failed setlocale leaves the locale unchanged, so skipping here has nothing to restore.
    if (!german.failure().empty()) GTEST_SKIP() << german.failure();
    EXPECT_EQ(DecimalSeparator(), ",");
    EXPECT_EQ(FormatOneDecimal(1.25L), "1,3");
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(CeilingText, RoundsUpAnyFraction) {
    EXPECT_EQ(CeilingText(45.02L), "46");
    EXPECT_EQ(CeilingText(45.0L), "45");
    // Rounding to the nearest would give 0 here.
    EXPECT_EQ(CeilingText(0.0001L), "1");
    EXPECT_EQ(CeilingText(0.0L), "0");
}

TEST(FolderNameFallback, SplitsAtTheFirstDash) {
    struct Case {
        const char* folder;
        const char* artist;
        const char* album;
    };
    // Underscores turn into spaces, which the trimming then removes at the ends: "\t_Band_\x01"
    // becomes "Band". Without a dash the whole name is the album and the artist stays empty.
    const Case cases[] = {
        {"/music/Some Band - Some Album", "Some Band", "Some Album"},
        {"/music/Some_Band-Some_Album", "Some Band", "Some Album"},
        {"/music/Band-Album-Live", "Band", "Album-Live"},
        {"/music/Only An Album", "", "Only An Album"},
        {"/music/-Album", "", "Album"},
        {"/", "", ""},
        {"relative", "", "relative"},
        {"/x/\t_Band_\x01-\x7f\xe9t\xe9 ", "Band", "\x7f\xe9t\xe9"},  // bytes below 33 trimmed, others kept
    };
    for (const auto& c : cases) {
        const auto [artist, album] = ArtistAlbumFromFolderName(LastFolderName(c.folder));
        EXPECT_EQ(artist, c.artist) << c.folder;
        EXPECT_EQ(album, c.album) << c.folder;
    }
}

}  // namespace
}  // namespace ploq
