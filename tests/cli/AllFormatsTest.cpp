// "all audio formats" through ploqmaker-cli: real files made by Debian's encoders (flac,
// vorbis-tools, opus-tools, ffmpeg, wavpack, sox) and tagged by them or by mutagen, listed and
// inspected; a folder that mixes FLAC and MP3; broken and hostile variants of each container; and
// without the option, the classic list of a tree that holds such files, unchanged.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Id3Builder.h"
#include "fixtures/Lame.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;
namespace fs = std::filesystem;

// Runs a shell command; false when it fails.
bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& path) {
    std::string out = "'";
    for (const char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The sample frames ffmpeg decodes from a file (16-bit stereo at the file's own rate), in ms.
double DecodedMs(const fs::path& file, int sampleRate) {
    const std::string command = "ffmpeg -v error -i " + Quoted(file) + " -f s16le -ac 2 -ar " +
                                std::to_string(sampleRate) + " - | wc -c";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    long long bytes = 0;
    if (!pipe || std::fscanf(pipe.get(), "%lld", &bytes) != 1) return -1;
    return static_cast<double>(bytes) / 4.0 * 1000.0 / sampleRate;
}

// One format's file: how it is made from the source WAV and what its album line must show.
struct Made {
    std::string folder, name, codec;
    int sampleRate;
    bool lossless;
    std::string command;  // {in} {out}
};

std::string Expand(std::string text, const fs::path& in, const fs::path& out) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{in}", Quoted(in)}, {"{out}", Quoted(out)}})
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value);
    return text;
}

const std::string kTags = "-metadata artist='Format Band' -metadata album='Format Album' -metadata date=2021";
// Tags an AIFF file with an ID3v2 tag through mutagen (Debian's python, which has it).
const std::string kMutagenAiff =
    "/usr/bin/python3 -c \"import sys,mutagen.aiff,mutagen.id3 as "
    "i;f=mutagen.aiff.AIFF(sys.argv[1]);f.add_tags();"
    "f.tags.add(i.TPE1(encoding=3,text='Format Band'));f.tags.add(i.TALB(encoding=3,text='Format Album'));"
    "f.tags.add(i.TDRC(encoding=3,text='2021'));f.save()\" {out}";

const std::vector<Made>& Formats() {
    static const std::vector<Made> formats = {
        {"flac", "a.flac", "FLAC", 44100, true,
         "flac -s -f -T ARTIST='Format Band' -T ALBUM='Format Album' -T DATE=2021 -o {out} {in}"},
        {"vorbis", "a.ogg", "Vorbis", 44100, false,
         "oggenc -Q -a 'Format Band' -l 'Format Album' -d 2021 -o {out} {in}"},
        {"opus", "a.opus", "Opus", 48000, false,
         "opusenc --quiet --artist 'Format Band' --album 'Format Album' --date 2021 {in} {out}"},
        {"aac", "a.m4a", "AAC", 44100, false,
         "ffmpeg -v error -y -i {in} -c:a aac -b:a 128k " + kTags + " {out}"},
        {"alac", "a.m4a", "ALAC", 44100, true, "ffmpeg -v error -y -i {in} -c:a alac " + kTags + " {out}"},
        // ffmpeg writes "date" as it stands; Windows Media's own year is WM/Year.
        {"wma", "a.wma", "WMA", 44100, false,
         "ffmpeg -v error -y -i {in} -c:a wmav2 -b:a 128k " + kTags + " -metadata WM/Year=2021 {out}"},
        {"wavpack", "a.wv", "WavPack", 44100, true,
         "wavpack -q -y -w 'Artist=Format Band' -w 'Album=Format Album' -w Year=2021 {in} -o {out}"},
        {"aiff", "a.aiff", "PCM", 44100, true, "sox {in} {out} && " + kMutagenAiff},
        {"wav", "a.wav", "PCM", 44100, true, "ffmpeg -v error -y -i {in} -c:a pcm_s16le " + kTags + " {out}"},
    };
    return formats;
}

class AllFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const fs::path source = *dir_ / "source.wav";
        if (!Shell("sox -n -r 44100 -c 2 -b 16 " + Quoted(source) + " synth 8 pinknoise vol 0.5")) {
            failure_ = "sox cannot make the source";
            return;
        }
        for (const Made& made : Formats()) {
            fs::create_directories(*dir_ / "tree" / made.folder);
            if (!Shell(Expand(made.command, source, *dir_ / "tree" / made.folder / made.name)))
                failure_ += "cannot make " + made.folder + "; ";
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!failure_.empty()) FAIL() << failure_;
    }
    static fs::path tree() { return *dir_ / "tree"; }

    static RunResult List(const fs::path& location, const std::string& lineTemplate,
                          std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"list", "--defaults", "--all-formats", "-t", lineTemplate};
        for (const char* field : {"artist", "album", "year", "duration", "bitrate", "filelength"}) {
            args.push_back("-w");
            args.push_back(std::string(field) + "=0");
        }
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(location.string());
        return RunCli(args);
    }

    static TempDir* dir_;
    static std::string failure_;
};
TempDir* AllFormats::dir_ = nullptr;
std::string AllFormats::failure_;

