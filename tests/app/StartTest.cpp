// Start-up: the window, its controls and their defaults, and the create, activation and close
// steps.

#include <QFontMetrics>
#include <QGroupBox>
#include <QSignalSpy>

#include "WindowFixture.h"
#include "listing/Fields.h"
#include "listing/Sample.h"

namespace ploq::test {
namespace {

// The sample line of the default template "%I %A %Y MP3#07 %B/%F %D %E" and the default widths.
const QString kDefaultPreview = QStringLiteral("Smashing Pumpkins").leftJustified(31) + u' ' +
                                QStringLiteral("Greatest Hits").leftJustified(37) +
                                QStringLiteral(" 2001 MP3#07 192/") + QStringLiteral("6").leftJustified(5) +
                                u' ' + QStringLiteral("0:04:23").leftJustified(8) +
                                QStringLiteral(" Lame 3.89");

using StartTest = WindowFixture;

// Checks the constructed window against literal tables, before any activation is waited for. The
// tables pair an object name with the expected texts and state, so renaming a control in the
// window breaks the lookup here as well.
TEST_F(StartTest, WindowAndControlsHaveTheirDefaults) {
    // The length guards the expected string itself: 31 + 1 + 37 + 17 (" 2001 MP3#07 192/") + 5 + 1
    // + 8 + 10 (" Lame 3.89") = 110.
    ASSERT_EQ(kDefaultPreview.size(), 110);
    window->showOnStart();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // The window is maximized at this point, so its size() would be that of the screen;
    // normalGeometry() holds the size it returns to when restored.
    EXPECT_EQ(window->normalGeometry().size(), QSize(745, 585));
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral("Ploqmaker v2  [*** BETA ***] - last updated on 10.10.2002 ") + Shown(kHomePage));

    // The twelve width fields: name, default, tool tip, and the legend beside each.
    const char* legends[kFieldCount] = {
        "%I - aritst/interpret", "%A - album",       "%Y - year",    "%G - genre",
        "%C - comment",          "%D - Duration",    "%B - Bitrate", "%F - Length in MB",
        "%M - chanel Mode ",     "%S - Sample rate", "%E Encoder",   "%R Drive"};
    // One index runs through FieldNames, DefaultWidths and legends, so the three must keep the
    // same order; a field moved in one of them has to move in the others.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const std::string name(FieldNames[i]);
        SCOPED_TRACE(name);
        // QAbstractSpinBox has no value(), so the width is compared as text: 31 is expected as
        // "31".
        QAbstractSpinBox& field = width(name.c_str());
        EXPECT_EQ(field.text(), QString::number(DefaultWidths[i]));
        EXPECT_EQ(field.toolTip(), QStringLiteral("Length in characters..."));
        // A legend is found by its field's name plus "Legend", as "artistLegend" for "artist".
        QLabel& legend = child<QLabel>((name + "Legend").c_str());
        EXPECT_EQ(legend.text(), QString::fromLatin1(legends[i]));
        EXPECT_EQ(legend.buddy(), &field);
    }

    struct Check {
        const char* name;
        const char* caption;
        bool ticked;
    };
    // These ticks agree with what the first close writes to the settings file: clrlistbfrprocs=1,
    // chckaddinfoline=0, chckround=0.
    for (const Check& c :
         {Check{"clrlistbfrprocs", "clear list before process", true},
          Check{"chckaddinfoline", "add info line", false}, Check{"chckround", "round size", false}}) {
        QCheckBox& box = child<QCheckBox>(c.name);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(box.isChecked(), c.ticked) << c.name;
    }

    // An empty caption or toolTip is an expected value too: the button must have none.
    struct Button {
        const char* name;
        const char* caption;
        const char* toolTip;
    };
    for (const Button& b :
         {Button{"insertheaderbtn", "insert header", "Insert header..."},
          Button{"removedupesbtn", "del dupes", "Delete duplicates..."},
          Button{"loadfromfile", "load", "Load list from file..."},
          Button{"sortspdbtn", "sort", "Sort whole list..."},
          Button{"SaveToFile", "save", "Save list to file"}, Button{"SpeedButton3", "", ""},
          Button{"makelistspdbtn", "! MAKE THE LIST !", ""}, Button{"addpreset", "", "save selected preset"},
          Button{"delpreset", "", "delete selected preset"}}) {
        // Looked up by the common base class, so that one table covers the push button and the
        // other kinds of button.
        QAbstractButton& button = child<QAbstractButton>(b.name);
        EXPECT_EQ(button.text(), QString::fromLatin1(b.caption)) << b.name;
        EXPECT_EQ(button.toolTip(), QString::fromLatin1(b.toolTip)) << b.name;
        // Every button but the make-list button shows a picture.
        EXPECT_EQ(button.icon().isNull(), std::string_view(b.name) == "makelistspdbtn") << b.name;
    }
    EXPECT_TRUE(child<QPushButton>("makelistspdbtn").font().bold());

