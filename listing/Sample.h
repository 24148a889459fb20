#pragma once
// The two lines built from fixed values: the preview of the template (sample values) and
// the header line (column names), and the program's two web addresses.

#include <string>
#include <string_view>

#include "listing/Fields.h"
#include "listing/Template.h"

namespace ploq {

inline constexpr std::string_view kHomePage = "https://ploqmaker.org";
inline constexpr std::string_view kLyricsSite = "https://lyrics.ploqmaker.org";

const TemplateValues& SampleValues();
const TemplateValues& ColumnNames();

// Bounded as every template line is; *cut (when given) is set when the line met the bound.
std::string PreviewLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut = nullptr);
std::string HeaderLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut = nullptr);

}  // namespace ploq
