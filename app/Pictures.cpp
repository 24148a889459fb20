/*
 * Supplies the window's icons, each taken from the desktop theme first and from a fallback
 * otherwise: the style's standard picture for buttons, a picture painted here for the program.
 */
#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// The style is used to build the fallback even when the theme has the icon, so it must not be
// null.
QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback, const QStyle* style) {
    return QIcon::fromTheme(QString::fromLatin1(themeName), style->standardIcon(fallback));
}

namespace {

// Drawn on a 64 x 64 grid: a card in the " process " frame's blue-grey with a folded corner,
// three catalogue lines and a note.
QPixmap DrawProgramIcon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by 64.0 keeps the fraction: size 16 scales by 0.25, where whole numbers would give
    // 0. Pen widths shrink along with the shapes.
    p.scale(size / 64.0, size / 64.0);

    QPainterPath card;
    card.moveTo(10, 4);
    card.lineTo(44, 4);
    card.lineTo(56, 16);
    card.lineTo(56, 60);
    card.lineTo(10, 60);
    card.closeSubpath();
    p.setPen(QPen(QColor(62, 84, 92), 2));
    p.setBrush(QColor(182, 198, 203));
    p.drawPath(card);

    QPainterPath fold;
    fold.moveTo(44, 4);
    fold.lineTo(44, 16);
    fold.lineTo(56, 16);
    fold.closeSubpath();
    p.setBrush(QColor(228, 236, 238));
    p.drawPath(fold);

    p.setPen(QPen(QColor(62, 84, 92), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {22, 30, 38}) p.drawLine(QLineF(16, y, 38, y));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 48, 56));
    p.drawEllipse(QRectF(17, 45, 10, 8));
    p.drawEllipse(QRectF(35, 41, 10, 8));
    p.setPen(QPen(QColor(30, 48, 56), 2.5));
    p.drawLine(QLineF(26, 49, 26, 34));
    p.drawLine(QLineF(44, 45, 44, 30));
    p.drawLine(QLineF(26, 34, 44, 30));
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon drawn;
    // Each size is painted on its own, so QIcon can pick a near one instead of stretching a single
    // picture.
    for (int size : {16, 24, 32, 48, 64, 128}) drawn.addPixmap(DrawProgramIcon(size));
    return QIcon::fromTheme(QStringLiteral("ploqmaker"), drawn);
}