    QComboBox& cesta = child<QComboBox>("cesta");
    EXPECT_TRUE(cesta.isEditable());
    EXPECT_EQ(cesta.currentText(), QDir::toNativeSeparators(QDir::homePath()));
    // The home folder is only text in the edit field; the drop-down list, which holds the history,
    // starts empty.
    EXPECT_EQ(cesta.count(), 0);
    QComboBox& input = child<QComboBox>("input");
    EXPECT_TRUE(input.isEditable());
    EXPECT_EQ(input.currentText(), QStringLiteral("%I %A %Y MP3#07 %B/%F %D %E"));
    EXPECT_EQ(input.count(), 0);

    QLabel& preview = child<QLabel>("preview");
    EXPECT_EQ(preview.toolTip(), QStringLiteral("output"));
    // text() keeps the whole line even when the label is too narrow and draws it cut.
    EXPECT_EQ(preview.text(), kDefaultPreview);

    QGroupBox& process = child<QGroupBox>("process");
    EXPECT_EQ(process.title(), QStringLiteral(" process "));
    EXPECT_EQ(process.palette().color(QPalette::Window), QColor(182, 198, 203));
    EXPECT_EQ(child<QGroupBox>("options").title(), QStringLiteral(" options "));
    EXPECT_EQ(child<QGroupBox>("inputoutput").title(), QStringLiteral(" input - output "));

    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    EXPECT_EQ(window->listText(), "latest version: " + std::string(kHomePage) +
                                      "\r\n\r\nlyrics database: " + std::string(kLyricsSite));
    // Fixed width: padded fields line up in columns.
    const QFontMetrics metrics(seznam.font());
    // A narrow "i" is the measure: in a proportional font "W" would be wider and the check would
    // fail.
    for (QChar c : {u' ', u'W', u'#', u'1'})
        EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(u'i'));
    EXPECT_EQ(seznam.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(seznam.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(seznam.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_NE(window->findChild<QStatusBar*>(QStringLiteral("StatusBar1")), nullptr);
}

TEST_F(StartTest, StatusTextsOfAStartEndWithLoaded) {
    // The create step has already run the preview.
    EXPECT_EQ(window->statusText(), kDefaultPreview);
    // The spy starts after the window was constructed, so it records only what showing and
    // activation emit.
    QSignalSpy spy(window.get(), &Tploqhlavni::statusChanged);
    showAndActivate();
    // Stops the test here if there are fewer than two signals, since the next lines index from the
    // end. Earlier signals are allowed; only the last two and their order are fixed.
    ASSERT_GE(spy.size(), 2);
    EXPECT_EQ(spy.at(spy.size() - 2).at(0).toString(), kDefaultPreview);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("DUVIz2 loaded successfully"));
    EXPECT_EQ(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_TRUE(errors.isEmpty());
}

// Leaves two traces that a repeated activation step would disturb, a changed width and a status
// text, then takes the focus away and back.
TEST_F(StartTest, LaterActivationsRunNothing) {
    showAndActivate();
    width("artist").setFocus();
    // One step up from the default: 31 becomes 32.
    QTest::keyClick(&width("artist"), Qt::Key_Up);
    window->loadfromfileClick();  // cancelled: shows the row count
    // The three rows are the starting text: the version line, an empty line and the lyrics line.
    ASSERT_EQ(window->statusText(), QStringLiteral("3 rows"));

    // A second top-level window has to become active first; activating a window that is already
    // active would bring no new activation.
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation arrives through the event loop, so each change is waited for before going on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // A second run of the step would end with the "loaded successfully" text here.
    EXPECT_EQ(window->statusText(), QStringLiteral("3 rows"));
    EXPECT_EQ(width("artist").text(), QStringLiteral("32"));
}

}  // namespace
}  // namespace ploq::test
