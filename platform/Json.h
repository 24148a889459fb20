#pragma once
// The one JSON writer of the program: strings, arrays and objects whose keys keep the order
// they were added in, as compact text (no spaces). Used by the album records and by inspect.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ploq {

// A UTF-8 text as a JSON string: '"' and '\' escaped, the controls below 0x20 as \b \f \n \r \t
// or \u00xx; every other byte as it stands (the caller hands over UTF-8).
std::string JsonString(std::string_view utf8);
// An 8-bit text as a JSON string: each byte as the code point of the same value, so a reader
// gets every byte back by taking each character's code point.
std::string JsonBytes(std::string_view bytes);
// A text that is UTF-8 when it is valid UTF-8 (a file name), else byte by byte as JsonBytes.
std::string JsonUtf8OrBytes(std::string_view text);

// "[a,b]" of values already written as JSON.
std::string JsonArray(const std::vector<std::string>& json);
std::string JsonStrings(const std::vector<std::string>& utf8);
std::string JsonNumbers(const std::vector<std::int64_t>& numbers);

// Builds one object: key/value pairs in the order they are added.
class JsonObject {
public:
    // value: JSON text as it stands.
    JsonObject& raw(std::string_view key, std::string_view value);
    JsonObject& string(std::string_view key, std::string_view utf8) { return raw(key, JsonString(utf8)); }
    JsonObject& bytes(std::string_view key, std::string_view value) { return raw(key, JsonBytes(value)); }
    JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    JsonObject& number(std::string_view key, std::int64_t value) { return raw(key, std::to_string(value)); }
    std::string str() const { return first_ ? "{}" : text_ + "}"; }

private:
    std::string text_;
    bool first_ = true;
};

}  // namespace ploq
