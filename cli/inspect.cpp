// ploqmaker-cli inspect: the audio facts of each file, readable or as JSON Lines.

#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/AudioLength.h"
#include "audio/AudioReader.h"
#include "audio/MPEGaudio.h"
#include "audio/ModernTags.h"
#include "cli/Commands.h"
#include "platform/ByteFile.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Json.h"

namespace ploq::cli {
namespace {

// --- JSON --------------------------------------------------------------------------------

// What the extended options read of a file, for inspect --all-tags / --exact-duration.
struct Extended {
    // The two flags are the request, modern and audio the results. A result whose flag is off
    // keeps its default value, so the output code has to look at the flag before it shows the
    // result.
    bool tags = false;
    bool length = false;
    ModernTags modern;
    AudioLength audio;

    bool any() const { return tags || length; }
    // The merged values, each with its source, in one order for both forms.
    std::vector<std::pair<const char*, const ModernValue*>> values() const {
        // The pointers lead into this object's own modern member, nothing is copied: the list must
        // not be used after the Extended is gone or has been assigned anew. The order is that of
        // kModernNames, so MP3 files and other formats give their tag fields in the same sequence.
        return {{"Artist", &modern.Artist}, {"Album", &modern.Album}, {"Title", &modern.Title},
                {"Year", &modern.Year},     {"Genre", &modern.Genre}, {"Comment", &modern.Comment},
                {"Track", &modern.Track}};
    }
};

// Builds the inner objects first and then sets their finished text into the outer one with raw(),
// which takes text that is JSON already. The result carries no line break of its own; runInspect
// adds one after each object. The keys and their order match readable(), so a new fact belongs in
// both.
std::string json(const std::string& path, bool ok, const TMPEGaudio& a, const Extended& x) {
    const VBRData& v = a.VBR();
    const FrameInfo& f = a.Frame();
    const TID3v1& t1 = a.ID3v1();
    const TID3v2& t2 = a.ID3v2();

    JsonObject vbr;
    vbr.boolean("Found", v.Found)
        .bytes("ID", std::string_view(v.ID.data(), v.ID.size()))
        .number("Frames", v.Frames)
        .number("Bytes", v.Bytes)
        .number("Quality", v.Quality)
        .bytes("Vendor", v.Vendor);

    std::string header = "[";
    // The comma goes before each element but the first, so no trailing comma can arise: the bytes
    // 255, 251, 144 and 100 give [255,251,144,100]. readable() shows the same four as FF FB 90 64.
    for (std::size_t i = 0; i < f.HeaderBytes.size(); ++i)
        header += (i ? "," : "") + std::to_string(f.HeaderBytes[i]);
    header += "]";
    JsonObject frame;
    frame.boolean("Found", f.Found)
        .number("Position", f.Position)
        .number("Size", f.Size)
        .boolean("ZeroBytesAfterHeader", f.ZeroBytesAfterHeader)
        .raw("HeaderBytes", header)
        .number("VersionID", f.VersionID)
        .number("LayerID", f.LayerID)
        .boolean("CRCPresent", f.CRCPresent)
        .number("BitRateID", f.BitRateID)
        .number("SampleRateID", f.SampleRateID)
        .boolean("Padded", f.Padded)
        .boolean("PrivateBit", f.PrivateBit)
        .number("ModeID", f.ModeID)
        .number("ModeExtensionID", f.ModeExtensionID)
        .boolean("Copyrighted", f.Copyrighted)
        .boolean("Original", f.Original)
        .number("EmphasisID", f.EmphasisID);

    JsonObject id3v1;
    id3v1.boolean("Exists", t1.Exists())
        .number("TagVersion", t1.TagVersion())
        .bytes("Title", t1.Title())
        .bytes("Artist", t1.Artist())
        .bytes("Album", t1.Album())
        .bytes("Year", t1.Year())
        .bytes("Comment", t1.Comment())
        .number("Track", t1.Track())
        .number("GenreCode", t1.GenreCode())
        .bytes("Genre", t1.Genre());

    JsonObject id3v2;
    id3v2.boolean("Exists", t2.Exists())
        .number("TagVersion", t2.TagVersion())
        .number("TagSize", t2.TagSize())
        .bytes("Title", t2.Title())
        .bytes("Artist", t2.Artist())
        .bytes("Album", t2.Album())
        .number("Track", t2.Track())
        .bytes("Year", t2.Year())
        .bytes("Genre", t2.Genre())
        .bytes("Comment", t2.Comment());

    JsonObject o;
    o.raw("path", JsonUtf8OrBytes(path))
        .boolean("ok", ok)
        .number("FileLength", a.FileLength())
        .number("BitRate", a.BitRate())
        .number("SampleRate", a.SampleRate())
        .bytes("ChannelMode", a.ChannelMode())
        .bytes("Encoder", a.Encoder())
        .bytes("EncoderMark", a.EncoderMark())
        .raw("VBR", vbr.str())
        .raw("Frame", frame.str())
        .raw("ID3v1", id3v1.str())
        .raw("ID3v2", id3v2.str());
    // Without an extended option the key "Modern" is left out altogether, not written as null or
    // empty, so a script has to test for its presence.
    if (x.any()) {
        JsonObject modern;
        if (x.tags) {
            for (const auto& [name, value] : x.values()) {
                JsonObject field;
                field.raw("Value", JsonUtf8OrBytes(value->text))
                    .raw("Source", JsonUtf8OrBytes(value->source));
                modern.raw(name, field.str());
            }
        }
        // Both extended readers supply an AudioStart. The one from MeasureAudio wins when it ran;
        // with --all-tags alone it never ran, and its member would show only a default.
        modern.number("AudioStart", x.length ? x.audio.AudioStart : x.modern.AudioStart);
        if (x.length) {
            modern.number("AudioEnd", x.audio.AudioEnd)
                .number("DurationMs", x.audio.DurationMs)
                .raw("DurationMethod", JsonUtf8OrBytes(x.audio.Method))
                .boolean("Variable", x.audio.Variable)
                .number("AverageBitRate", x.audio.AverageBitRate)
                .boolean("FreeFormat", x.audio.FreeFormat)
                .boolean("FramesApart", x.audio.FramesApart);
        }
        o.raw("Modern", modern.str());
    }
    return o.str();
}

// The Modern object's names of the tag fields, in the order it gives them.
constexpr std::array<std::pair<const char*, TagField>, kTagFieldCount> kModernNames = {{
    {"Artist", TagField::artist},
    {"Album", TagField::album},
    {"Title", TagField::title},
    {"Year", TagField::year},
    {"Genre", TagField::genre},
    {"Comment", TagField::comment},
    {"Track", TagField::track},
}};

// The facts of a file of another format than MP3 (all audio formats): the same Modern values
// as the extended readers give, and the stream's Format.
std::string otherJson(const std::string& path, const FileFacts& facts) {
    // Takes facts from the general reader, so there are no VBR, Frame, ID3v1 or ID3v2 keys; a
    // script can tell such a record by its "Format" key. "Modern" is written here whatever single
    // options were given, since runInspect asks this reader with fixed options.
    JsonObject modern;
    for (const auto& [name, field] : kModernNames) {
        const TagValue& value = facts.tag(field);
        JsonObject item;
        item.string("Value", value.text.utf8).string("Source", TagSourceName(value.source));
        modern.raw(name, item.str());
    }
    modern.number("DurationMs", facts.milliseconds);
    JsonObject format;
    format.string("Container", facts.container)
        .string("Codec", facts.codec)
        .number("SampleRate", facts.sampleRate)
        .number("Channels", facts.channels)
        .number("BitsPerSample", facts.bitsPerSample)
        .number("BitRate", facts.bitRate)
        .boolean("Lossless", facts.lossless);
    // "ok" is the reader's audio flag and not the absence of a read error; runInspect reports
    // facts.error on its own.
    JsonObject o;
    o.raw("path", JsonUtf8OrBytes(path))
        .boolean("ok", facts.audio)
        .number("FileLength", facts.bytes)
        .raw("Modern", modern.str())
        .raw("Format", format.str());
    return o.str();
}

std::string otherReadable(const std::string& path, const FileFacts& facts);

// --- Readable form -----------------------------------------------------------------------

// An 8-bit text for the terminal: control bytes (zero bytes of fixed-size fields among them)
// as \xNN so that they neither vanish nor act on the terminal; C1 controls as "?" on a terminal.
std::string shown(std::string_view bytes) {
    // Bytes gather in run until a control byte comes, then the run is converted as a whole and the
    // escape added behind it. The escape must be made here, before toStream: on a terminal that
    // turns control characters into "?", and their values would be lost. "Ab" followed by two zero
    // bytes gives Ab\x00\x00.
    std::string out;
    std::string run;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Tab, CR and LF are escaped as well, unlike in screenSafeUtf8, which lets the tab
        // through. A value thus stays on the one line that its key opened.
        if (u < 0x20 || u == 0x7F) {
            out += toStream(run, stdout);
            run.clear();
            // The escape takes four characters and the terminating zero. The byte went through
            // unsigned char first, so it cannot be sign-extended into more than two hex digits.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(u));
            out += buf;
        } else {
            run += c;
        }
    }
    // The text after the last control byte is still waiting in run; for a text without any, this
    // is the whole of it.
    return out + toStream(run, stdout);
}

// A file name for the terminal: its own bytes when they are the terminal's UTF-8, else with
// every byte outside printable ASCII as \xNN.
std::string shownPath(std::string_view path) {
    // The choice is made for the whole text, not byte by byte: one control byte or one broken
    // sequence sends all of it down the escaping path. Besides paths this also serves the Modern
    // tag values, which are UTF-8, whereas shown() expects the 8-bit text that toStream converts.
    bool printable = IsValidUtf8(path);
    // The cast matters where char is signed: without it the bytes from 0x80 up would be negative,
    // count as below 0x20, and rule out every name with a non-ASCII letter.
    for (char c : path) printable = printable && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    if (printable) return std::string(path);
    std::string out;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // On this path letters outside ASCII are escaped too, even where they are well formed: "é"
        // followed by a line feed becomes \xC3\xA9\x0A.
        if (u < 0x20 || u >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(u));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string yesNo(bool b) {
    return b ? "true" : "false";
}

// The readable twin of json(): the same facts in the same order, the nested objects flattened into
// dotted keys such as VBR.Found. Old 8-bit texts go through shown(), the path and the Modern texts
// through shownPath(), numbers through num.
std::string readable(const std::string& path, bool ok, const TMPEGaudio& a, const Extended& x) {
    const VBRData& v = a.VBR();
    const FrameInfo& f = a.Frame();
    const TID3v1& t1 = a.ID3v1();
    const TID3v2& t2 = a.ID3v2();
    std::string out;
    const auto line = [&](std::string_view key, const std::string& value) {
        out += key;
        out += ": ";
        out += value;
        out += '\n';
    };
    // The wide parameter lets one lambda take the integer fields of different sizes, and
    // std::to_string prints a one-byte value as a number, not as a character.
    const auto num = [](std::int64_t n) { return std::to_string(n); };

    line("path", shownPath(path));
    line("ok", yesNo(ok));
    line("FileLength", num(a.FileLength()));
    line("BitRate", num(a.BitRate()));
    line("SampleRate", num(a.SampleRate()));
    line("ChannelMode", shown(a.ChannelMode()));
    line("Encoder", shown(a.Encoder()));
    line("EncoderMark", shown(a.EncoderMark()));
    line("VBR.Found", yesNo(v.Found));
    line("VBR.ID", shown(std::string_view(v.ID.data(), v.ID.size())));
    line("VBR.Frames", num(v.Frames));
    line("VBR.Bytes", num(v.Bytes));
    line("VBR.Quality", num(v.Quality));
    line("VBR.Vendor", shown(v.Vendor));
    line("Frame.Found", yesNo(f.Found));
    line("Frame.Position", num(f.Position));
    line("Frame.Size", num(f.Size));
    line("Frame.ZeroBytesAfterHeader", yesNo(f.ZeroBytesAfterHeader));
    // Four pairs of hex digits, three spaces and the terminating zero need 12 bytes, so 16 leave
    // room.
    char header[16];
    std::snprintf(header, sizeof header, "%02X %02X %02X %02X", f.HeaderBytes[0], f.HeaderBytes[1],
                  f.HeaderBytes[2], f.HeaderBytes[3]);
    line("Frame.HeaderBytes", header);
    // The mask keeps the table index between 0 and 3 whatever the field holds, while the number in
    // front is printed unmasked. The layer and emphasis lines below do the same.
    line("Frame.VersionID", num(f.VersionID) + " (" + std::string(VersionNames[f.VersionID & 3]) + ")");
    line("Frame.LayerID", num(f.LayerID) + " (" + std::string(LayerNames[f.LayerID & 3]) + ")");
    line("Frame.CRCPresent", yesNo(f.CRCPresent));
    line("Frame.BitRateID", num(f.BitRateID));
    line("Frame.SampleRateID", num(f.SampleRateID));
    line("Frame.Padded", yesNo(f.Padded));
    line("Frame.PrivateBit", yesNo(f.PrivateBit));
    line("Frame.ModeID", num(f.ModeID));
    line("Frame.ModeExtensionID", num(f.ModeExtensionID));
    line("Frame.Copyrighted", yesNo(f.Copyrighted));
    line("Frame.Original", yesNo(f.Original));
    line("Frame.EmphasisID", num(f.EmphasisID) + " (" + std::string(EmphasisNames[f.EmphasisID & 3]) + ")");
    line("ID3v1.Exists", yesNo(t1.Exists()));
    line("ID3v1.TagVersion", num(t1.TagVersion()));
    line("ID3v1.Title", shown(t1.Title()));
    line("ID3v1.Artist", shown(t1.Artist()));
    line("ID3v1.Album", shown(t1.Album()));
    line("ID3v1.Year", shown(t1.Year()));
    line("ID3v1.Comment", shown(t1.Comment()));
    line("ID3v1.Track", num(t1.Track()));
    line("ID3v1.GenreCode", num(t1.GenreCode()));
    line("ID3v1.Genre", shown(t1.Genre()));
    line("ID3v2.Exists", yesNo(t2.Exists()));
    line("ID3v2.TagVersion", num(t2.TagVersion()));
    line("ID3v2.TagSize", num(t2.TagSize()));
    line("ID3v2.Title", shown(t2.Title()));
    line("ID3v2.Artist", shown(t2.Artist()));
    line("ID3v2.Album", shown(t2.Album()));
    line("ID3v2.Track", num(t2.Track()));
    line("ID3v2.Year", shown(t2.Year()));
    line("ID3v2.Genre", shown(t2.Genre()));
    line("ID3v2.Comment", shown(t2.Comment()));
    if (x.tags) {
        // The source follows in parentheses only when there is one, so a field that no tag
        // supplied ends after its value with no empty "()".
        for (const auto& [name, value] : x.values())
            line(std::string("Modern.") + name,
                 shownPath(value->text) + (value->source.empty() ? "" : " (" + value->source + ")"));
    }
    // The same choice as in json(): MeasureAudio's start if it ran, else the tag reader's. Both
    // forms have to agree on it.
    if (x.any()) line("Modern.AudioStart", num(x.length ? x.audio.AudioStart : x.modern.AudioStart));
    if (x.length) {
        line("Modern.AudioEnd", num(x.audio.AudioEnd));
        line("Modern.DurationMs", num(x.audio.DurationMs));
        line("Modern.DurationMethod", x.audio.Method);
        line("Modern.Variable", yesNo(x.audio.Variable));
        line("Modern.AverageBitRate", num(x.audio.AverageBitRate));
        line("Modern.FreeFormat", yesNo(x.audio.FreeFormat));
        line("Modern.FramesApart", yesNo(x.audio.FramesApart));
    }
    return out;
}

// The readable twin of otherJson(), with the Modern and Format objects flattened into dotted keys.
// Of the Modern lines that readable() can give, only the tag fields and DurationMs appear here.
std::string otherReadable(const std::string& path, const FileFacts& facts) {
    std::string out;
    const auto line = [&](std::string_view key, const std::string& value) {
        out += key;
        out += ": ";
        out += value;
        out += '\n';
    };
    line("path", shownPath(path));
    line("ok", yesNo(facts.audio));
    line("FileLength", std::to_string(facts.bytes));
    for (const auto& [name, field] : kModernNames) {
        const TagValue& value = facts.tag(field);
        const std::string_view source = TagSourceName(value.source);
        // source is a string_view, and + does not join one to a std::string, hence the explicit
        // conversion.
        line(std::string("Modern.") + name,
             shownPath(value.text.utf8) + (source.empty() ? "" : " (" + std::string(source) + ")"));
    }
    line("Modern.DurationMs", std::to_string(facts.milliseconds));
    line("Format.Container", facts.container);
    line("Format.Codec", facts.codec);
    line("Format.SampleRate", std::to_string(facts.sampleRate));
    line("Format.Channels", std::to_string(facts.channels));
    line("Format.BitsPerSample", std::to_string(facts.bitsPerSample));
    line("Format.BitRate", std::to_string(facts.bitRate));
    line("Format.Lossless", yesNo(facts.lossless));
    return out;
}

// The file's name: what follows its last "/".
std::string_view BaseName(std::string_view path) {
    // "a/b.ogg" gives "b.ogg", a path without a slash is returned whole, and one that ends in a
    // slash gives an empty name. The result is a view into the argument and lives no longer than
    // it.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Reads all arguments before it opens the first file, so a bad argument throws UsageError with
// nothing printed yet. After that no file ends the run: one that cannot be read still gets its
// record, a message on standard error and a lasting exit status of 1.
int runInspect(const Args& args) {
    bool asJson = false;
    // Only the two flags of this object are ever set; it is the pattern that each MP3 file's own
    // copy starts from.
    Extended extendedAsked;
    bool allFormats = false;
    // Three states are needed: while it is empty the single options stand as given, whereas true
    // or false overrides them all after the loop.
    std::optional<bool> modern;
    // Goes false at the first "--", which is itself dropped. From then on every argument is a file
    // name, even "--json" or a second "--".
    bool options = true;
    // Kept in the order given, duplicates included. A lone "-" also lands here as a file name,
    // since the test for unknown options asks for more than one character.
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && (a == "-h" || a == "--help"))
            return printCommandUsage("inspect");
        else if (options && a == "--json")
            asJson = true;
        else if (options && a == "--all-tags")
            extendedAsked.tags = true;
        else if (options && a == "--exact-duration")
            extendedAsked.length = true;
        else if (options && a == "--all-formats")
            allFormats = true;
        else if (options && (a == "--classic" || a == "--modern")) {
            // Repeating the same option is accepted; only the opposite one throws. The test for a
            // value comes first because an empty optional must not be dereferenced.
            if (modern && *modern != (a == "--modern"))
                throw UsageError("options '--classic' and '--modern' exclude each other");
            modern = a == "--modern";
        } else if (options && a.size() > 1 && a[0] == '-')
            throw UsageError("unknown argument '" + a + "' for inspect");
        else
            files.push_back(a);
    }
    if (files.empty()) throw UsageError("inspect needs at least one FILE");
    // --modern shows what both extended readers find; --classic only the classic readers'.
    if (modern) extendedAsked.tags = extendedAsked.length = allFormats = *modern;

    // Can only go from 0 to 1 in the loop: a later file that reads well never sets it back.
    int status = kExitOk;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // With all formats, a file of another format is read by its own reader.
        const AudioReader* reader = allFormats ? ReaderForName(BaseName(files[i]), true) : nullptr;
        // Readers are compared by address. No reader for the name, or the first one in the list,
        // leaves the file to the TMPEGaudio path below, so the order of AudioReaders() matters:
        // another reader put in front would be sent there too.
        if (reader != nullptr && reader != AudioReaders().front()) {
            FileFacts facts;
            {
                // The inner block ends the ByteFile's life before anything is printed. The options
                // are fixed here, so --all-formats alone already yields the tags and the length of
                // such a file.
                ByteFile file;
                ReadAudioFile(file, files[i], BaseName(files[i]), ReadOptions{true, true, true, nullptr},
                              facts);
            }
            if (facts.error != 0) {
                // The records of earlier files may still sit in the buffer. Flushing them first
                // keeps the message behind them when both streams go to the same place.
                std::cout.flush();
                std::fputs(("ploqmaker-cli: cannot read \"" + toStream(FileNameToText(files[i]), stderr) +
                            "\": " + toStream(SystemReason(facts.error), stderr) + "\n")
                               .c_str(),
                           stderr);
                status = kExitError;
            }
            if (asJson) {
                std::cout << otherJson(files[i], facts) << '\n';
            } else {
                // The empty line separates records, so it comes before each one but the first.
                // JSON needs none, as each object has its own line.
                if (i > 0) std::cout << '\n';
                std::cout << otherReadable(files[i], facts);
            }
            // The record is complete; without this the file would be read and printed a second
            // time by the MP3 path.
            continue;
        }
        // Each file by the bytes of its name as given, the way the file search hands names over.
        TMPEGaudio audio;
        // A fresh copy for each file: the flags carry over, but the tags and lengths of one file
        // cannot show up in the record of the next.
        Extended extended = extendedAsked;
        bool ok = false;
        int error = 0;
        {
            ByteFile file;
            // All readers share the one open file. ok and error are separate answers: ok false
            // with error 0 prints no message and leaves the exit status alone.
            if (file.open(files[i], &error)) {
                ok = audio.ReadFromFile(file);
                if (extended.tags) extended.modern = ReadModernTags(file);
                if (extended.length) extended.audio = MeasureAudio(file);
                // Asked only after the last reader, so that a read failure in any of them is
                // caught.
                error = file.readError();
            } else {
                ok =
                    audio.ReadFromFile(files[i]);  // the classic reader's own answer to a file it cannot open
                if (error == 0) error = -1;        // no regular file
            }
        }
        // The facts stay as the readers left them, so a script still gets one object per file;
        // the reason goes to standard error and the status says that not every file was read.
        if (error != 0) {
            // Positive values are system error numbers, such as ENOENT for a missing file. The -1
            // is this function's own mark, set when open() failed but left error at 0, and must
            // not reach SystemReason.
            const std::string reason = error > 0 ? SystemReason(error) : std::string("not a regular file");
            std::cout.flush();
            std::fputs(("ploqmaker-cli: cannot read \"" + toStream(FileNameToText(files[i]), stderr) +
                        "\": " + toStream(reason, stderr) + "\n")
                           .c_str(),
                       stderr);
            status = kExitError;
        }
        if (asJson) {
            std::cout << json(files[i], ok, audio, extended) << '\n';
        } else {
            if (i > 0) std::cout << '\n';
            std::cout << readable(files[i], ok, audio, extended);
        }
    }
    // What was streamed may not have arrived yet, for instance on a full disk. If the flush fails
    // the command returns 1 even though every file was read.
    return flushStandardOutput() ? status : kExitError;
}

}  // namespace ploq::cli
