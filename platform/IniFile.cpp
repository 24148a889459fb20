/*
 * Reads and rewrites key=value text grouped under bracketed sections. Both directions depend on
 * Classify, which turns one line into a section, an entry or something to ignore. Reads go through
 * load and ReadOrEmpty into an IniValues map, which answers the lookup; number and boolean reads
 * build on the string lookup. Writes bypass that map: they keep the lines themselves, ask Find for
 * a position and replace the whole file. The map's constructor and Find must keep the same
 * matching rules, or a write could change an entry that reads do not return.
 */
#include "platform/IniFile.h"

#include <sys/stat.h>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SafeWrite.h"
#include "platform/TextFile.h"

namespace ploq {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the caller's text, so the result must not outlive it. Text made only of
// blanks becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Must fold letters exactly as LowerAscii does, since writes match names here and reads match them
// through FoldedKey. Bytes outside A to Z have to be equal.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// One line of the file as the profile functions see it.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    // Both views point into the line that was classified and are valid only while it stays
    // unchanged.
    std::string_view name;   // section or key, trimmed
    std::string_view value;  // entries: everything after the first "="
};

Line Classify(std::string_view line) {
    const std::string_view body = Trim(line);
    // Tested before the search for "=", so "[a=b]" is a section. Without a "]", find gives npos
    // and substr takes the rest: "[Main" still names Main. Text after the "]" is ignored.
    if (!body.empty() && body.front() == '[') {
        const std::string_view inner = body.substr(1);
        return {Line::Section, Trim(inner.substr(0, inner.find(']'))), {}};
    }
    const auto eq = line.find('=');
    if (body.empty() || body.front() == ';' || eq == std::string_view::npos) return {};
    // The name is trimmed but the value is not: " Key = a=b" gives the name "Key" and the value "
    // a=b".
    return {Line::Entry, Trim(line.substr(0, eq)), line.substr(eq + 1)};
}

// Where a key lives: the index of its entry line, or where a new entry would go.
struct Place {
    std::optional<std::size_t> entry;       // the key's line
    std::optional<std::size_t> sectionEnd;  // after the section's last non-blank line
};

Place Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Place place;
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind == Line::Section) {
            inSection = SameName(line.name, section);
            // sectionEnd is still empty only at the first matching header. Later sections of the
            // same name are searched for the key but never move the insertion point.
            inFirstSection = inSection && !place.sectionEnd;
            // Starting just below the header gives an empty section a place too. For "[A]", "x=1",
            // "", "[B]" the index becomes 1, then 2, and the blank line leaves it at 2.
            if (inFirstSection) place.sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (line.kind == Line::Entry && SameName(line.name, key)) {
            place.entry = i;
            return place;
        }
        // New entries go after the first such section's last non-blank line, so blank lines
        // that separate it from the next section stay where they are.
        if (inFirstSection && !Trim(lines[i]).empty()) place.sectionEnd = i + 1;
    }
    return place;
}

// Handlers are tried in order, so a file over the size limit still reaches the caller as an error,
// while other platform errors read as a file without keys.
std::string ReadOrEmpty(const std::string& path) {
    try {
        return ReadWholeFile(path);
    } catch (const FileTooLargeError&) {
        throw;
    } catch (const PlatformError&) {
        return {};
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedKey(std::string_view section, std::string_view key) {
    std::string folded;
    folded.reserve(section.size() + key.size() + 1);
    for (const char c : section) folded += LowerAscii(c);
    // The separator keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise both fold
    // to "abc".
    folded += '\n';
    for (const char c : key) folded += LowerAscii(c);
    return folded;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Skips the LF of a pair while c still holds the CR, so "a\r\nb" becomes "a b" with one
        // space, but "\n\r" gives two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    }
    return out;
}

IniValues::IniValues(std::string_view text) {
    // The same walk as Find, once for every key: entries count inside any section of their
    // section's name, and the first one of a name wins.
    std::string_view section;
    bool inSection = false;
    std::size_t start = 0;
    // Runs one step past the last byte so that a final line without a line break is classified
    // too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i == text.size() && start == i) break;  // nothing after the last line break
        const Line line = Classify(text.substr(start, i - start));
        // Moves past the LF only after the line was cut at the CR; otherwise each CR LF would
        // produce an extra empty line.
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
        if (line.kind == Line::Section) {
            section = line.name;
            inSection = true;
        } else if (line.kind == Line::Entry && inSection) {
            // try_emplace leaves an existing key alone, which makes the first entry win. The map
            // stores its own copies, so the text may go away afterwards.
            values_.try_emplace(FoldedKey(section, line.name), line.value);
        }
    }
}

std::optional<std::string> IniValues::readValue(std::string_view section, std::string_view key) const {
    const auto found = values_.find(FoldedKey(section, key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string IniValues::readString(std::string_view section, std::string_view key,
                                  std::string_view def) const {
    auto value = readValue(section, key);
    return value ? std::move(*value) : std::string(def);
}

std::optional<int> IniValues::readIntegerValue(std::string_view section, std::string_view key) const {
    const auto value = readValue(section, key);
    if (!value) return std::nullopt;
    // Values are stored untrimmed, so the blanks in "key = 5" are removed here before the strict
    // conversion.
    return StrToIntStrict(Trim(*value));
}

int IniValues::readInteger(std::string_view section, std::string_view key, int def) const {
    return readIntegerValue(section, key).value_or(def);
}

bool IniValues::readBool(std::string_view section, std::string_view key, bool def) const {
    // The default travels as 1 or 0, so a missing or non-numeric value gives it back unchanged,
    // while "2" or "-1" reads as true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

IniValues IniFile::load() const {
    return IniValues(ReadOrEmpty(path_));
}

std::optional<std::string> IniFile::readValue(std::string_view section, std::string_view key) const {
    return load().readValue(section, key);
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    return load().readString(section, key, def);
}

std::optional<int> IniFile::readIntegerValue(std::string_view section, std::string_view key) const {
    return load().readIntegerValue(section, key);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    return load().readInteger(section, key, def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return load().readBool(section, key, def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string failure = "Unable to write to " + FileNameToText(path_);
    std::string old;
    struct stat st {};
    // When stat fails, old stays empty, Find returns neither position, and a header and an entry
    // are appended.
    if (::stat(path_.c_str(), &st) == 0) {
        // A file we cannot read must not be replaced by one that lacks its other lines.
        try {
            old = ReadWholeFile(path_);
        } catch (const FileTooLargeError&) {
            throw;
        } catch (const PlatformError& e) {
            throw PlatformError(failure, e.systemError());
        }
    }
    std::vector<std::string> lines = SplitLines(old);
    const std::string entry = OneLine(key) + "=" + OneLine(value);
    const Place place = Find(lines, section, key);
    if (place.entry) {
        // The whole line is replaced, so the key takes the caller's spelling and loses its
        // indentation: "  Volume = 5" written as "volume" with "7" becomes "volume=7".
        lines[*place.entry] = entry;
    } else if (place.sectionEnd) {
        // sectionEnd is at most the number of lines, so a section that ends the file gets its
        // entry appended.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*place.sectionEnd), entry);
    } else {
        lines.push_back("[" + OneLine(section) + "]");
        lines.push_back(entry);
    }
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    WriteFailure why;
    if (!ReplaceFileContent(path_, text, &why)) throw WriteFailureError(why, failure);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

}  // namespace ploq
