// The make-list command: the walk over the search path, its status texts, and the input
// the window refuses while it runs.

#include "app/ploq.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

#include "app/Pictures.h"
#include "app/WidthEdit.h"
#include "listing/AlbumLister.h"
#include "listing/ListText.h"
#include "listing/Sample.h"
#include "app/CoreText.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SettingsPath.h"
#include "platform/TextFile.h"

namespace {

// Status texts of a running walk are painted at most this often: a walk reports thousands of
// files a second, and painting each would cost more than reading them.
constexpr qint64 kStatusPaintIntervalMs = 50;

// While the make-list command runs the window takes no input: clicks, keys, wheel turns and
// drops are dropped, not queued for later, while paints, resizes and close requests go on.
class InputBlocker : public QObject {
public:
    InputBlocker() {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlocker() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

// Receives the status texts of a running walk. Every text replaces the one before; the status
// bar shows and paints the newest at most every kStatusPaintIntervalMs, and always the last.
class ListingSink final : public ploq::ListerSink {
public:
    explicit ListingSink(Tploqhlavni& window) : window_(window) {}

    void status(const std::string& text) override {
        last_ = text;
        pending_ = true;
        if (clock_.isValid() && clock_.elapsed() < kStatusPaintIntervalMs) return;
        window_.setStatusText(last_);
        pending_ = false;
        // Paint it now: the walk holds the window's thread until it ends.
        QCoreApplication::processEvents();
        clock_.start();
    }

    // What the run has to tell besides its status texts goes after the last of them ("57 rows;
    // a line was cut at ..."), so the row count stays in view.
    void warning(const std::string& text) override {
        last_ += "; " + text;
        pending_ = true;
    }

    void finish() {
        if (pending_) window_.setStatusText(last_);
        pending_ = false;
    }

    // Only collected here, for the window to show after the run: this may be called from the
    // thread that walks.
    void unreadable(const ploq::Unreadable& entry) override {
        const std::lock_guard<std::mutex> lock(unreadableMutex_);
        unreadable_.push_back(entry);
    }
    std::vector<ploq::Unreadable> takeUnreadable() {
        const std::lock_guard<std::mutex> lock(unreadableMutex_);
        return std::move(unreadable_);
    }

private:
    Tploqhlavni& window_;
    QElapsedTimer clock_;
    std::string last_;
    bool pending_ = false;
    std::mutex unreadableMutex_;
    std::vector<ploq::Unreadable> unreadable_;
};

// --- The make-list command ---

void Tploqhlavni::makelistspdbtnClick() {
    if (listing_) return;

    ploq::ListerOptions options;
    options.searchPath = searchPath();
    options.lineTemplate = templateText();
    options.widths = widthTexts();
    options.clearList = clrlistbfrprocs->isChecked();
    options.addInfoLine = chckaddinfoline->isChecked();
    options.roundSize = chckround->isChecked();
    options.modernTags = chckmoderntags->isChecked();
    options.exactDuration = chckexactduration->isChecked();

    // A list that the run clears first need not be read from the widget; the list box is
    // emptied at once, as the run's first steps do, and gets the new lines at the end.
    ploq::ListText list(options.clearList ? std::string() : listText());
    if (options.clearList) seznam->clear();
    const std::string before = list.text();
    std::string error;
    bool failed = false;
    std::vector<ploq::Unreadable> unreadable;
    showUnreadable(unreadable);  // the last run's count and details go
    {
        ListingSink sink(*this);
        InputBlocker blocker;
        listing_ = true;
        try {
            ploq::AlbumLister lister(list, sink);
            lister.makelistspdbtnClick(options);
        } catch (const std::bad_alloc&) {
            failed = true;
            error = "Out of memory";
        } catch (const std::exception& e) {
            failed = true;
            error = ploq::MessageWithReason(e);
        }
        sink.finish();
        unreadable = sink.takeUnreadable();
        // Whatever the run changed before an error stays changed (a cleared list).
        if (options.clearList || list.text() != before) setListText(list.text());
        listing_ = false;
    }
    showUnreadable(unreadable);
    if (failed) showError(error);
    if (closeAfterListing_) {
        closeAfterListing_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}
