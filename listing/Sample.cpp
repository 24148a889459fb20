/*
 * Expands a line template with one of two fixed value sets, each filled from one text member of
 * the kFields entries, so preview and header follow the same steps and differ only in their
 * values.
 */
#include "listing/Sample.h"

namespace ploq {
namespace {

// The member pointer picks which text of each field is copied; sized keeps the order of kFields.
TemplateValues FromTable(std::string_view FieldInfo::*value, std::string title, std::string fileName) {
    TemplateValues values;
    for (std::size_t i = 0; i < kAllFieldCount; ++i) values.sized[i] = std::string(kFields[i].*value);
    values.title = std::move(title);
    values.fileName = std::move(fileName);
    return values;
}

}  // namespace

const TemplateValues& SampleValues() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const TemplateValues values =
        FromTable(&FieldInfo::sample, "Shiva", "Smashing_Pumpkins_-_01_-_Shiva.mp3");
    return values;
}

const TemplateValues& ColumnNames() {
    static const TemplateValues values = FromTable(&FieldInfo::columnName, "title", "file name");
    return values;
}

std::string PreviewLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut) {
    return ExpandSampleLine(lineTemplate, SampleValues(), widths, cut);
}

std::string HeaderLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut) {
    return ExpandSampleLine(lineTemplate, ColumnNames(), widths, cut);
}

}  // namespace ploq

namespace ploq {
// Checked at compile time: changing the sample comment or kLyricsSite alone stops the build.
static_assert(FieldInfoOf(Field::comment).sample == "check out https://lyrics.ploqmaker.org for lyrics" &&
                  FieldInfoOf(Field::comment).sample.find(kLyricsSite) != std::string_view::npos,
              "the sample comment names the lyrics site");
}  // namespace ploq
