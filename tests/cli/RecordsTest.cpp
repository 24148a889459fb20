// ploqmaker-cli list --format tsv|csv|json: the albums' records, over a tree of real lame
// output with one album for each thing a record tells apart; read back by Python's own
// csv and json modules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ploq::test;

// Describes a two-second file. Empty artist and album give the untagged case, and args sets the
// encoding, so two jobs that differ only there make an album of mixed bitrates.
LameJob Job(std::string artist, std::string album, std::string args = "-b 128") {
    LameJob job;
    job.seconds = 2;
    job.artist = std::move(artist);
    job.album = std::move(album);
    job.args = std::move(args);
    return job;
}

// Binary mode keeps CR LF pairs as they are, which the byte comparison of the records needs. A
// file that cannot be opened reads as an empty string, so a comparison with real output fails
// instead of throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// Python run started next sees all of it. An existing file is replaced, which lets the loops below
// reuse one name.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a Python script with the arguments; its standard output.
RunResult Python(const std::string& script, const std::vector<std::string>& args) {
    // After -c, Python puts "-c" itself in sys.argv[0], so the first element of args is
    // sys.argv[1] in the scripts.
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/python3", all);
}

// One album for each flag, and a clean one; readable by others, so that the run as nobody
// reads all but the one locked file.
class RecordsTree : public ::testing::Test {
protected:
    // Builds the tree once for all tests of the suite, because encoding is slow work to repeat.
    // The tests must therefore only read it; their own files go to a separate TempDir.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const fs::path tree = *dir_ / "tree";
        PlaceMp3(Job("Clean", "Album"), tree / "Clean/01.mp3");
        PlaceMp3(Job("Clean", "Album"), tree / "Clean/02.mp3");
        PlaceMp3(Job("Mixed", "Rates"), tree / "Mixed/01.mp3");
        PlaceMp3(Job("Mixed", "Rates", "-b 192"), tree / "Mixed/02.mp3");
        // With no tags the texts come from the folder name: the hyphen parts artist from album and
        // underscores become spaces, giving "Some Band" and "No Tags".
        PlaceMp3(Job("", ""), tree / "Some_Band-No_Tags/01.mp3");
        // ID3v2 says one artist, ID3v1 another.
        Id3v2Tag v2;
        v2.add(Id3v2Frame("TPE1", Latin1Text("Two Tags"))).add(Id3v2Frame("TALB", Latin1Text("Differ")));
        Id3v1Block v1;
        v1.artist = "Somebody Else";
        v1.album = "Differ";
        PlaceMp3WithTags(tree / "TwoTags/01.mp3", v2.bytes(), v1.bytes());
        PlaceMp3(Job("Locked", "Album"), tree / "Locked/01.mp3");
        PlaceMp3(Job("Locked", "Album"), tree / "Locked/02.mp3");
        // A tag and no audio: its texts are the album's, whichever file comes last.
        PlaceMp3(Job("Silent", "Album"), tree / "Silent/01.mp3");
        Id3v1Block silent;
        silent.artist = "Silent";
        silent.album = "Album";
        // The filler holds no 0xFF byte, with which an MPEG frame header starts, so only the ID3v1
        // block at the end, where readers look for it, has a meaning.
        const Bytes garbage = Concat({Bytes(3000, 0x55), silent.bytes()});
        WriteFile(tree / "Silent/02.mp3", std::string(garbage.begin(), garbage.end()));
        const auto all = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                         fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;
        // The recursive iterator below visits what is inside the folder but not the folder itself,
        // so its mode is set here; another user could not reach the tree without search permission
        // on it.
        fs::permissions(dir_->path(), all);
        for (const auto& e : fs::recursive_directory_iterator(dir_->path()))
            fs::permissions(e.path(), e.is_directory() ? all : all & ~fs::perms::owner_exec);
        // This has to follow the loop, which would otherwise give the file its read permission
        // back.
        fs::permissions(tree / "Locked/02.mp3", fs::perms::none);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path tree() { return *dir_ / "tree"; }
    // Root reads anything: the locked file is locked for an ordinary user only.
    static uid_t user() { return geteuid() == 0 ? 65534 : 0; }

