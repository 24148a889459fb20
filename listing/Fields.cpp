/*
 * Looks up field names and default width texts in the tables derived from kFields, and reads width
 * texts.
 */
#include "listing/Fields.h"

#include "platform/Numbers.h"

namespace ploq {

WidthTexts DefaultWidthTexts() {
    WidthTexts texts;
    for (std::size_t i = 0; i < kAllFieldCount; ++i) texts[i] = std::to_string(DefaultWidths[i]);
    return texts;
}

std::optional<Field> FieldFromName(std::string_view name) {
    // The index is the Field value, guaranteed by the header's static_assert.
    for (std::size_t i = 0; i < kAllFieldCount; ++i)
        if (FieldNames[i] == name) return static_cast<Field>(i);
    return std::nullopt;
}

int WidthFromText(std::string_view text) {
    return StrToIntStrict(text).value_or(0);
}

}  // namespace ploq
