#include "listing/Template.h"

namespace ploq {
namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const std::string& sized(const TemplateValues& v, Field f) { return v.sized[static_cast<std::size_t>(f)]; }

}  // namespace

std::string FitToWidth(std::string_view value, int width) {
    const auto w = static_cast<std::size_t>(width);
    std::string out(value.substr(0, w));
    out.resize(w, ' ');
    return out;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // First occurrence at or after pos, comparing upper-case forms.
        std::size_t found = std::string_view::npos;
        for (std::size_t i = pos; i + pattern.size() <= text.size(); ++i) {
            std::size_t k = 0;
            while (k < pattern.size() && upperAscii(text[i + k]) == upperAscii(pattern[k])) ++k;
            if (k == pattern.size()) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) break;
        result.append(text.substr(pos, found - pos));
        result.append(replacement);
        pos = found + pattern.size();
    }
    result.append(text.substr(pos));
    return result;
}

std::string ExpandTemplate(std::string_view lineTemplate, const std::vector<TemplateStep>& steps) {
    std::string line(lineTemplate);
    for (const auto& step : steps) line = ReplaceAllNoCase(line, step.pattern, step.replacement);
    return line;
}

std::array<std::string, kFieldCount> FitValues(const std::array<std::string, kFieldCount>& values,
                                               const WidthTexts& widths) {
    std::array<std::string, kFieldCount> fitted;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const int width = WidthFromText(widths[i]);
        fitted[i] = width > 0 ? FitToWidth(values[i], width) : values[i];
    }
    return fitted;
}

std::string ExpandAlbumLine(std::string_view lineTemplate, const TemplateValues& values, const WidthTexts& widths) {
    TemplateValues v{FitValues(values.sized, widths), values.title, values.fileName};
    // Album lines: "%N" is removed, "%L" has no step and stays as typed.
    const std::vector<TemplateStep> steps = {
        {"%E", sized(v, Field::encoder)},  {"%M", sized(v, Field::chanelmode)},
        {"%N", ""},                        {"%B", sized(v, Field::bitrate)},
        {"%F", sized(v, Field::filelength)}, {"%S", sized(v, Field::samplerate)},
        {"%D", sized(v, Field::duration)}, {"%I", sized(v, Field::artist)},
        {"%A", sized(v, Field::album)},    {"%Y", sized(v, Field::year)},
        {"%G", sized(v, Field::genre)},    {"%C", sized(v, Field::comment)},
        {"%R", sized(v, Field::drive)},    {"_", " "},
    };
    return ExpandTemplate(lineTemplate, steps);
}

std::string ExpandSampleLine(std::string_view lineTemplate, const TemplateValues& values, const WidthTexts& widths) {
    TemplateValues v{FitValues(values.sized, widths), values.title, values.fileName};
    const std::vector<TemplateStep> steps = {
        {"%E", sized(v, Field::encoder)},  {"%M", sized(v, Field::chanelmode)},
        {"%B", sized(v, Field::bitrate)},  {"%F", sized(v, Field::filelength)},
        {"%S", sized(v, Field::samplerate)}, {"%D", sized(v, Field::duration)},
        {"%N", v.title},                   {"%I", sized(v, Field::artist)},
        {"%A", sized(v, Field::album)},    {"%Y", sized(v, Field::year)},
        {"%G", sized(v, Field::genre)},    {"%C", sized(v, Field::comment)},
        {"%L", v.fileName},                {"%R", sized(v, Field::drive)},
    };
    return ExpandTemplate(lineTemplate, steps);
}

}  // namespace ploq