    // The locked file is part of every run over this tree, so the tests expect exit status 3 from
    // here, not 0.
    static RunResult List(std::vector<std::string> extra) {
        std::vector<std::string> args = {"list", "--defaults"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(tree().string());
        return RunCli(args, {.asUser = user()});
    }

    // Static because SetUpTestSuite, which fills it, runs without a test object; it is empty
    // before that and again after TearDownTestSuite.
    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> RecordsTree::dir_;

// Every line is a JSON object with every key; prints folder name, flags, bitrate, vbr, files,
// sample rates, artist and album of each, tab-separated.
constexpr const char* kJsonCheck = R"(
import json, os, sys
keys = ["folder", "artist", "album", "year", "genre", "comment", "files", "seconds", "bytes",
        "bitrate", "vbr", "sample_rates", "channel_modes", "encoders", "label", "flags"]
for line in open(sys.argv[1], encoding="utf-8", newline=""):
    assert line.endswith("\n") and not line.endswith("\r\n"), repr(line)
    r = json.loads(line)
    missing = [k for k in keys if k not in r]
    assert not missing, missing
    assert set(r) <= set(keys) | {"folder_bytes"}, sorted(r)
    assert isinstance(r["flags"], list) and isinstance(r["sample_rates"], list)
    print("\t".join([os.path.basename(r["folder"]), ",".join(r["flags"]), json.dumps(r["bitrate"]),
                     json.dumps(r["vbr"]), str(r["files"]), json.dumps(r["sample_rates"]),
                     r["artist"], r["album"]]))
)";

TEST_F(RecordsTree, EachFlagIsSetExactlyWhereItBelongs) {
    // The records are parsed by Python, not by the test: the script checks the keys and line ends
    // of each record, then prints eight plain columns that can be split on tabs. A failed assert
    // there ends it with a nonzero status.
    const auto r = List({"--format", "json"});
    ASSERT_EQ(r.status, 3) << r.err;  // the locked file is named on standard error
    TempDir work;
    WriteFile(work / "records.jsonl", r.out);
    const auto parsed = Python(kJsonCheck, {(work / "records.jsonl").string()});
    ASSERT_EQ(parsed.status, 0) << parsed.err << r.out;

    std::map<std::string, std::vector<std::string>> seen;
    std::istringstream lines(parsed.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        // getline yields no cell after a trailing tab, so a record with an empty album would give
        // seven fields. Padding to eight keeps f[7] below within range.
        fields.resize(8);
        seen[fields[0]] = fields;
    }
    // The unreadable file counts with empty texts, so the album's texts are the folder's when
    // it is the walk's last entry there.
    std::string lockedLast;
    // Directory order is not sorted and depends on the file system, so the expectation is worked
    // out at run time. If 02.mp3, the locked file, comes last, the album is also untagged; if
    // 01.mp3 does, it is only unreadable.
    for (const auto& e : fs::directory_iterator(tree() / "Locked")) lockedLast = e.path().filename().string();
    const std::string lockedFlags = lockedLast == "02.mp3" ? "untagged,unreadable" : "unreadable";

    struct Expected {
        const char* folder;
        std::string flags, bitrate, vbr, files, rates, artist, album;
    };
    // The columns hold JSON text as json.dumps prints it, hence "null" and "[44100]". Mixed has
    // files of 128 and 192, so no single bitrate fits, yet vbr stays false since each file is
    // constant. Silent counts two files but keeps the bitrate of the one with audio.
    const Expected expected[] = {
        {"Clean", "", "128", "false", "2", "[44100]", "Clean", "Album"},
        {"Mixed", "mixed-bitrate", "null", "false", "2", "[44100]", "Mixed", "Rates"},
        {"Some_Band-No_Tags", "untagged", "128", "false", "1", "[44100]", "Some Band", "No Tags"},
        {"TwoTags", "tags-differ", "128", "false", "1", "[44100]", "Two Tags", "Differ"},
        {"Locked", lockedFlags, "128", "false", "2", "[44100]", "", ""},
        {"Silent", "no-audio", "128", "false", "2", "[44100]", "Silent", "Album"},
    };
    // The loop below looks up expected albums only, so this count is what catches a folder that
    // should have no record.
    EXPECT_EQ(seen.size(), std::size(expected)) << parsed.out;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.folder);
        const auto found = seen.find(e.folder);
        ASSERT_NE(found, seen.end()) << parsed.out;
        const auto& f = found->second;
        EXPECT_EQ(f[1], e.flags);
        EXPECT_EQ(f[2], e.bitrate);
        EXPECT_EQ(f[3], e.vbr);
        EXPECT_EQ(f[4], e.files);
        EXPECT_EQ(f[5], e.rates);
        // The texts of Locked depend on which entry came last, so its two empty strings are
        // placeholders and are not compared. The std::string makes this a comparison of
        // characters, not of pointers.
        if (e.folder != std::string("Locked")) {
            EXPECT_EQ(f[6], e.artist);
            EXPECT_EQ(f[7], e.album);
        }
    }
}

