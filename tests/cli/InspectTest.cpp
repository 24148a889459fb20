// ploqmaker-cli inspect: the JSON Lines contract, the readable form, usage errors, and files
// that are not MP3 files or are cut short.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FrameBuilder.h"
#include "fixtures/Lame.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;

using CliRun = RunResult;

// Puts the subcommand name in front and runs the program. The vector is taken by value, so the
// caller's list stays as it was and can be used for a second run.
RunResult inspect(std::vector<std::string> args) {
    args.insert(args.begin(), "inspect");
    return RunCli(args);
}

// A final newline adds no empty entry, so for JSON Lines output the size of the result is the
// number of objects printed. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// MPEG 1 Layer III frames whose first carries a Xing header, between an ID3v2 tag with two
// text frames and an ID3v1 tag; texts with bytes above 127 and a vendor text with a zero byte.
Bytes taggedVbrFile() {
    Id3v2Tag v2;
    v2.add(Id3v2Frame("TIT2", Latin1Text("Caf\xE9"))).add(Id3v2Frame("TPE1", Latin1Text("Quote\"Back\\")));
    v2.add(Bytes(20, 0));  // padding
    // At 128 kbit/s and 44100 Hz a frame holds 144 * 128000 / 44100 = 417 whole bytes, so ten of
    // them make 4170.
    Bytes audio = frames(Header{}, 417, 10);
    // In an MPEG 1 stereo frame the Xing header follows 4 header bytes and 32 bytes of side
    // information, hence 36. The explicit length 8 keeps the zero byte that ends the vendor text.
    place(audio, 36, xingHeader(3000, 1000000, 80, std::string("LAME3.9\0", 8)));
    Id3v1Block v1;
    v1.title = "Tr\xE8s";
    v1.year = "1999";
    // In ID3v1.1 a zero at byte 125 marks byte 126 as the track number. The expected output
    // therefore has TagVersion 2 and Track 7.
    v1.byte125 = 0;
    v1.byte126 = 7;
    v1.genre = 12;
    return Concat({v2.bytes(), audio, v1.bytes()});
}

TEST(InspectCommand, JsonLineNamesEveryField) {
    TempDir dir;
    const auto path = dir.write("a.mp3", taggedVbrFile()).string();
    const CliRun r = inspect({"--json", path});
    EXPECT_EQ(r.status, 0);
    // The whole line is compared, so key order and escaping count too. FileLength is 67 (ID3v2) +
    // 4170 (frames) + 128 (ID3v1) = 4365. BitRate comes from the Xing numbers, not the frame's own
    // 128: 1000000 * 8 * 44100 / (3000 * 1152) is about 102083 bit/s, so 102. Position is 0
    // although the frame starts at file offset 67, because it is counted from the end of the ID3v2
    // tag.
    const std::string expected =
        "{\"path\":\"" + path +
        "\",\"ok\":true,\"FileLength\":4365,\"BitRate\":102,\"SampleRate\":44100,"
        "\"ChannelMode\":\"Stereo\",\"Encoder\":\"LAME\",\"EncoderMark\":\"\","
        "\"VBR\":{\"Found\":true,\"ID\":\"Xing\",\"Frames\":3000,\"Bytes\":1000000,\"Quality\":80,"
        "\"Vendor\":\"LAME3.9\\u0000\"},"
        "\"Frame\":{\"Found\":true,\"Position\":0,\"Size\":417,\"ZeroBytesAfterHeader\":false,"
        "\"HeaderBytes\":[255,251,144,0],\"VersionID\":3,\"LayerID\":1,\"CRCPresent\":false,\"BitRateID\":9,"
        "\"SampleRateID\":0,\"Padded\":false,\"PrivateBit\":false,\"ModeID\":0,\"ModeExtensionID\":0,"
        "\"Copyrighted\":false,\"Original\":false,\"EmphasisID\":0},"
        "\"ID3v1\":{\"Exists\":true,\"TagVersion\":2,\"Title\":\"Tr\xC3\xA8s\",\"Artist\":\"\",\"Album\":"
        "\"\","
        "\"Year\":\"1999\",\"Comment\":\"\",\"Track\":7,\"GenreCode\":12,\"Genre\":\"Other\"},"
        "\"ID3v2\":{\"Exists\":true,\"TagVersion\":3,\"TagSize\":67,\"Title\":\"Caf\xC3\xA9\","
        "\"Artist\":\"Quote\\\"Back\\\\\",\"Album\":\"\",\"Track\":0,\"Year\":\"\",\"Genre\":\"\","
        "\"Comment\":\"\"}}\n";
    EXPECT_EQ(r.out, expected);
}

