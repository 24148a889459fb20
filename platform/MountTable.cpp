/*
 * Turns the text of a mountinfo file into entries. ReadMountTable loads the whole file and cuts it
 * at line feeds; ParseMountInfoLine splits a line into fields, checks them and fills one entry.
 * Splitting comes before unescaping, because an escaped space inside a mount point must not end
 * its field.
 */
#include "platform/MountTable.h"

#include <sys/sysmacros.h>

#include "platform/TextFile.h"

namespace ploq {
namespace {

// Mount points and sources escape space, tab, newline and backslash as three octal digits.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it is kept as an ordinary character.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (octal(text[i + 1]) && octal(text[i + 2]) && octal(text[i + 3])) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
                const int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
                out += static_cast<char>(value & 0xFF);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool ParseUnsigned(std::string_view text, unsigned& value) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop needs no overflow
    // test.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// The fields are views into line and are valid only as long as its text. A run of spaces separates
// just once, so no field is empty.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

// 36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// (1)(2) (3)   (4)   (5)   (6)       (7...)  sep (8)   (9)       (10)
bool ParseMountInfoLine(std::string_view line, MountEntry& entry) {
    const auto fields = Fields(line);
    if (fields.size() < 7) return false;
    // The number of optional fields before the "-" varies and may be zero, so the search starts at
    // index 6, the first place it can stand. If there is none, separator ends at fields.size() and
    // the next test refuses the line.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) return false;
    const auto colon = fields[2].find(':');
    unsigned major = 0, minor = 0;
    if (colon == std::string_view::npos || !ParseUnsigned(fields[2].substr(0, colon), major) ||
        !ParseUnsigned(fields[2].substr(colon + 1), minor))
        return false;
    // The entry is written only after the checks have passed, so a refused line leaves it
    // untouched.
    entry.device = makedev(major, minor);
    entry.mountPoint = Unescape(fields[4]);
    entry.type = std::string(fields[separator + 1]);
    entry.source = Unescape(fields[separator + 2]);
    return true;
}

std::vector<MountEntry> ReadMountTable(const std::string& file) {
    std::vector<MountEntry> entries;
    std::string text;
    try {
        text = ReadWholeFile(file);
    } catch (const std::exception&) {
        return entries;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then passes the end
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        MountEntry entry;
        if (ParseMountInfoLine(std::string_view(text).substr(start, end - start), entry))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

}  // namespace ploq