// The records come in the order of the album lines, with the texts and the duration each line
// shows, in either text mode and with the extended readers.
TEST_F(RecordsTree, RecordsFollowTheSortedLinesAndTheirDurations) {
    TempDir work;
    // The first element spells out its type because the compiler deduces the element type of the
    // list from it; the bare braces after it only convert to that type.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"--unicode"}, {"--exact-duration", "--all-tags"}}) {
        SCOPED_TRACE(mode.empty() ? "classic" : mode.front());
        // Width 0 keeps the texts uncut and unpadded, so that they can equal the full values in
        // the records.
        std::vector<std::string> text = {"-t", "%I|%A|%D", "-w", "artist=0",
                                         "-w", "album=0",  "-w", "duration=0"};
        std::vector<std::string> json = {"--format", "json"};
        text.insert(text.end(), mode.begin(), mode.end());
        json.insert(json.end(), mode.begin(), mode.end());
        const auto lines = List(text);
        const auto records = List(json);
        ASSERT_EQ(lines.status, 3) << lines.err;
        WriteFile(work / "records.jsonl", records.out);
        // Turns whole seconds into the duration format of the lines: 3723 gives 3723 / 3600 = 1,
        // 62 % 60 = 2 and 3723 % 60 = 3, printed as 1:02:03.
        const auto shown = Python(R"(
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    s = r["seconds"]
    print("%s|%s|%d:%02d:%02d" % (r["artist"], r["album"], s // 3600, s // 60 % 60, s % 60))
)",
                                  {(work / "records.jsonl").string()});
        ASSERT_EQ(shown.status, 0) << shown.err;
        // Comparing the whole output checks the order and number of albums along with their texts.
        EXPECT_EQ(shown.out, lines.out);
    }
}

// Python's csv module reads the CSV back into exactly the JSON records (arrays joined with
// ";", null empty), folder names with a comma, quotes and a byte that is no UTF-8 included.
TEST(RecordsCsv, ReadsBackAsTheJsonRecords) {
    TempDir dir;
    const fs::path tree = dir / "tree";
    PlaceMp3(Job("Quoted", "One"), tree / "Say \"Hi\", Folks/01.mp3");
    // The byte 0xFF occurs in no valid UTF-8. The record shows U+FFFD in its place in folder and
    // carries the exact bytes in folder_bytes, which the other two albums lack.
    PlaceMp3(Job("Broken", "Name"), tree / "Bad\xff Byte/01.mp3");
    PlaceMp3(Job("Mixed", "Rates"), tree / "Mixed/01.mp3");
    // -V 2 makes a variable bitrate file, so this album has vbr true and a null bitrate, unlike
    // the mix of two constant rates in the tree above.
    PlaceMp3(Job("Mixed", "Rates", "-V 2"), tree / "Mixed/02.mp3");
    const auto csv = RunCli({"list", "--defaults", "--format", "csv", tree.string()});
    const auto json = RunCli({"list", "--defaults", "--format", "json", tree.string()});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    // The column names come first although --header was not given, and DictReader needs them to
    // name the cells.
    EXPECT_EQ(csv.out.find("folder,folder_bytes,artist,album,"), 0u) << csv.out;
    WriteFile(dir / "r.csv", csv.out);
    WriteFile(dir / "r.jsonl", json.out);
    // The raw literal leaves escapes such as \xff for Python to read. Rows and records are paired
    // by position, so both formats must list albums in the same order. In flat, bool is handled
    // before str, which would give "True" instead of "true".
    const auto check = Python(R"(
import csv, json, sys
raw = open(sys.argv[1], "rb").read()
assert raw.count(b"\r\n") == raw.count(b"\n"), "CRLF row ends"
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline="")))
records = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")]
assert len(rows) == len(records) == 3, (len(rows), len(records))
def flat(v):
    if v is None: return ""
    if isinstance(v, bool): return "true" if v else "false"
    if isinstance(v, list): return ";".join(flat(x) for x in v)
    return str(v)