TEST(InspectCommand, UnreadableFileGetsItsObject) {
    TempDir dir;
    const auto missing = (dir / "missing.mp3").string();
    const auto good = dir.write("a.mp3", taggedVbrFile()).string();
    // The missing file comes first, which shows that a failed read does not keep later files from
    // being reported.
    const CliRun r = inspect({"--json", missing, good});
    EXPECT_EQ(r.status, 1);  // a file could not be read
    EXPECT_EQ(r.err, "ploqmaker-cli: cannot read \"" + missing + "\": " + std::strerror(ENOENT) + "\n");
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    // Values for "nothing found" are not all zero. ModeID and ModeExtensionID are 4, which a
    // two-bit header field cannot hold, and SampleRateID 3 is a reserved value. A program reading
    // this output may rely on them, so changing a default changes the contract.
    EXPECT_EQ(
        out[0],
        "{\"path\":\"" + missing +
            "\",\"ok\":false,\"FileLength\":0,\"BitRate\":0,\"SampleRate\":0,\"ChannelMode\":\"Unknown\","
            "\"Encoder\":\"Unknown\",\"EncoderMark\":\"\",\"VBR\":{\"Found\":false,"
            "\"ID\":\"\\u0000\\u0000\\u0000\\u0000\",\"Frames\":0,\"Bytes\":0,\"Quality\":0,\"Vendor\":\"\"},"
            "\"Frame\":{\"Found\":false,\"Position\":0,\"Size\":0,\"ZeroBytesAfterHeader\":false,"
            "\"HeaderBytes\":[0,0,0,0],\"VersionID\":1,\"LayerID\":0,\"CRCPresent\":false,\"BitRateID\":0,"
            "\"SampleRateID\":3,\"Padded\":false,\"PrivateBit\":false,\"ModeID\":4,\"ModeExtensionID\":4,"
            "\"Copyrighted\":false,\"Original\":false,\"EmphasisID\":2},"
            "\"ID3v1\":{\"Exists\":false,\"TagVersion\":1,\"Title\":\"\",\"Artist\":\"\",\"Album\":\"\","
            "\"Year\":\"\",\"Comment\":\"\",\"Track\":0,\"GenreCode\":255,\"Genre\":\"\"},"
            "\"ID3v2\":{\"Exists\":false,\"TagVersion\":0,\"TagSize\":0,\"Title\":\"\",\"Artist\":\"\","
            "\"Album\":\"\",\"Track\":0,\"Year\":\"\",\"Genre\":\"\",\"Comment\":\"\"}}");
    EXPECT_NE(out[1].find("\"ok\":true"), std::string::npos);
}

TEST(InspectCommand, ReadableFormIsOneBlockPerFile) {
    TempDir dir;
    const auto a = dir.write("a.mp3", taggedVbrFile()).string();
    const auto b = (dir / "missing.mp3").string();
    const CliRun r = inspect({a, b});
    EXPECT_EQ(r.status, 1);
    const std::string out = r.out;
    EXPECT_EQ(out.find("path: " + a + "\nok: true\nFileLength: 4365\nBitRate: 102\n"), 0u) << out;
    // The leading newline ties the match to the start of a line, so text inside another value
    // cannot satisfy it.
    EXPECT_NE(out.find("\nEncoder: LAME\n"), std::string::npos);
    EXPECT_NE(out.find("\nVBR.Vendor: LAME3.9\\x00\n"), std::string::npos);  // zero byte shown
    EXPECT_NE(out.find("\nID3v2.Title: Caf\xC3\xA9\n"), std::string::npos);  // code page 1252 to UTF-8
    // The empty line separates the blocks, and the unreadable file still gets its own.
    EXPECT_NE(out.find("\n\npath: " + b + "\nok: false\n"), std::string::npos);
    EXPECT_NE(out.find("\nVBR.ID: \\x00\\x00\\x00\\x00\n"), std::string::npos);
}

