// The window on small screens and in dark themes: its minimum size fits a 1366 x 768 screen at
// 2x scaling with every control in reach, the restored size keeps the classic arrangement, the
// " process " frame stays readable in a dark palette, the sample line is cut with "…", and the
// path box's drop-down list shows whole paths.

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

#include "WindowFixture.h"
#include "app/Captions.h"

namespace ploq::test {
namespace {

// WCAG contrast of two colours: 1 (none) .. 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRect InWindow(const QWidget& w) {
    return QRect(w.mapTo(w.window(), QPoint(0, 0)), w.size());
}

class ScreenFitTest : public WindowFixture {
protected:
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QScrollArea& bandArea() { return child<QScrollArea>("bandArea"); }
    // The controls a user works with.
    QList<QWidget*> controls() {
        QList<QWidget*> found;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || !w->isVisible() || w == window.get()) continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLabel*>(w) ||
                qobject_cast<QGroupBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QStatusBar*>(w))
                found << w;
        }
        return found;
    }
};

// 1366 x 768 at 2x scaling is 683 x 384; a title bar takes some 30 of those.
TEST_F(ScreenFitTest, EveryControlIsInReachAtTheMinimumSize) {
    window->show();
    settle();
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(minimum.width(), 683);
    EXPECT_LE(minimum.height(), 384 - 30);
    const QList<QWidget*> all = controls();
    ASSERT_GE(all.size(), 30);
    for (const QSize size : {minimum, QSize(683, 354), QSize(700, 600), QSize(745, 330)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        ASSERT_EQ(window->size(), size);
        const QRect whole = window->rect();
        QScrollArea& area = bandArea();
        // The band never needs sideways scrolling: its frames rearrange instead.
        EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
        const QRect viewport = InWindow(*area.viewport());
        EXPECT_TRUE(whole.contains(viewport));
        for (QWidget* w : all) {
            if (area.widget()->isAncestorOf(w)) {
                // Inside the band: a control that takes the focus is scrolled into view by it;
                // the others can be scrolled to.
                if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                    child<QPlainTextEdit>("seznam").setFocus();
                    w->setFocus();
                } else {
                    const QPoint centre = w->mapTo(area.widget(), w->rect().center());
                    area.ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
                }
                settle();
                EXPECT_TRUE(viewport.contains(InWindow(*w)) || InWindow(*w).height() > viewport.height())
                    << w->objectName().toStdString();
                EXPECT_LE(InWindow(*w).width(), viewport.width()) << w->objectName().toStdString();
            } else {
                EXPECT_TRUE(whole.contains(InWindow(*w))) << w->objectName().toStdString();
            }
        }
        EXPECT_GE(child<QPlainTextEdit>("seznam").height(), 40);
    }
}

// At the restored size the frames stand as they always have, and nothing scrolls.
TEST_F(ScreenFitTest, RestoredSizeKeepsTheClassicArrangement) {
    window->show();
    settle();
    ASSERT_EQ(window->size(), QSize(745, 585));
    const QRect options = InWindow(child<QGroupBox>("options"));
    const QRect process = InWindow(child<QGroupBox>("process"));
    const QRect io = InWindow(child<QGroupBox>("inputoutput"));
    EXPECT_EQ(process.top(), options.top());
    EXPECT_GT(process.left(), options.right());
    EXPECT_GT(io.top(), options.bottom());
    EXPECT_EQ(io.left(), options.left());
    EXPECT_EQ(io.right(), process.right());
    EXPECT_EQ(options.size(), QSize(526, 218));
    EXPECT_EQ(process.width(), 209);
    EXPECT_FALSE(bandArea().verticalScrollBar()->isVisible());
    EXPECT_FALSE(bandArea().horizontalScrollBar()->isVisible());
    // A wider window gives the path box room too.
    const int pathWidth = child<QComboBox>("cesta").width();
    window->resize(1200, 585);
    settle();
    EXPECT_GT(child<QComboBox>("cesta").width(), pathWidth + 100);
}

TEST_F(ScreenFitTest, DarkPaletteKeepsTheProcessFrameReadable) {
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    window->show();
    settle();

    QGroupBox& process = child<QGroupBox>("process");
    const QColor background = process.palette().color(QPalette::Window);
    EXPECT_GE(Contrast(background, process.palette().color(QPalette::WindowText)), 4.5);
    for (QAbstractButton* button : process.findChildren<QAbstractButton*>()) {
        const QPalette& p = button->palette();
        // Flat buttons show their text on the frame; the make-list button on its own face.
        const QColor face = qobject_cast<QPushButton*>(button) ? p.color(QPalette::Button) : background;
        EXPECT_GE(Contrast(face, p.color(QPalette::ButtonText)), 4.5) << button->objectName().toStdString();
    }
    // Still told apart from the window around it.
    EXPECT_NE(background, dark.color(QPalette::Window));

    QApplication::setPalette(before);
    settle();
    EXPECT_EQ(process.palette().color(QPalette::Window), QColor(182, 198, 203));
}

TEST_F(ScreenFitTest, LongSampleLineIsElidedWithTheWholeLineInItsToolTip) {
    window->show();
    window->resize(600, 500);
    settle();
    auto& preview = dynamic_cast<ElidedLabel&>(child<QLabel>("preview"));
    ASSERT_GT(preview.text().size(), 100);
    const QString shown = preview.shownText();
    ASSERT_TRUE(preview.isElided());
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(preview.text().startsWith(shown.chopped(1)));
    EXPECT_LE(preview.fontMetrics().horizontalAdvance(shown), preview.contentsRect().width());
    const auto tipOf = [&] {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), preview.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&preview, &event);
        const QString tip = QToolTip::text();
        QToolTip::hideText();
        return tip;
    };
    EXPECT_EQ(tipOf(), preview.text());

    // A line that fits shows whole, with the label's own tool tip.
    child<QComboBox>("input").setEditText(QStringLiteral("%Y"));
    settle();
    EXPECT_FALSE(preview.isElided());
    EXPECT_EQ(preview.shownText(), preview.text());
    EXPECT_EQ(tipOf(), QStringLiteral("output"));
    EXPECT_EQ(preview.toolTip(), QStringLiteral("output"));
}

TEST_F(ScreenFitTest, PathDropDownShowsWholePaths) {
    showAndActivate();
    auto& cesta = dynamic_cast<PathBox&>(child<QComboBox>("cesta"));
    const QString longPath = QStringLiteral("/music/") + QString(60, u'x') + QStringLiteral("/end");
    cesta.addItem(QStringLiteral("/short"));
    cesta.addItem(longPath);
    cesta.showPopup();
    settle();
    const int needed = cesta.view()->fontMetrics().horizontalAdvance(longPath);
    EXPECT_GE(cesta.view()->viewport()->width(), needed);
    EXPECT_LE(cesta.view()->width(), cesta.screen()->availableGeometry().width());
    cesta.hidePopup();

    // Never wider than the screen.
    cesta.addItem(QString(2000, u'y'));
    cesta.showPopup();
    settle();
    EXPECT_LE(cesta.view()->window()->width(), cesta.screen()->availableGeometry().width());
    cesta.hidePopup();
}

}  // namespace
}  // namespace ploq::test