// Each format's album line and inspect's facts: the tags, the exact length (within 30 ms of what
// ffmpeg decodes, and of the 8 s encoded), the average bit rate (the file's size over its length),
// rate and codec. A WMA file's length (its header's, as mutagen reads it too) counts its last
// block of 2048 samples whole, and ffmpeg's decoder leaves that block out: there the measure is
// the encoded length, within one block.
TEST_F(AllFormats, EachFormatGivesItsTagsLengthRateAndCodec) {
    for (const Made& made : Formats()) {
        SCOPED_TRACE(made.folder);
        const fs::path file = tree() / made.folder / made.name;
        const RunResult line = List(tree() / made.folder, "%I|%A|%Y|%S|%E|%T|%B");
        ASSERT_EQ(line.status, 0) << line.err;
        const std::string head =
            "Format Band|Format Album|2021|" + std::to_string(made.sampleRate) + "|" + made.codec + "|";
        EXPECT_EQ(line.out.substr(0, head.size()), head) << line.out;

        const RunResult inspect = RunCli({"inspect", "--json", "--all-formats", file.string()});
        ASSERT_EQ(inspect.status, 0) << inspect.err;
        const auto number = [&](const std::string& key) {
            const std::size_t at = inspect.out.find("\"" + key + "\":");
            return at == std::string::npos ? -1.0 : std::atof(inspect.out.c_str() + at + key.size() + 3);
        };
        const double decoded = DecodedMs(file, made.sampleRate);
        if (made.codec != "WMA") {
            EXPECT_NEAR(number("DurationMs"), decoded, 30.0) << inspect.out;
            EXPECT_NEAR(number("DurationMs"), 8000.0, 30.0) << inspect.out;
        } else {
            EXPECT_NEAR(number("DurationMs"), 8000.0, 2048 * 1000.0 / 44100) << inspect.out;
        }
        const double average = static_cast<double>(fs::file_size(file)) * 8.0 / decoded;  // kbit/s
        EXPECT_NEAR(number("BitRate"), average, average * 0.1) << inspect.out;
        const std::size_t bar = line.out.rfind('|');
        EXPECT_EQ(std::atoi(line.out.c_str() + bar + 1), static_cast<int>(number("BitRate"))) << line.out;
        EXPECT_NE(inspect.out.find(std::string("\"Lossless\":") + (made.lossless ? "true" : "false")),
                  std::string::npos)
            << inspect.out;
        EXPECT_NE(inspect.out.find("\"Artist\":{\"Value\":\"Format Band\",\"Source\":\""), std::string::npos)
            << inspect.out;
    }
}

// A folder of FLAC files with an MP3 bonus track is one album: both files' sizes and lengths,
// "%T" naming both formats, and the records' formats, codecs and flags.
TEST_F(AllFormats, MixedFolderIsOneAlbumOfBothFormats) {
    TempDir mixed;
    fs::create_directories(mixed / "Band-Mixed");
    fs::copy_file(tree() / "flac" / "a.flac", mixed / "Band-Mixed" / "01.flac");
    LameJob job;
    job.seconds = 2.0;
    job.artist = "Format Band";
    job.album = "Format Album";
    encodeWithLame(job, mixed / "Band-Mixed" / "02.mp3");
    const auto bytes =
        fs::file_size(mixed / "Band-Mixed" / "01.flac") + fs::file_size(mixed / "Band-Mixed" / "02.mp3");

    const RunResult line = List(mixed.path(), "%T|%D", {"--exact-duration"});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(line.out, "FLAC+MP3|0:00:10\n");

    const RunResult records = List(mixed.path(), "%T", {"--format", "json"});
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_NE(records.out.find("\"files\":2,"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"bytes\":" + std::to_string(bytes) + ","), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"formats\":[\"FLAC\",\"MP3\"]"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"codecs\":[\"FLAC\"]"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"bits_per_sample\":[16]"), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"mixed-format\""), std::string::npos) << records.out;
    EXPECT_NE(records.out.find("\"lossy-and-lossless\""), std::string::npos) << records.out;
}

