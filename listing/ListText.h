#pragma once
// The catalogue: 8-bit text in the ANSI code page, lines separated by CR LF. The window's
// list box only shows what this holds; every line operation lives here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ploq {

class ListText {
public:
    ListText() = default;
    explicit ListText(std::string text) : text_(std::move(text)) {}

    // The whole text, CR LF line breaks; ends with a line break or not, as it was built.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    void clear() { text_.clear(); }

    // Bytes of a loaded file as list text: ends at the first zero byte, and every line break
    // (CR LF, lone CR, lone LF) becomes CR LF.
    static std::string FromFileBytes(std::string_view bytes);

    // The lines; an empty piece after a final line break is not a line.
    std::vector<std::string> lines() const;
    std::size_t rowCount() const;

    // Appends one line after every line there is. A zero byte in it becomes a space. Returns
    // how many lines the list gained: one, more when the line held line breaks, none for an
    // empty line after a last line without a break (the break it gets is all that is added).
    std::size_t appendLine(std::string_view line);

    // Ascending by the locale's case-insensitive line comparison; equal lines keep their order.
    // Returns the order: element k is the index the line now at k had before.
    std::vector<std::size_t> sort();
    // Removes empty lines and every line that has an equal one later in the list.
    void removeDuplicates();

private:
    std::string text_;
};

}  // namespace ploq
