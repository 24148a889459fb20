// Expands hostile templates with hostile values: album lines and sample lines, against a plain
// expansion in the replacement orders written out here. The input's lines are the template, the twelve sized
// values (artist ... drive), the title ("%N"), the file name ("%L") and the twelve width texts; missing lines
// are empty.
//
// No line may pass kMaxLineLength. A line is cut exactly when the plain expansion (sequential
// replacement, each step over the whole text before it, ASCII letter case ignored) grows past
// the bound on the way, and a line that was not cut is that expansion byte for byte.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "listing/Fields.h"
#include "listing/Template.h"

namespace {

using ploq::kFieldCount;
using ploq::kMaxLineLength;
using ploq::fuzz::Require;

using Steps = std::vector<std::pair<std::string, std::string>>;  // pattern, replacement

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool matchesAt(std::string_view text, std::size_t at, std::string_view pattern) {
    if (text.size() - at < pattern.size()) return false;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (upperAscii(text[at + k]) != upperAscii(pattern[k])) return false;
    return true;
}

// The plain expansion, character by character; nothing when a text on the way grows past the
// bound (the bound also keeps this reference small).
std::optional<std::string> plainExpansion(std::string_view lineTemplate, const Steps& steps) {
    if (lineTemplate.size() > kMaxLineLength) return std::nullopt;
    std::string text(lineTemplate);
    for (const auto& [pattern, replacement] : steps) {
        std::string next;
        std::size_t i = 0;
        while (i < text.size()) {
            if (!pattern.empty() && matchesAt(text, i, pattern)) {
                next += replacement;
                i += pattern.size();
            } else {
                next += text[i++];
            }
            if (next.size() > kMaxLineLength) return std::nullopt;
        }
        text = std::move(next);
    }
    return text;
}

std::string fitted(const std::string& value, const std::string& widthText) {
    const int width = std::min(ploq::WidthFromText(widthText), ploq::kMaxFieldWidth);
    if (width <= 0) return value;
    std::string out = value.substr(0, static_cast<std::size_t>(width));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

// The sized field a placeholder names, by its letter.
std::size_t field(const char* placeholder) {
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (ploq::kFields[i].letter == placeholder[1]) return i;
    std::abort();
}

constexpr std::size_t formatField = static_cast<std::size_t>(ploq::Field::format);

Steps albumSteps(const ploq::TemplateValues& v, const ploq::WidthTexts& w) {
    Steps steps;
    for (const char* p : {"%E", "%M", "%N", "%B", "%F", "%S", "%D", "%I", "%A", "%Y", "%G", "%C", "%R"}) {
        if (std::string_view(p) == "%N")
            steps.emplace_back(p, "");
        else
            steps.emplace_back(p, fitted(v.sized[field(p)], w[field(p)]));
    }
    steps.emplace_back("_", " ");
    // The album's formats, last: only where the line's reading has them.
    if (v.modernFields) steps.emplace_back("%T", fitted(v.sized[formatField], w[formatField]));
    return steps;
}

Steps sampleSteps(const ploq::TemplateValues& v, const ploq::WidthTexts& w) {
    Steps steps;
    for (const char* p :
         {"%E", "%M", "%B", "%F", "%S", "%D", "%N", "%I", "%A", "%Y", "%G", "%C", "%L", "%R"}) {
        if (std::string_view(p) == "%N")
            steps.emplace_back(p, v.title);
        else if (std::string_view(p) == "%L")
            steps.emplace_back(p, v.fileName);
        else
            steps.emplace_back(p, fitted(v.sized[field(p)], w[field(p)]));
    }
    if (v.modernFields) steps.emplace_back("%T", fitted(v.sized[formatField], w[formatField]));
    return steps;
}

void check(const std::string& line, bool cut, const std::optional<std::string>& expected) {
    Require(line.size() <= kMaxLineLength, "no line is longer than kMaxLineLength");
    Require(cut != expected.has_value(), "a line is cut exactly when its expansion grows past the bound");
    Require(!expected || line == *expected, "an uncut line is the plain expansion");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; parts.size() < 1 + kFieldCount + 2 + kFieldCount;) {
        const auto end = bytes.find('\n', start);
        parts.emplace_back(start < bytes.size() ? bytes.substr(start, end - start) : std::string_view());
        start = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    const std::string& lineTemplate = parts[0];
    ploq::TemplateValues values;
    ploq::WidthTexts widths;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        values.sized[i] = parts[1 + i];
        widths[i] = parts[1 + kFieldCount + 2 + i];
    }
    values.title = parts[1 + kFieldCount];
    values.fileName = parts[2 + kFieldCount];
    // The formats' field: its value and width from the title's and file name's texts (any bytes
    // will do), and in play when the input's length is odd.
    values.sized[formatField] = parts[1 + kFieldCount];
    widths[formatField] = parts[2 + kFieldCount];
    values.modernFields = size % 2 == 1;

    bool cut = false;
    const std::string album = ploq::ExpandAlbumLine(lineTemplate, values, widths, &cut);
    check(album, cut, plainExpansion(lineTemplate, albumSteps(values, widths)));

    cut = false;
    const std::string sample = ploq::ExpandSampleLine(lineTemplate, values, widths, &cut);
    check(sample, cut, plainExpansion(lineTemplate, sampleSteps(values, widths)));

    return 0;
}
