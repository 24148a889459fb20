#pragma once
// An INI profile file with the semantics of the Windows profile functions, for what the
// program uses: "[section]" lines open sections, "key=value" lines are entries; section and
// key names match without regard to ASCII letter case. Nothing is cached: every read reads
// the file, every write reads it, changes one line and writes it whole again, so any number
// of IniFile objects may share one file and none ever needs flushing. To read many keys, load()
// reads the file once and answers every key from memory.
//
// A write replaces the value of the key in place, or appends "key=value" after the last
// entry of the section, or appends the section and the entry at the end of the file. Every
// other line is kept as it was; every line ends with CR LF.
//
// Unlike the Windows functions, a text value is neither trimmed nor unquoted: it reads back
// exactly as it was written, at any length. Numbers tolerate blanks around them.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ploq {

// The entries of an INI text as one read found them; a key reads as IniFile would read it
// from that text: the first entry of that name in any section of that name, in file order.
class IniValues {
public:
    IniValues() = default;
    explicit IniValues(std::string_view text);

    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    int readInteger(std::string_view section, std::string_view key, int def) const;
    std::optional<int> readIntegerValue(std::string_view section, std::string_view key) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;

private:
    // Section and key folded to lower case, joined by a line feed (no name holds one).
    std::unordered_map<std::string, std::string> values_;
};

class IniFile {
public:
    // path: the file system's bytes. The file need not exist.
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The file read once: every key of it, from memory. A file that is missing or cannot be
    // read has no keys; one larger than kMaxTextFileBytes throws FileTooLargeError (see
    // platform/TextFile.h), as do the reads below.
    IniValues load() const;

    // The value as stored (everything after the first "="), or nothing when the key is
    // missing. A file that is missing or cannot be read has no keys.
    std::optional<std::string> readValue(std::string_view section, std::string_view key) const;

    // Missing key: the default; present with an empty value: the empty text.
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // A whole number in the signed 32-bit range, decimal or hexadecimal after "$", "x", "X",
    // "0x" or "0X"; blanks around it are allowed. Missing or anything else: the default.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // The same reading without a default: nothing when missing or not such a number.
    std::optional<int> readIntegerValue(std::string_view section, std::string_view key) const;
    // An integer; any value other than 0 is true. Missing or not a number: the default.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Writes are whole-file rewrites. A value holding line breaks (CR LF, lone CR, lone LF)
    // or zero bytes would break the line structure, so each of them is written as one
    // space. Throws PlatformError "Unable to write to <path>" when the file cannot be written;
    // the file then holds what it held before.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

private:
    std::string path_;
};

// A text as one line: every CR LF, lone CR, lone LF and zero byte becomes one space.
std::string OneLine(std::string_view text);

}  // namespace ploq