bytes_seen = 0
for row, rec in zip(rows, records):
    for key, value in rec.items():
        assert row[key] == flat(value), (key, row[key], value)
    if "folder_bytes" in rec:
        bytes_seen += 1
        assert bytes(rec["folder_bytes"]).endswith(b"/Bad\xff Byte"), rec["folder_bytes"]
        assert rec["folder"].endswith("/Bad\ufffd Byte"), rec["folder"]
    else:
        assert row["folder_bytes"] == ""
mixed = [r for r in records if r["artist"] == "Mixed"][0]
assert mixed["vbr"] is True and mixed["bitrate"] is None, mixed
assert bytes_seen == 1
print("ok")
)",
                              {(dir / "r.csv").string(), (dir / "r.jsonl").string()});
    // The script prints "ok" after its last assert, so this one comparison stands for all of them.
    EXPECT_EQ(check.out, "ok\n") << check.err << csv.out;
}

// Tags that a spreadsheet would run as formulas: text in CSV and TSV (a leading "'"), exact with
// --csv-raw and in JSON.
TEST(RecordsCli, FormulaTagsAreTextInCsvAndTsvUnlessRaw) {
    TempDir dir;
    PlaceMp3(Job("=HYPERLINK(\"http://x/?\"&A1)", "-2+3"), dir / "tree/Album/01.mp3");
    // Returns the output for one set of options. It uses EXPECT_EQ because ASSERT_EQ contains a
    // plain return, which a lambda returning a string does not allow.
    const auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"list", "--defaults"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir / "tree").string());
        const RunResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    // Each CSV and TSV pattern includes the separators around artist and album, so a stray or
    // missing "'" or quote fails it. In CSV the artist holds quotes, so the cell is quoted, they
    // are doubled and the "'" goes inside; the album needs no quotes. TSV leaves quotes alone, and
    // JSON escapes them with a backslash.
    const struct {
        std::vector<std::string> options;
        std::string cells;
    } cases[] = {
        {{"--format", "csv"}, ",\"'=HYPERLINK(\"\"http://x/?\"\"&A1)\",'-2+3,"},
        {{"--format", "csv", "--csv-raw"}, ",\"=HYPERLINK(\"\"http://x/?\"\"&A1)\",-2+3,"},
        {{"--format", "tsv"}, "\t'=HYPERLINK(\"http://x/?\"&A1)\t'-2+3\t"},
        {{"--format", "tsv", "--csv-raw"}, "\t=HYPERLINK(\"http://x/?\"&A1)\t-2+3\t"},
        {{"--format", "json"}, "\"artist\":\"=HYPERLINK(\\\"http://x/?\\\"&A1)\",\"album\":\"-2+3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : ""));
        const std::string out = run(c.options);
        EXPECT_NE(out.find(c.cells), std::string::npos) << out;
    }
}

TEST(RecordsCli, OutputFileHoldsTheSameBytesAndABadFormatIsAUsageError) {
    TempDir dir;
    PlaceMp3(Job("Band", "Album"), dir / "tree/Band/01.mp3");
    for (const char* format : {"tsv", "csv", "json"}) {
        SCOPED_TRACE(format);
        // Only this run gets --info and --header. Its output must still equal the file written
        // without them, which shows that neither adds anything to records.
        const auto out =
            RunCli({"list", "--defaults", "--info", "--header", "--format", format, (dir / "tree").string()});
        // The same output file serves all three formats, so the comparison also fails if a run
        // appends to the file instead of replacing it.
        const auto file = RunCli({"list", "--defaults", "--format", format, "-o", (dir / "out").string(),
                                  (dir / "tree").string()});
        ASSERT_EQ(out.status, 0) << out.err;
        ASSERT_EQ(file.status, 0) << file.err;
        EXPECT_EQ(file.out, "");
        EXPECT_EQ(ReadFile(dir / "out"), out.out) << "no header or info line in the records";
    }
    // An unknown format must end the run before anything reaches standard output, and the message
    // must list the accepted names.
    const auto bad = RunCli({"list", "--defaults", "--format", "xml", (dir / "tree").string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("text, tsv, csv, json"), std::string::npos) << bad.err;
}

}  // namespace
