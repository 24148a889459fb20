// Takes each input as the bytes of a list file (paths.zez, presets.zez) and of a saved list
// loaded into the window. The list files: the entries read back as they were written, line
// breaks and zero bytes inside an entry becoming spaces. The list: its line operations keep
// it a list of lines (no line break but CR LF, no zero byte, rows that count the lines), the
// sort orders and keeps every line, and removing duplicates leaves distinct, non-empty lines
// and changes nothing when done twice.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "listing/ListText.h"
#include "platform/LineCompare.h"
#include "platform/ListFile.h"

namespace {

using ploq::ListText;
using ploq::fuzz::AsOneLine;
using ploq::fuzz::Require;

// The entries of the raw input for a write: split at the record separator, so that the entries
// themselves may hold line breaks and zero bytes.
std::vector<std::string> splitRecords(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = bytes.find('\x1e', start);
        out.emplace_back(bytes.substr(start, end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Only CR LF breaks the list's lines, and no zero byte is in it; rowCount counts lines().
void checkShape(const ListText& list) {
    const std::string& text = list.text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        Require(text[i] != '\0', "no zero byte in the list");
        Require(text[i] != '\n' || (i > 0 && text[i - 1] == '\r'), "no LF without CR before it");
        Require(text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n'), "no CR without LF after it");
    }
    Require(list.rowCount() == list.lines().size(), "rowCount() counts lines()");
}

void checkListFile(std::string_view bytes) {
    const auto entries = ploq::ListEntriesFromBytes(bytes);
    for (const auto& entry : entries)
        Require(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "an entry read holds no line break or zero byte");
    Require(ploq::ListEntriesFromBytes(ploq::ListFileBytes(entries)) == entries,
            "entries read are written back");

    const auto written = splitRecords(bytes);
    std::vector<std::string> expected;
    for (const auto& entry : written) expected.push_back(AsOneLine(entry));
    Require(ploq::ListEntriesFromBytes(ploq::ListFileBytes(written)) == expected,
            "entries written read back, line breaks and zero bytes as spaces");

    // A saved list and a list file split the same bytes into the same lines.
    Require(ListText(ListText::FromFileBytes(bytes)).lines() == entries,
            "a loaded list has the list file's lines");
}

void checkListText(std::string_view bytes, const ploq::LineComparer& comparer) {
    ListText list(ListText::FromFileBytes(bytes));
    checkShape(list);

    // An appended line comes after every line there was; one without line breaks is one row.
    const auto before = list.lines();
    const std::string_view added = bytes.substr(bytes.size() / 2, 40);
    list.appendLine(added);
    checkShape(list);
    const auto after = list.lines();
    Require(after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin()),
            "appending keeps the lines there were");
    if (!added.empty() && added.find_first_of("\r\n") == std::string_view::npos)
        Require(after.size() == before.size() + 1 && after.back() == AsOneLine(added),
                "a line without line breaks is appended as one row");

    list.sort();
    checkShape(list);
    const auto sorted = list.lines();
    for (std::size_t i = 1; i < sorted.size(); ++i)
        Require(comparer.compare(sorted[i - 1], sorted[i]) <= 0, "sorted lines are in order");
    Require(std::multiset<std::string>(sorted.begin(), sorted.end()) ==
                std::multiset<std::string>(after.begin(), after.end()),
            "sorting keeps every line");

    list.removeDuplicates();
    checkShape(list);
    const auto distinct = list.lines();
    std::set<std::string> keys;
    for (const auto& line : distinct)
        Require(!line.empty() && keys.insert(comparer.sortKey(line)).second,
                "no empty or equal lines after removing duplicates");
    // Every line that was there is still there or has an equal one.
    for (const auto& line : sorted)
        Require(line.empty() || keys.count(comparer.sortKey(line)) == 1, "removing duplicates loses no line");
    const std::string once = list.text();
    list.removeDuplicates();
    Require(list.text() == once, "removing duplicates twice changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The comparison follows the locale: fix it, as the tests do.
    setenv("LANG", "C.UTF-8", 1);
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LC_COLLATE"}) unsetenv(var);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const ploq::LineComparer comparer;
    checkListFile(bytes);
    checkListText(bytes, comparer);
    return 0;
}
