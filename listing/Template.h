#pragma once
// The line template: literal text with two-character placeholders ("%I", "%A", ...) whose
// letter is compared without regard to case. Each value is fitted to its field's width
// before it is inserted, and the placeholders are replaced one after another in a fixed
// order, each step over the whole text the step before produced: a later step also acts on
// values that an earlier one inserted. That is part of what a line says, so a template is
// never compiled into tokens.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "listing/Fields.h"

namespace ploq {

// Cuts value to width bytes or pads it with spaces to exactly width bytes (width >= 1).
std::string FitToWidth(std::string_view value, int width);

// No line built from a template grows past this many bytes. Values inserted by one step are
// searched again by the later ones, so a few placeholders hidden in tag values would otherwise
// multiply a line into gigabytes. Every text of the expansion is bounded, not only the result:
// a step never produces more, and what would lie beyond is cut.
inline constexpr std::size_t kMaxLineLength = 65536;
// What the user is told when a line met the bound.
inline constexpr std::string_view kLineCutNote = "a line was cut at 65,536 characters";

// What each placeholder stands for in one line; the twelve sized values are indexed by Field.
struct TemplateValues {
    std::array<std::string, kAllFieldCount> sized;  // artist ... format, before fitting
    // The fields after the classic twelve are replaced (else their placeholders stay as typed).
    bool modernFields = true;
    std::string title;     // "%N"
    std::string fileName;  // "%L"
};

// Widths above this are taken as this: padding a value to billions of spaces is never what a
// catalogue wants, and it would stall the preview at every keystroke.
inline constexpr int kMaxFieldWidth = 4096;

// One value fitted to the width its field's text gives (a width of 0 or less, or a text that
// is not a whole number, leaves the value as it is). In the unicode list (UnicodeText) the
// width counts display columns (FitToColumns), else bytes (FitToWidth).
std::string FitValue(std::string_view value, std::string_view widthText);

// An album line: album-line step order, "%N" removed, "%L" left as typed, then every "_"
// becomes " ". Bounded by kMaxLineLength; *cut (when given) is set when the line met the bound.
std::string ExpandAlbumLine(std::string_view lineTemplate, const TemplateValues& values,
                            const WidthTexts& widths, bool* cut = nullptr);

// The sample line and the header line: their own step order, no underscore step. Bounded as
// album lines are.
std::string ExpandSampleLine(std::string_view lineTemplate, const TemplateValues& values,
                             const WidthTexts& widths, bool* cut = nullptr);

}  // namespace ploq
