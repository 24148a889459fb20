#pragma once
// Widths of UTF-8 text in display columns of a fixed-width font, for the unicode list: there a
// field's width counts what the eye sees, not bytes. Text is cut only between grapheme clusters
// (ICU's character boundaries), so a letter keeps its accents, an emoji sequence and a Hangul
// syllable written as jamo stay whole.
//
// A cluster takes the columns of its first code point that takes any:
// - 2 for East Asian Wide and Fullwidth characters, and for emoji shown as pictures: a code point
//   with Emoji_Presentation, or an emoji followed by U+FE0F within its cluster;
// - 0 for code points that draw nothing by themselves: combining marks (Mn, Me), format
//   characters (Cf, ZERO WIDTH SPACE and the joiners among them), default-ignorable code points
//   (variation selectors), and Hangul vowel and final jamo that have no leading consonant;
// - 1 for everything else, East Asian Ambiguous characters included (terminals and fixed-width
//   fonts in Western locales draw them narrow).
// The halfwidth katakana sound marks (U+FF9E, U+FF9F) add a column each to their cluster.
// A byte that is not part of well-formed UTF-8 counts as one U+FFFD: one column.
// Both functions may be called from several threads at once.

#include <string>
#include <string_view>

namespace ploq {

// The columns utf8 takes.
int DisplayWidth(std::string_view utf8);

// utf8 cut or padded to exactly width columns (width >= 1): the longest run of whole clusters
// from its start that takes at most width columns, then spaces. A 2-column cluster that would
// need one column more than is left is cut off, and a space takes that column. Bytes are never
// changed, not even those of invalid UTF-8: only whole clusters are cut off. For printable ASCII
// text the result is FitToWidth's.
std::string FitToColumns(std::string_view utf8, int width);

}  // namespace ploq