// The other formats' album artist and disc number (a Vorbis comment's ALBUMARTIST and
// DISCNUMBER, an MP4 file's aART and disk) name the album line's artist and disc, as TPE2 and
// TPOS do in MP3 files, and join the records.
TEST_F(AllFormats, AlbumArtistAndDiscOfOtherFormats) {
    TempDir dir;
    const fs::path source = tree() / "wav" / "a.wav";
    fs::create_directories(dir / "Double CD2");
    fs::create_directories(dir / "Hits");
    for (const char* name : {"01", "02"})
        ASSERT_TRUE(Shell("flac -s -f -T ARTIST=Guest" + std::string(name) +
                          " -T ALBUMARTIST='The Band' -T ALBUM=Double -T DISCNUMBER=2/2 -o " +
                          Quoted(dir / "Double CD2" / (std::string(name) + ".flac")) + " " + Quoted(source)));
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i " + Quoted(source) +
                      " -c:a aac -b:a 96k -metadata artist=Singer -metadata album_artist='Hit Makers' "
                      "-metadata album=Hits -metadata disc=3/4 " +
                      Quoted(dir / "Hits" / "01.m4a")));
    const RunResult line = List(dir.path(), "%I|%A", {"--all-tags"});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(line.out, "Hit Makers|Hits (CD 3)\nThe Band|Double (CD 2)\n");
    const RunResult records = List(dir.path(), "%I", {"--all-tags", "--format", "json"});
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_NE(records.out.find("\"album_artist\":\"The Band\",\"disc_number\":\"2/2\""), std::string::npos)
        << records.out;
    EXPECT_NE(records.out.find("\"album_artist\":\"Hit Makers\",\"disc_number\":\"3/4\""), std::string::npos)
        << records.out;
}

// Without the option the tree lists as the classic program lists it: its FLAC, Ogg and M4A files
// are not walked, and "%T" stays as typed.
TEST_F(AllFormats, WithoutTheOptionOnlyMp3FilesAreListed) {
    TempDir mixed;
    fs::create_directories(mixed / "Band-Mixed");
    fs::copy_file(tree() / "flac" / "a.flac", mixed / "Band-Mixed" / "01.flac");
    LameJob job;
    job.seconds = 2.0;
    encodeWithLame(job, mixed / "Band-Mixed" / "02.mp3");
    const RunResult classic = RunCli({"list", "--defaults", "-t", "%I|%A|%F|%T", "-w", "artist=0", "-w",
                                      "album=0", "-w", "filelength=0", mixed.path().string()});
    ASSERT_EQ(classic.status, 0) << classic.err;
    EXPECT_EQ(classic.out, "Band|Mixed|0.0|%T\n");
    const RunResult flacOnly = RunCli({"list", "--defaults", (tree() / "flac").string()});
    EXPECT_EQ(flacOnly.out, "");
}

