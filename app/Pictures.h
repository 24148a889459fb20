#pragma once
// The pictures of the window: button icons from the desktop's icon theme with the style's
// own standard pictures as the fallback, and the program's icon drawn in code (the same
// design as ploqmaker.svg, so no image plug-in is needed to show it).

#include <QIcon>
#include <QStyle>

QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback, const QStyle* style);
QIcon ProgramIcon();
