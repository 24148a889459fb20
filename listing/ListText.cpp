#include "listing/ListText.h"

#include <algorithm>
#include <unordered_set>

#include "platform/LineCompare.h"

namespace ploq {
namespace {

constexpr std::string_view kBreak = "\r\n";

bool EndsWithBreak(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, kBreak) == 0;
}

}  // namespace

std::string ListText::FromFileBytes(std::string_view bytes) {
    if (const auto zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += kBreak;
        } else if (c == '\n') {
            text += kBreak;
        } else {
            text += c;
        }
    }
    return text;
}

std::vector<std::string> ListText::lines() const {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text_.size()) {
        auto end = text_.find(kBreak, start);
        if (end == std::string::npos) end = text_.size();
        out.emplace_back(text_, start, end - start);
        start = end + kBreak.size();
    }
    return out;
}

std::size_t ListText::rowCount() const {
    std::size_t rows = 0;
    std::size_t start = 0;
    while (start < text_.size()) {
        const auto end = text_.find(kBreak, start);
        ++rows;
        if (end == std::string::npos) break;
        start = end + kBreak.size();
    }
    return rows;
}

std::size_t ListText::appendLine(std::string_view line) {
    // A zero byte would end the list when it is saved and loaded again: it becomes a space.
    // Line breaks inside the line become CR LF, as loading the saved list would make them,
    // so the list holds only one kind of line break.
    std::string clean;
    clean.reserve(line.size());
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\0') {
            clean += ' ';
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
            clean += kBreak;
            ++breaks;
        } else {
            clean += c;
        }
    }
    if (text_.empty() || EndsWithBreak(text_)) {
        text_ += clean;
        text_ += kBreak;
        return breaks + 1;
    }
    text_ += kBreak;
    text_ += clean;
    // The text now ends as clean does: a break at its end starts no line yet.
    const bool endsWithBreak = clean.size() >= kBreak.size() && EndsWithBreak(clean);
    return breaks + (clean.empty() || endsWithBreak ? 0 : 1);
}

std::vector<std::size_t> ListText::sort() {
    const auto all = lines();
    const std::vector<std::size_t> order = LineComparer().order(all);
    std::string text;
    text.reserve(text_.size() + 2);
    for (auto index : order) {
        text += all[index];
        text += kBreak;
    }
    text_ = std::move(text);
    return order;
}

void ListText::removeDuplicates() {
    const auto all = lines();
    if (all.empty()) return;
    const LineComparer comparer;
    // From the end: a line stays when it is not empty and no equal line follows it.
    std::unordered_set<std::string> later;
    std::vector<bool> keep(all.size(), false);
    for (std::size_t i = all.size(); i-- > 0;) {
        if (all[i].empty()) continue;
        keep[i] = later.insert(comparer.equalityKey(all[i])).second;
    }
    // Deleting a last line that had no line break after it leaves the break before it.
    const bool endsWithBreak = EndsWithBreak(text_) || !keep.back();
    std::string text;
    bool first = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!keep[i]) continue;
        if (!first) text += kBreak;
        text += all[i];
        first = false;
    }
    if (!first && endsWithBreak) text += kBreak;
    text_ = std::move(text);
}

}  // namespace ploq
