#include "listing/Template.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/DisplayWidth.h"

namespace ploq {
namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// First occurrence of pattern at or after from, comparing upper-case forms; npos when none.
std::size_t FindNoCase(std::string_view text, std::string_view pattern, std::size_t from) {
    // A pattern that starts with a byte that has no other case (every placeholder's "%", "_")
    // is looked for by that byte: the list's lines hold few of them.
    if (!pattern.empty() && upperAscii(pattern[0]) == pattern[0] &&
        !(pattern[0] >= 'A' && pattern[0] <= 'Z')) {
        std::size_t i = from;
        while (i < text.size() && pattern.size() <= text.size() - i) {
            const void* hit = std::memchr(text.data() + i, pattern[0], text.size() - pattern.size() + 1 - i);
            if (hit == nullptr) return std::string_view::npos;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            std::size_t k = 1;
            while (k < pattern.size() && upperAscii(text[i + k]) == upperAscii(pattern[k])) ++k;
            if (k == pattern.size()) return i;
            ++i;
        }
        return std::string_view::npos;
    }
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < pattern.size() && upperAscii(text[i + k]) == upperAscii(pattern[k])) ++k;
        if (k == pattern.size()) return i;
    }
    return std::string_view::npos;
}

// Where a text may be cut to at most room bytes: there, or in the unicode list before the
// UTF-8 sequence that room would split.
std::size_t CutPoint(std::string_view text, std::size_t room) {
    if (!UnicodeText()) return room;
    while (room > 0 && room < text.size() && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
    return room;
}

// ReplaceAllNoCase that never lets its result grow past limit bytes: the pieces are appended
// as long as they fit, the one that does not is cut, and nothing comes after it.
std::string ReplaceBounded(std::string_view text, std::string_view pattern, std::string_view replacement,
                           std::size_t limit, bool& cut) {
    std::string result;
    result.reserve(std::min(text.size(), limit));
    const auto add = [&](std::string_view piece) {
        if (piece.size() > limit - result.size()) {
            result.append(piece.substr(0, CutPoint(piece, limit - result.size())));
            cut = true;
            return false;
        }
        result.append(piece);
        return true;
    };
    std::size_t pos = 0;
    while (pos < text.size() && !pattern.empty()) {
        const std::size_t found = FindNoCase(text, pattern, pos);
        if (found == std::string_view::npos) break;
        if (!add(text.substr(pos, found - pos)) || !add(replacement)) return result;
        pos = found + pattern.size();
    }
    add(text.substr(pos));
    return result;
}

// The template as the first text of an expansion, within the bound.
std::string Bounded(std::string_view lineTemplate, bool& cut) {
    if (lineTemplate.size() <= kMaxLineLength) return std::string(lineTemplate);
    cut = true;
    return std::string(lineTemplate.substr(0, CutPoint(lineTemplate, kMaxLineLength)));
}

}  // namespace

std::string FitToWidth(std::string_view value, int width) {
    const auto w = static_cast<std::size_t>(width);
    std::string out(value.substr(0, w));
    out.resize(w, ' ');
    return out;
}

std::string FitValue(std::string_view value, std::string_view widthText) {
    const int width = std::min(WidthFromText(widthText), kMaxFieldWidth);
    if (width <= 0) return std::string(value);
    // In the unicode list a width counts the columns a fixed-width font gives the text.
    return UnicodeText() ? FitToColumns(value, width) : FitToWidth(value, width);
}

