#pragma once
// The ANSI code page: the 8-bit character set of every text inside the program. It is chosen
// once from the locale the way Windows maps a user language to its ANSI code page. Text is
// converted to and from Unicode (UTF-8 here) only at the edges: widgets, file names, terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace ploq {

// The ANSI code page for a locale name such as "cs_CZ.UTF-8", "sr_RS@latin" or "C".
int CodePageForLocale(std::string_view locale);

// The process's code page: from LC_ALL, else LC_CTYPE, else LANG, chosen at first use.
int AnsiCodePage();
// Overrides the process's code page (tests, or a caller that knows better).
void SetAnsiCodePage(int codePage);

// ANSI bytes to UTF-8. Every byte of a single-byte code page decodes (bytes the code page
// leaves undefined become the C1 control of the same value), so the round trip is lossless.
std::string AnsiToUtf8(std::string_view ansi, int codePage = AnsiCodePage());
// UTF-8 to ANSI bytes; a character the code page cannot hold becomes "?" (and so does a broken
// UTF-8 sequence). The second form adds the number of such replacements to replaced.
std::string Utf8ToAnsi(std::string_view utf8, int codePage = AnsiCodePage());
std::string Utf8ToAnsi(std::string_view utf8, std::size_t& replaced, int codePage = AnsiCodePage());
// UTF-16 code units (host order) to ANSI bytes; "?" as above.
std::string Utf16ToAnsi(std::u16string_view utf16, int codePage = AnsiCodePage());

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// ISO-8859-1 bytes as UTF-8: each byte is the code point of the same value.
std::string Latin1ToUtf8(std::string_view bytes);
// One code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 code units (host order) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// UTF-16 bytes in the given byte order as UTF-8, up to the first U+0000; an odd byte at the
// end is no code unit.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);

// UTF-8 with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view text);

// The core's texts are 8-bit text of the ANSI code page (the classic mode, the default) or,
// with the "unicode list" option, UTF-8. The mode is the process's: the window switches it
// with its check box, the command line with --unicode; the conversions at the edges follow it.
bool UnicodeText();
void SetUnicodeText(bool on);

// UTF-8 (a widget's text, a terminal's, a file name) as the core's text: the code page's bytes
// ("?" for what it cannot hold), or well-formed UTF-8. The second form adds the number of
// characters replaced by "?" to replaced.
std::string TextFromUtf8(std::string_view utf8);
std::string TextFromUtf8(std::string_view utf8, std::size_t& replaced);
// The core's text as UTF-8.
std::string TextToUtf8(std::string_view text);
// Bytes stored by the program or by anybody (a loaded list, a template or a preset) as the
// core's text. The classic mode takes them as they are. The unicode list takes them as UTF-8
// after a UTF-8 byte-order mark or when they are valid UTF-8, as UTF-16 after a UTF-16
// byte-order mark (up to the first U+0000), and otherwise as the code page's text, so that
// files written in either mode read right in it.
std::string TextFromStoredBytes(std::string_view bytes);

// A file system name as the core's text, for showing and for the list.
inline std::string FileNameToText(std::string_view name) {
    return TextFromUtf8(name);
}

}  // namespace ploq
