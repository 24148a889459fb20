#include "listing/Template.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/DisplayWidth.h"

namespace ploq {
namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// First occurrence of pattern at or after from, comparing upper-case forms; npos when none.
std::size_t FindNoCase(std::string_view text, std::string_view pattern, std::size_t from) {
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

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
    bool cut = false;
    return ReplaceBounded(text, pattern, replacement, std::string::npos, cut);
}

std::string ExpandTemplate(std::string_view lineTemplate, const std::vector<TemplateStep>& steps, bool* cut) {
    bool wasCut = false;
    std::string line = Bounded(lineTemplate, wasCut);
    for (const auto& step : steps)
        line = ReplaceBounded(line, step.pattern, step.replacement, kMaxLineLength, wasCut);
    if (cut) *cut = wasCut;
    return line;
}

std::string FitValue(std::string_view value, std::string_view widthText) {
    const int width = std::min(WidthFromText(widthText), kMaxFieldWidth);
    if (width <= 0) return std::string(value);
    // In the unicode list a width counts the columns a fixed-width font gives the text.
    return UnicodeText() ? FitToColumns(value, width) : FitToWidth(value, width);
}

namespace {

// What a step inserts: one of the twelve sized fields (fitted to its width), or a fixed text.
enum class Source { Sized, Title, FileName, Nothing, Space };

struct Step {
    std::string_view pattern;
    Source source;
    Field field = Field::artist;
};

// Album lines: "%N" is removed, "%L" has no step and stays as typed, and every "_" ends up as
// " " (in the template's own text and in every inserted value).
constexpr std::array<Step, 14> AlbumLineSteps = {{
    {"%E", Source::Sized, Field::encoder},
    {"%M", Source::Sized, Field::chanelmode},
    {"%N", Source::Nothing},
    {"%B", Source::Sized, Field::bitrate},
    {"%F", Source::Sized, Field::filelength},
    {"%S", Source::Sized, Field::samplerate},
    {"%D", Source::Sized, Field::duration},
    {"%I", Source::Sized, Field::artist},
    {"%A", Source::Sized, Field::album},
    {"%Y", Source::Sized, Field::year},
    {"%G", Source::Sized, Field::genre},
    {"%C", Source::Sized, Field::comment},
    {"%R", Source::Sized, Field::drive},
    {"_", Source::Space},
}};

// The sample line and the header line: no underscore step.
constexpr std::array<Step, 14> SampleLineSteps = {{
    {"%E", Source::Sized, Field::encoder},
    {"%M", Source::Sized, Field::chanelmode},
    {"%B", Source::Sized, Field::bitrate},
    {"%F", Source::Sized, Field::filelength},
    {"%S", Source::Sized, Field::samplerate},
    {"%D", Source::Sized, Field::duration},
    {"%N", Source::Title},
    {"%I", Source::Sized, Field::artist},
    {"%A", Source::Sized, Field::album},
    {"%Y", Source::Sized, Field::year},
    {"%G", Source::Sized, Field::genre},
    {"%C", Source::Sized, Field::comment},
    {"%L", Source::FileName},
    {"%R", Source::Sized, Field::drive},
}};

// The steps in order, each over the whole text the step before produced. A value is fitted
// only when its placeholder is there to take it: the line is the same as when every value is
// fitted first, and a huge width costs nothing where its field is not used.
std::string Expand(std::string_view lineTemplate, const std::array<Step, 14>& steps,
                   const TemplateValues& values, const WidthTexts& widths, bool* cut) {
    bool wasCut = false;
    std::string line = Bounded(lineTemplate, wasCut);
    for (const Step& step : steps) {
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