namespace {

// What a step inserts: one of the sized fields (fitted to its width), or a fixed text.
enum class Source { Sized, Title, FileName, Nothing, Space };

struct Step {
    std::string_view pattern;
    Source source;
    Field field = Field::artist;
    int place = 0;
};

// "%I%A...": each field's placeholder, two characters each.
constexpr std::array<char, 2 * kAllFieldCount> kPlaceholderText = [] {
    std::array<char, 2 * kAllFieldCount> out{};
    for (std::size_t i = 0; i < kAllFieldCount; ++i) {
        out[2 * i] = '%';
        out[2 * i + 1] = kFields[i].letter;
    }
    return out;
}();

constexpr std::array<std::string_view, kAllFieldCount> kPlaceholders = [] {
    std::array<std::string_view, kAllFieldCount> out{};
    for (std::size_t i = 0; i < kAllFieldCount; ++i)
        out[i] = std::string_view(kPlaceholderText.data() + 2 * i, 2);
    return out;
}();

// The fields' steps at their places, and the steps that are no field at theirs, in order.
template <std::size_t Extra>
constexpr std::array<Step, kAllFieldCount + Extra> Steps(int FieldInfo::*place,
                                                         std::array<Step, Extra> extra) {
    std::array<Step, kAllFieldCount + Extra> steps{};
    for (std::size_t i = 0; i < kAllFieldCount; ++i)
        steps[i] = Step{kPlaceholders[i], Source::Sized, kFields[i].field, kFields[i].*place};
    for (std::size_t i = 0; i < Extra; ++i) steps[kAllFieldCount + i] = extra[i];
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.place < b.place; });
    return steps;
}

template <std::size_t N>
constexpr bool PlacesDistinct(const std::array<Step, N>& steps) {
    for (std::size_t i = 1; i < N; ++i)
        if (steps[i].place == steps[i - 1].place) return false;
    return true;
}

// Album lines: "%N" is removed, "%L" has no step and stays as typed, and every "_" ends up as
// " " (in the template's own text and in every inserted value).
constexpr auto AlbumLineSteps =
    Steps(&FieldInfo::albumLineStep, std::array<Step, 2>{{
                                         {"%N", Source::Nothing, Field::artist, 2},
                                         {"_", Source::Space, Field::artist, 13},
                                     }});

// The sample line and the header line: no underscore step.
constexpr auto SampleLineSteps =
    Steps(&FieldInfo::sampleLineStep, std::array<Step, 2>{{
                                          {"%N", Source::Title, Field::artist, 6},
                                          {"%L", Source::FileName, Field::artist, 12},
                                      }});

static_assert(PlacesDistinct(AlbumLineSteps) && PlacesDistinct(SampleLineSteps),
              "each step has a place of its own");

// The steps in order, each over the whole text the step before produced. A value is fitted
// only when its placeholder is there to take it: the line is the same as when every value is
// fitted first, and a huge width costs nothing where its field is not used.
template <std::size_t N>
std::string Expand(std::string_view lineTemplate, const std::array<Step, N>& steps,
                   const TemplateValues& values, const WidthTexts& widths, bool* cut) {
    bool wasCut = false;
    std::string line = Bounded(lineTemplate, wasCut);
    for (const Step& step : steps) {
        if (step.source == Source::Sized && static_cast<std::size_t>(step.field) >= kFieldCount &&
            !values.modernFields)
            continue;
        if (FindNoCase(line, step.pattern, 0) == std::string_view::npos) continue;
        std::string value;
        switch (step.source) {
            case Source::Sized: {
                const auto i = static_cast<std::size_t>(step.field);
                value = FitValue(values.sized[i], widths[i]);
                break;
            }
            case Source::Title:
                value = values.title;
                break;
            case Source::FileName:
                value = values.fileName;
                break;
            case Source::Nothing:
                break;
            case Source::Space:
                value = " ";
                break;
        }
        line = ReplaceBounded(line, step.pattern, value, kMaxLineLength, wasCut);
    }
    if (cut) *cut = wasCut;
    return line;
}

}  // namespace

std::string ExpandAlbumLine(std::string_view lineTemplate, const TemplateValues& values,
                            const WidthTexts& widths, bool* cut) {
    return Expand(lineTemplate, AlbumLineSteps, values, widths, cut);
}

std::string ExpandSampleLine(std::string_view lineTemplate, const TemplateValues& values,
                             const WidthTexts& widths, bool* cut) {
    return Expand(lineTemplate, SampleLineSteps, values, widths, cut);
}

}  // namespace ploq