TEST(InspectCommand, UsageErrors) {
    EXPECT_EQ(inspect({}).status, 2);
    EXPECT_EQ(inspect({"--json"}).status, 2);
    EXPECT_EQ(inspect({"--bogus", "a.mp3"}).status, 2);
    // There is no short form of --json here, so -j is refused like an unknown option.
    EXPECT_EQ(inspect({"-j", "a.mp3"}).status, 2);
    // After "--" a name that begins with "-" is a file.
    const CliRun r = inspect({"--json", "--", "-no-such-file"});
    EXPECT_EQ(r.status, 1);  // read as a file, which is not there
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(r.out.rfind("{\"path\":\"-no-such-file\",\"ok\":false,", 0), 0u);
}

// Every file gets its line and the command ends normally (under the sanitizer build too).
void expectCleanRun(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), files.begin(), files.end());
    CliRun r = inspect(args);
    EXPECT_EQ(r.status, 0);
    const auto out = lines(r.out);
    // ASSERT leaves this function before out[i] could run past the end when a file got no line.
    ASSERT_EQ(out.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(out[i].rfind("{\"path\":", 0), 0u) << files[i];
        EXPECT_EQ(out[i].back(), '}') << files[i];
    }
    // The same files again in the readable form, where only the exit status is checked. Status 0
    // means that a file without any MP3 frame is still a readable file, not an error.
    r = inspect(files);
    EXPECT_EQ(r.status, 0);
}

TEST(InspectCommand, RandomBytesFinishCleanly) {
    TempDir dir;
    // The fixed seed repeats the same bytes on each run, though the sizes may differ between
    // standard libraries, which are free to implement the distribution their own way.
    std::mt19937 rng(20240613);
    std::vector<std::string> files;
    const Bytes header = ToBytes("\xFF\xFB\x90\x00");
    for (int i = 0; i < 120; ++i) {
        // Size 0 is allowed, so an empty file can be among the inputs.
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 12000)(rng);
        Bytes b(size);
        for (auto& byte : b) byte = static_cast<std::uint8_t>(rng());
        // Some files get the pieces the readers look for, at random places.
        if (i % 2 == 0 && size > 0) {
            // The size test above also keeps rng() % size from dividing by zero.
            for (int k = 0; k < 40; ++k) place(b, rng() % size, header);
            for (const char* piece : {"Xing", "VBRI", "LAME", "GOGO", "ID3\x03", "TAG"})
                place(b, rng() % size, ToBytes(piece));
            if (i % 4 == 0) place(b, 0, ToBytes("ID3\x03\x00\x00\x00\x00\x10\x00"));
            // Back to the drawn size, in case a piece placed near the end made the buffer longer.
            b.resize(size);
        }
        files.push_back(dir.write("r" + std::to_string(i) + ".mp3", b).string());
    }
    expectCleanRun(files);
}

TEST(InspectCommand, TruncatedRealFilesFinishCleanly) {
    if (lameVersion().empty()) GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    std::vector<std::string> files;
    for (const char* args : {"-b 128", "-V 2"}) {
        LameJob job;
        job.seconds = 2;
        job.args = args;
        job.title = "Title";
        job.artist = "Artist";
        job.comment = "Comment";
        // The second character tells the jobs apart: "-b 128" gives cbr.mp3 and "-V 2" gives
        // vbr.mp3.
        const auto whole = dir / (std::string(args[1] == 'b' ? "cbr" : "vbr") + ".mp3");
        encodeWithLame(job, whole);
        const Bytes all = readAll(whole);
        // The fixed cuts go up to 7000 and others subtract up to 129 from the size, which would
        // wrap around on a very short file.
        ASSERT_GT(all.size(), 10000u);
        // Several cuts lie on either side of a boundary: 9 and 10 around the ID3v2 header, 127 and
        // 128 around the length of an ID3v1 tag.
        for (std::size_t cut :
             {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{10}, std::size_t{127},
              std::size_t{128}, std::size_t{500}, std::size_t{1729}, std::size_t{2000}, std::size_t{3457},
              std::size_t{3458}, std::size_t{3586}, std::size_t{3587}, std::size_t{7000}, all.size() / 2,
              all.size() - 129, all.size() - 128, all.size() - 1}) {
            const Bytes part(all.begin(),
                             all.begin() + static_cast<std::ptrdiff_t>(std::min(cut, all.size())));
            files.push_back(
                dir.write(whole.stem().string() + "-" + std::to_string(cut) + ".mp3", part).string());
        }
        // With the whole file each encoding gives 18 + 1 = 19 inputs, 38 in all.
        files.push_back(whole.string());
    }
    expectCleanRun(files);
}

}  // namespace
