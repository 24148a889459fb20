#pragma once
// The window's edge of the text model: the core's text (the code page's 8-bit text, or UTF-8
// with the "unicode list" option) to and from the widgets' QString, and paths to the file
// system's own bytes.

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

inline QString FromText(std::string_view text) {
    const std::string utf8 = ploq::TextToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return ploq::TextFromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Bytes stored in a file (a preset, the template) as a widget shows them in the present text
// mode (see ploq::TextFromStoredBytes).
inline QString ShownStoredText(std::string_view bytes) {
    return FromText(ploq::TextFromStoredBytes(bytes));
}

// File names go to the file system as its own bytes, never through the code page.
inline std::string FileSystemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A file system name as a widget shows it: decoded from UTF-8, a byte that is no UTF-8 as
// U+FFFD. The widget's text is then no way back to the bytes: keep them beside it.
inline QString ShownFileName(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
