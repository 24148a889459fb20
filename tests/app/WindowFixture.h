#pragma once
// One fresh main window per test, started in a private current folder with its own settings
// file, with its dialogs and its error display replaced by recorders so that no test waits for
// a real dialog.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/ploq.h"
#include "fixtures/TempDir.h"
#include "platform/CodePage.h"

// Failure messages show texts, not code units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ploq::test {

// ANSI bytes as the widgets show them.
inline QString Shown(std::string_view ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

// Answers the question about an unsaved list for every window of a test, also for one the test
// makes itself, so that no close waits for a real message box: each window gets the answerer
// as it receives its close request.
class UnsavedListAnswerer : public QObject {
public:
    UnsavedListAnswerer() { qApp->installEventFilter(this); }
    ~UnsavedListAnswerer() override { qApp->removeEventFilter(this); }
    UnsavedListAnswerer(const UnsavedListAnswerer&) = delete;
    UnsavedListAnswerer& operator=(const UnsavedListAnswerer&) = delete;

    UnsavedListAnswer answer{UnsavedListAnswer::Discard, false};  // closes, as without a question
    int asked = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            if (auto* window = qobject_cast<Tploqhlavni*>(watched))
                window->askUnsavedList = [this] {
                    ++asked;
                    return answer;
                };
        return false;
    }
};

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() : oldDir_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
        // The settings file of this test only: no test sees another's settings or the real ones.
        qputenv("PLOQ_SETTINGS", QByteArray::fromStdString(settingsFile()));
        window = std::make_unique<Tploqhlavni>();
        window->showErrorBox = [this](const QString& text) { errors << text; };
        window->chooseSaveFile = [this](const QString& proposed) {
            saveProposals << proposed;
            return saveAnswer;
        };
        window->chooseOpenFile = [this](const QString& proposed) {
            openProposals << proposed;
            return openAnswer;
        };
        window->chooseFolder = [] { return QString(); };
        window->askStopAndQuit = [this] {
            ++stopQuestions;
            return stopAnswer;
        };
        window->askUnicodeForList = [this] {
            ++unicodeQuestions;
            return unicodeAnswer;
        };
    }
    ~WindowFixture() override {
        window.reset();
        QDir::setCurrent(oldDir_);
    }

    template <class T>
    T& child(const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found) throw std::runtime_error(std::string("no control named ") + name);
        return *found;
    }
    QAbstractSpinBox& width(const char* name) { return child<QAbstractSpinBox>(name); }

    void showAndActivate() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A click that starts a make-list run returns when the run has ended, as a user who waits
    // sees it; startClick returns while the run goes on.
    void click(const char* name) {
        const bool running = window->isListing();
        startClick(name);
        if (!running) window->waitForListing();
    }
    void startClick(const char* name) { QTest::mouseClick(&child<QAbstractButton>(name), Qt::LeftButton); }
    // Types text as a keyboard (or an input method) delivers it, any character: a press
    // carrying the character, then the release.
    static void type(QWidget& widget, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&widget, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&widget, &release);
        }
    }

    std::string settingsFile() const { return (dir / "ploq.ini").string(); }
    // A settings file without the options of the modern reading, as the classic program (or
    // one from before the options existed) leaves it: the window activated after this starts
    // with the classic reading, where a first start (no settings file) turns the modern one on.
    void useClassicSettings() const {
        std::ofstream(settingsFile(), std::ios::binary | std::ios::app).flush();
    }
    QString path(std::string_view name) const { return QString::fromStdString((dir / name).string()); }

    TempDir dir;
    std::unique_ptr<Tploqhlavni> window;
    QStringList errors;                        // every text the error display showed
    QString saveAnswer, openAnswer;            // what the file dialogs answer; empty: cancel
    QStringList saveProposals, openProposals;  // what each dialog proposed
    UnsavedListAnswerer unsavedList;           // the answer to the question at close
    bool stopAnswer = true;                    // the answer to "Stop listing and quit?"
    int stopQuestions = 0;                     // how often it was asked
    bool unicodeAnswer = false;                // the answer to switching to the unicode list for a load
    int unicodeQuestions = 0;                  // how often it was asked

private:
    QString oldDir_;
};

}  // namespace ploq::test