// Broken and hostile variants of each container: cut short, sizes past the end, a huge metadata
// block, an MP4 atom that claims 4 GiB, an Ogg stream without its last page. Each is an
// unreadable file or a file with what could be read; the run ends normally, and no allocation
// of 64 MiB or more is ever asked for.
TEST_F(AllFormats, HostileFilesEndInAReportNeverACrash) {
    TempDir hostile;
    const auto bytesOf = [](const fs::path& file) { return readAll(file); };
    const auto put = [&](const std::string& name, const Bytes& bytes) {
        hostile.write("Bad-Files/" + name, bytes);
    };
    const Bytes flac = bytesOf(tree() / "flac" / "a.flac");
    const Bytes ogg = bytesOf(tree() / "vorbis" / "a.ogg");
    const Bytes opus = bytesOf(tree() / "opus" / "a.opus");
    const Bytes m4a = bytesOf(tree() / "aac" / "a.m4a");
    const Bytes wv = bytesOf(tree() / "wavpack" / "a.wv");
    const Bytes wav = bytesOf(tree() / "wav" / "a.wav");
    const Bytes wma = bytesOf(tree() / "wma" / "a.wma");
    const Bytes aiff = bytesOf(tree() / "aiff" / "a.aiff");
    int n = 0;
    for (const Bytes* whole : {&flac, &ogg, &opus, &m4a, &wv, &wav, &wma, &aiff}) {
        const std::string ext =
            std::vector<std::string>{"flac", "ogg", "opus", "m4a", "wv", "wav", "wma", "aiff"}[n++];
        put("half." + ext, Bytes(whole->begin(), whole->begin() + static_cast<long>(whole->size() / 2)));
        put("head." + ext, Bytes(whole->begin(), whole->begin() + 40));
        Bytes sizes = *whole;  // every 32-bit size field the first 64 bytes could hold, past the end
        for (std::size_t at = 4; at + 4 <= 64 && at + 4 <= sizes.size(); at += 8) {
            sizes[at] = 0x7F;
            sizes[at + 1] = sizes[at + 2] = sizes[at + 3] = 0xFF;
        }
        put("sizes." + ext, sizes);
    }
    // FLAC: a metadata block that claims 16 MiB (its 24-bit length at the most).
    Bytes huge = flac;
    huge[4] = 0x04;  // VORBIS_COMMENT, not the last block
    huge[5] = huge[6] = huge[7] = 0xFF;
    put("huge-block.flac", huge);
    // MP4: the first atom after ftyp claims 4 GiB by its 64-bit size.
    Bytes atom = m4a;
    const std::size_t second =
        (static_cast<std::size_t>(atom[0]) << 24 | atom[1] << 16 | atom[2] << 8 | atom[3]);
    if (second + 16 < atom.size()) {
        atom[second] = atom[second + 1] = atom[second + 2] = 0;
        atom[second + 3] = 1;  // size 1: a 64-bit size follows the type
        const Bytes big = {0, 0, 0, 1, 0, 0, 0, 0};
        atom.insert(atom.begin() + static_cast<long>(second) + 8, big.begin(), big.end());
    }
    put("4gib-atom.m4a", atom);
    // Ogg: the last page cut off.
    for (const auto& [name, whole] :
         {std::pair<std::string, const Bytes*>{"no-last-page.ogg", &ogg}, {"no-last-page.opus", &opus}}) {
        std::size_t last = 0;
        for (std::size_t at = 0; at + 4 <= whole->size(); ++at)
            if ((*whole)[at] == 'O' && (*whole)[at + 1] == 'g' && (*whole)[at + 2] == 'g' &&
                (*whole)[at + 3] == 'S')
                last = at;
        put(name, Bytes(whole->begin(), whole->begin() + static_cast<long>(last)));
    }

    RunOptions limited;
    limited.setEnv = {"LD_PRELOAD=" PLOQ_FAILNEW_PATH, "PLOQ_FAIL_NEW_FROM=67108864",
                      // A sanitizer's runtime is loaded first and frees what it did not allocate
                      // only when told that this is meant.
                      "ASAN_OPTIONS=verify_asan_link_order=0:alloc_dealloc_mismatch=0"};
    const RunResult run =
        RunCli({"list", "--defaults", "--all-formats", "--format", "json", hostile.path().string()}, limited);
    EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << run.err;
    EXPECT_EQ(run.err.find("memory"), std::string::npos) << run.err;
    // What could not be read is told as unreadable, each file once.
    EXPECT_NE(run.err.find("head.flac"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not a readable audio file"), std::string::npos) << run.err;
    for (const auto& entry : fs::directory_iterator(hostile / "Bad-Files")) {
        SCOPED_TRACE(entry.path().filename().string());
        const RunResult inspect =
            RunCli({"inspect", "--json", "--all-formats", entry.path().string()}, limited);
        EXPECT_TRUE(inspect.status == 0 || inspect.status == 1) << inspect.status << inspect.err;
        EXPECT_EQ(inspect.out.find("\"path\""), 1u) << inspect.out;
    }
}

}  // namespace

namespace {

using namespace ploq::test;
namespace fs = std::filesystem;

// With all tag versions the album line names the album artist its files share, or "Various
// Artists" where their artists differ; the discs of one album in folders of their own keep
// their lines apart. The classic reading names the last file's artist, as it always has.
TEST(AlbumArtists, CompilationsAndDiscFolders) {
    TempDir dir;
    const auto place = [&](const std::string& file, const std::string& artist, const std::string& albumArtist,
                           const std::string& album, const std::string& disc) {
        Id3v2Tag tag;
        tag.add(Id3v2Frame("TPE1", Latin1Text(artist))).add(Id3v2Frame("TALB", Latin1Text(album)));
        if (!albumArtist.empty()) tag.add(Id3v2Frame("TPE2", Latin1Text(albumArtist)));
        if (!disc.empty()) tag.add(Id3v2Frame("TPOS", Latin1Text(disc)));
        PlaceMp3WithTags(dir / file, tag.bytes());
    };
    place("a/1 Comp/01.mp3", "Singer", "", "Hits", "");
    place("a/1 Comp/02.mp3", "Ed Sheeran", "", "Hits", "");
    place("b/2 Shared/01.mp3", "Guest", "The Band", "Live", "");
    place("b/2 Shared/02.mp3", "The Band", "The Band", "Live", "");
    place("c/CD1/01.mp3", "Duo", "", "Double", "1/2");
    place("c/CD2/01.mp3", "Duo", "", "Double", "2/2");
    place("d/Single disc/01.mp3", "Solo", "", "One", "1/1");
    const auto list = [&](const std::string& reading) {
        return RunCli({"list", "--defaults", reading, "--no-unicode", "-t", "%I|%A", "-w", "artist=0", "-w",
                       "album=0", dir.path().string()});
    };
    const RunResult modern = list("--all-tags");
    ASSERT_EQ(modern.status, 0) << modern.err;
    EXPECT_EQ(modern.out,
              "Duo|Double (CD 1)\nDuo|Double (CD 2)\nSolo|One\nThe Band|Live\nVarious Artists|Hits\n");
    const RunResult classic = list("--classic");
    ASSERT_EQ(classic.status, 0) << classic.err;
    // (the last file of the walk's order: the directory's own order)
    EXPECT_EQ(classic.out.substr(0, 22), "Duo|Double\nDuo|Double\n");
    EXPECT_EQ(classic.out.find("Various"), std::string::npos);
    EXPECT_EQ(classic.out.find("(CD"), std::string::npos) << classic.out;
}

// The disc rule on disc folders as taggers leave them: each folder's files and their disc
// numbers (TPOS), and the album field of the folder's line with all tag versions.
TEST(AlbumArtists, DiscFoldersWithTheirTotals) {
    struct Row {
        const char* folder;
        std::vector<std::string> discs;
        const char* album;
    };
    const std::vector<Row> rows = {
        {"Double/CD1", {"1/2", "1/2"}, "Double (CD 1)"},
        {"Double/CD2", {"2/2", "2/2"}, "Double (CD 2)"},
        {"Mixed", {"1/2", "2/2"}, "Double"},         // one folder for both discs
        {"Retagged", {"2/2", "2/3"}, "Double"},      // the same disc of two totals: the files differ
        {"Untagged disc", {"2/2", ""}, "Double"},    // a file that names no disc
        {"Box/Disc 3", {"03/05"}, "Double (CD 3)"},  // leading zeros
        {"Single", {"1/1", "1/1"}, "Double"},        // the one disc of one
        {"First", {"1", "1"}, "Double"},             // a disc without a total
        {"Not a number", {"A/2"}, "Double"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.discs.size(); ++i) {
            Id3v2Tag tag;
            // The artist names the folder, so that each line can be told apart.
            tag.add(Id3v2Frame("TPE1", Latin1Text(row.folder))).add(Id3v2Frame("TALB", Latin1Text("Double")));
            if (!row.discs[i].empty()) tag.add(Id3v2Frame("TPOS", Latin1Text(row.discs[i])));
            PlaceMp3WithTags(dir / row.folder / ("0" + std::to_string(i + 1) + ".mp3"), tag.bytes());
        }
    }
    const RunResult run = RunCli({"list", "--defaults", "--all-tags", "--no-unicode", "-t", "%I|%A", "-w",
                                  "artist=0", "-w", "album=0", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string lines = "\n" + run.out;
    for (const Row& row : rows)
        EXPECT_NE(lines.find(std::string("\n") + row.folder + "|" + row.album + "\n"), std::string::npos)
            << row.folder << "\n"
            << run.out;
}

}  // namespace
