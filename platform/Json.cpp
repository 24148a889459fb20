/*
 * Builds JSON text by appending to strings. Keys and string values pass through JsonString, which
 * escapes one byte at a time; JsonBytes first turns its input into UTF-8, and the list functions
 * write each element before JsonArray joins them. JsonArray and JsonObject::raw insert ready JSON
 * text unchecked, so a caller must hand them complete values.
 */
#include "platform/Json.h"

#include "platform/CodePage.h"

namespace ploq {
namespace {

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    } else {
        out += c;
    }
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) AppendEscaped(out, c);
    out += '"';
    return out;
}

std::string JsonBytes(std::string_view bytes) {
    return JsonString(Latin1ToUtf8(bytes));
}

std::string JsonUtf8OrBytes(std::string_view text) {
    return IsValidUtf8(text) ? JsonString(text) : JsonBytes(text);
}

std::string JsonArray(const std::vector<std::string>& json) {
    std::string out = "[";
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (i > 0) out += ',';
        out += json[i];
    }
    return out + ']';
}

std::string JsonStrings(const std::vector<std::string>& utf8) {
    std::vector<std::string> json;
    json.reserve(utf8.size());
    for (const auto& text : utf8) json.push_back(JsonString(text));
    return JsonArray(json);
}

std::string JsonNumbers(const std::vector<std::int64_t>& numbers) {
    std::vector<std::string> json;
    json.reserve(numbers.size());
    for (const auto number : numbers) json.push_back(std::to_string(number));
    return JsonArray(json);
}

// The closing brace is never stored in text_: str() adds it to its result, so more pairs can
// follow a call of str(). A key added twice is written twice.
JsonObject& JsonObject::raw(std::string_view key, std::string_view value) {
    text_ += first_ ? "{" : ",";
    first_ = false;
    text_ += JsonString(key);
    text_ += ':';
    text_ += value;
    return *this;
}

}  // namespace ploq
