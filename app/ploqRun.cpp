// The make-list command: the walk runs on a worker thread over the core's lister while the
// window stays live; the window shows its lines, status texts and progress at every tick, and
// the whole run is one step of the list's undo.

#include "app/ploq.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/CoreText.h"
#include "app/WidthEdit.h"
#include "listing/AlbumLister.h"
#include "listing/ListText.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/FileSearch.h"

namespace {

// The window shows what the worker made at most this often: a walk reports thousands of files
// a second, and showing each would cost more than reading them.
constexpr int kTickMs = 100;
// A close or the window's end waits no longer for the worker to notice a stop request.
constexpr auto kStopWait = std::chrono::milliseconds(100);

// Receives what a run reports on its worker thread and keeps it for the window's next tick:
// the counters are atomics, everything else waits under the lock in Pending. One more kind of
// report is one more member of Pending and one more override here.
class ListingSink final : public ploq::ListerSink {
public:
    struct Pending {
        std::vector<std::string> lines;            // album lines, in the order they were made
        std::vector<ploq::Album> albums;           // their albums, for the table
        std::optional<std::string> status;         // the newest status text, when it changed
        std::vector<std::string> warnings;         // said after the last status text
        std::vector<ploq::Unreadable> unreadable;  // what the walk could not read
        std::optional<ploq::RunTotals> totals;     // told at the run's end
    };

    ListingSink(std::function<void(std::int64_t)> hook, const std::atomic<bool>& cancel)
        : hook_(std::move(hook)), cancel_(cancel) {}

    void status(const std::string& text) override {
        const std::lock_guard lock(mutex_);
        pending_.status = text;
    }
    void warning(const std::string& text) override {
        const std::lock_guard lock(mutex_);
        pending_.warnings.push_back(text);
    }
    void unreadable(const ploq::Unreadable& entry) override {
        const std::lock_guard lock(mutex_);
        pending_.unreadable.push_back(entry);
    }
    void album(const ploq::Album& album) override {
        const std::lock_guard lock(mutex_);
        pending_.lines.push_back(album.line);
        pending_.albums.push_back(album);
    }
    void totals(const ploq::RunTotals& totals) override {
        const std::lock_guard lock(mutex_);
        pending_.totals = totals;
    }
    void progress(std::int64_t files, std::int64_t folders, const std::string& folder) override {
        files_.store(files, std::memory_order_relaxed);
        if (folders != folders_.load(std::memory_order_relaxed)) {
            const std::lock_guard lock(mutex_);
            folder_ = folder;
            folders_.store(folders, std::memory_order_relaxed);
        }
        if (hook_) hook_(files);
        // While the user is asked whether to stop, the run waits after this entry, so that it
        // neither ends nor changes the list under the question; a stop ends the wait.
        while (hold_.load() && !cancel_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void hold(bool on) { hold_.store(on); }

    Pending take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(pending_, Pending{});
    }
    std::int64_t files() const { return files_.load(std::memory_order_relaxed); }
    std::int64_t folders() const { return folders_.load(std::memory_order_relaxed); }
    std::string folder() const {
        const std::lock_guard lock(mutex_);
        return folder_;
    }

private:
    const std::function<void(std::int64_t)> hook_;
    const std::atomic<bool>& cancel_;
    std::atomic<bool> hold_{false};
    mutable std::mutex mutex_;
    Pending pending_;
    std::string folder_;
    std::atomic<std::int64_t> files_{0};
    std::atomic<std::int64_t> folders_{0};
};

// The make-list workers of the process that have not ended yet.
struct LiveWorkers {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};
LiveWorkers& Workers() {
    static LiveWorkers* workers = new LiveWorkers;  // never destroyed: a late worker still finds it
    return *workers;
}

// What the worker thread and the window share. The worker owns it too, so a window that goes
// while a stalled read holds the worker leaves it a whole object to finish with.
struct RunShared {
    RunShared(ploq::ListerOptions theOptions, std::string listText, std::function<void(std::int64_t)> hook)
        : options(std::move(theOptions)), list(std::move(listText)), sink(std::move(hook), cancel) {}

    void work() {
        try {
            ploq::AlbumLister lister(list, sink);
            lister.keepAlbums(true);
            end = lister.run(options, &cancel);
            albums = lister.takeAlbums();
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const std::exception& e) {
            error = ploq::MessageWithReason(e);
            if (error.empty()) error = "error";
        }
        {
            const std::lock_guard lock(mutex);
            done = true;
            if (wake) wake();
        }
        doneChanged.notify_all();
    }

    bool isDone() {
        const std::lock_guard lock(mutex);
        return done;
    }
    bool waitDone(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return doneChanged.wait_for(lock, limit, [this] { return done; });
    }
    // The window goes: the worker tells it nothing more.
    void detach() {
        const std::lock_guard lock(mutex);
        wake = nullptr;
    }

    ploq::ListerOptions options;
    std::atomic<bool> cancel{false};
    ploq::ListText list;  // the worker's until done: the kept lines and the new ones, sorted at the end
    std::vector<ploq::Album> albums;  // the worker's until done: the albums with a line, in the list's order
    ListingSink sink;
    ploq::RunEnd end = ploq::RunEnd::completed;
    std::string error;  // what ended the run with an error (empty: none)

    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::function<void()> wake;  // posts the window's tick; called under mutex
};

// "1:02:03"
QString ElapsedText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// List text (CR LF breaks) as the list box holds it.
QString ShownListText(const std::string& core) {
    QString text = FromText(core);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

// The window's side of a run: the shared part, and what only the window's thread touches.
struct Tploqhlavni::Run {
    std::shared_ptr<RunShared> shared;
    // What the list box holds, in the core's terms: the kept text and the lines shown so far.
    ploq::ListText shown;
    bool editOpen = false;  // the run's undo step was begun
    QElapsedTimer clock;
    std::string status;                               // the status text shown last, warnings included
    QString buttonText;                               // the button's caption before it became "stop"
    std::vector<std::pair<QWidget*, bool>> controls;  // disabled during the run, and how they were
    bool listWasReadOnly = false;
    std::vector<ploq::Unreadable> unreadable;  // what the walk could not read, shown at the end
    std::string listBefore;                    // the list before the run, for a run that fails
    std::optional<ploq::RunTotals> totals;     // what the run found, shown at the end
};

void Tploqhlavni::RunRelease::operator()(Run* run) const {
    if (run->shared) {
        // Once: a stop that already waited need not wait again.
        if (!run->shared->cancel.exchange(true)) run->shared->waitDone(kStopWait);
        run->shared->detach();
    }
    delete run;
}

namespace {

// The run's checks before it clears the list, so that a path it cannot walk leaves the list as
// it was: the file search's own error for a wildcard; a path none of whose folders exists
// would only empty the list.
void CheckSearchPath(const std::string& path) {
    ploq::FileSearch search;
    search.setLocation(path);
    for (const auto& folder : search.folders()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    }
    throw ploq::FindFileError(ploq::FileNameToText(path) + "\n\rlocation does not exist");
}

}  // namespace

// --- The make-list command ---

void Tploqhlavni::makelistspdbtnClick() {
    // During a run the button is "stop".
    if (isListing()) {
        stopListing();
        return;
    }

    ploq::ListerOptions options = ploq::ListerOptionsFrom(controlSettings());
    // The path and the template as the controls hold them, not as texts stored by an older file.
    options.searchPath = searchPath();
    options.lineTemplate = templateText();

    if (options.clearList) {
        try {
            CheckSearchPath(options.searchPath);
        } catch (const std::exception& e) {
            showError(ploq::MessageWithReason(e));
            return;
        }
    }
    showUnreadable({});  // the last run's count and details go
    clearAlbumTable();   // the table fills with this run's albums

    // The worker's list starts as the list the run keeps; the lister clears its own copy.
    std::string kept = options.clearList ? std::string() : listText();
    std::unique_ptr<Run, RunRelease> run(new Run);
    run->listBefore = listText();
    run->shown.setText(kept);
    run->shared = std::make_shared<RunShared>(std::move(options), std::move(kept), listingFileHook);
    run->clock.start();

    // One undo step for the whole run: the clearing, the lines as they come, the final sort.
    if (run->shared->options.clearList && !seznam->document()->isEmpty()) {
        QTextCursor cursor(seznam->document());
        cursor.beginEditBlock();
        run->editOpen = true;
        cursor.select(QTextCursor::Document);
        settingList_ = true;
        cursor.removeSelectedText();
        settingList_ = false;
        cursor.endEditBlock();
    }

    if (!runTimer) {
        runTimer = new QTimer(this);
        runTimer->setInterval(kTickMs);
        connect(runTimer, &QTimer::timeout, this, [this] { listingTick(); });
        runProgress = new QLabel(StatusBar1);
        runProgress->setObjectName(QStringLiteral("runProgress"));
        runProgress->setTextFormat(Qt::PlainText);
        StatusBar1->addPermanentWidget(runProgress);
        stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        stopShortcut->setContext(Qt::WindowShortcut);
        connect(stopShortcut, &QShortcut::activated, this, [this] { stopListing(); });
    }

    run_ = std::move(run);
    setListingControls(true);
    runProgress->clear();
    runProgress->show();
    runTotals->hide();
    stopShortcut->setEnabled(true);
    runTimer->start();

    std::shared_ptr<RunShared> shared = run_->shared;
    // Called by the worker under the shared lock, which detach() takes before the window goes.
    shared->wake = [this] {
        QMetaObject::invokeMethod(
            this, [this] { listingTick(); }, Qt::QueuedConnection);
    };
    {
        const std::lock_guard lock(Workers().mutex);
        ++Workers().count;
    }
    try {
        std::thread([shared] {
            shared->work();
            LiveWorkers& workers = Workers();
            const std::lock_guard lock(workers.mutex);
            --workers.count;
            workers.ended.notify_all();
        }).detach();
    } catch (...) {
        const std::lock_guard lock(Workers().mutex);
        --Workers().count;
        throw;
    }
}

bool Tploqhlavni::WaitForWorkers(std::chrono::milliseconds limit) {
    LiveWorkers& workers = Workers();
    std::unique_lock lock(workers.mutex);
    return workers.ended.wait_for(lock, limit, [&workers] { return workers.count == 0; });
}

void Tploqhlavni::stopListing() {
    if (run_) run_->shared->cancel.store(true);
}

void Tploqhlavni::holdListing(bool on) {
    if (run_) run_->shared->sink.hold(on);
}

void Tploqhlavni::stopListingNow() {
    if (!run_) return;
    run_->shared->cancel.store(true);
    if (run_->shared->waitDone(kStopWait)) {
        listingTick();
        return;
    }
    // A read that does not return (a lost share) holds the worker: the window goes on without
    // it, with the lines shown so far, and the worker ends on its own.
    setListingControls(false);
    run_.reset();
    runTimer->stop();
    runProgress->hide();
    stopShortcut->setEnabled(false);
}

void Tploqhlavni::waitForListing() {
    while (isListing())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Tploqhlavni::setListingControls(bool running) {
    if (running) {
        std::vector<QWidget*> controls{insertheaderbtn, removedupesbtn, loadfromfile,    sortspdbtn,
                                       SaveToFile,      cesta,          SpeedButton3,    input,
                                       addpreset,       delpreset,      clrlistbfrprocs, chckaddinfoline,
                                       chckround,       chckunicode,    chckmoderntags,  chckexactduration,
                                       chckallformats,  chckclassic};
        for (WidthEdit* width : widths) controls.push_back(width);
        for (QWidget* control : controls) {
            if (!control) continue;
            run_->controls.emplace_back(control, control->isEnabled());
            control->setEnabled(false);
        }
        run_->listWasReadOnly = seznam->isReadOnly();
        seznam->setReadOnly(true);
        run_->buttonText = makelistspdbtn->text();
        makelistspdbtn->setText(QStringLiteral("stop"));
        return;
    }
    if (!run_) return;
    for (const auto& [control, enabled] : run_->controls) control->setEnabled(enabled);
    run_->controls.clear();
    seznam->setReadOnly(run_->listWasReadOnly);
    makelistspdbtn->setText(run_->buttonText);
}

void Tploqhlavni::listingTick() {
    if (!run_) return;
    RunShared& shared = *run_->shared;
    // Everything the worker reported before it was done is taken with this.
    const bool done = shared.isDone();
    ListingSink::Pending pending = shared.sink.take();

    if (!pending.lines.empty() && !done) {
        const std::size_t before = run_->shown.text().size();
        for (const auto& line : pending.lines) run_->shown.appendLine(line);
        QTextCursor cursor(seznam->document());
        if (run_->editOpen) {
            cursor.joinPreviousEditBlock();
        } else {
            cursor.beginEditBlock();
            run_->editOpen = true;
        }
        cursor.movePosition(QTextCursor::End);
        settingList_ = true;
        cursor.insertText(ShownListText(run_->shown.text().substr(before)));
        settingList_ = false;
        cursor.endEditBlock();
        appendAlbums(pending.albums);
    }

    // Warnings follow the last status text ("57 rows; a line was cut at ..."), so the row count
    // stays in view.
    bool statusChanged = false;
    if (pending.status) {
        run_->status = std::move(*pending.status);
        statusChanged = true;
    }
    for (const auto& warning : pending.warnings) {
        run_->status += "; " + warning;
        statusChanged = true;
    }
    if (statusChanged) setStatusText(run_->status);
    for (auto& entry : pending.unreadable) run_->unreadable.push_back(std::move(entry));
    if (pending.totals) run_->totals = pending.totals;

    const qint64 ms = run_->clock.elapsed();
    const std::int64_t files = shared.sink.files();
    const QString folder = ShownFileName(shared.sink.folder());
    const QString perSecond = ms > 0 ? QString::number(files * 1000 / ms) : QStringLiteral("0");
    runProgress->setText(QStringLiteral("%1 folders, %2 files | %3 | %4 files/s | %5")
                             .arg(shared.sink.folders())
                             .arg(files)
                             .arg(runProgress->fontMetrics().elidedText(folder, Qt::ElideMiddle, 300))
                             .arg(perSecond, ElapsedText(ms)));

    if (done) finishListing();
}

void Tploqhlavni::finishListing() {
    RunShared& shared = *run_->shared;
    runTimer->stop();
    runProgress->hide();
    stopShortcut->setEnabled(false);

    // The sorted list replaces what the box shows, in the run's undo step; a run that ended
    // with an error leaves the list as it was before it.
    const std::string& made = shared.error.empty() ? shared.list.text() : run_->listBefore;
    if (made != run_->shown.text()) {
        QTextCursor cursor(seznam->document());
        if (run_->editOpen)
            cursor.joinPreviousEditBlock();
        else
            cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        settingList_ = true;
        cursor.insertText(ShownListText(made));
        settingList_ = false;
        cursor.endEditBlock();
    }

    const std::string error = shared.error;
    // The records go with the list as it shows now, for as long as it stays so; a run that
    // ended with an error has none.
    runRecordsList_.reset();
    runRecords_.clear();
    if (error.empty()) {
        runRecords_ = std::move(shared.albums);
        runRecordsList_ = listText();
        runSource_ = {ploq::RunDateText(),
                      ploq::SplitLocation(shared.options.searchPath, ploq::CurrentFolder())};
        runAllFormats_ = shared.options.allFormats;
    }

    const std::vector<ploq::Unreadable> unreadable = std::move(run_->unreadable);
    // What the run found, at the status bar's right where its progress was: the totals, or for
    // a whole run that made no line, why. A run that ended with an error says that instead.
    if (error.empty() && run_->totals) {
        const std::string empty =
            shared.end == ploq::RunEnd::completed
                ? ploq::EmptyRunNote(*run_->totals, ploq::FileNameToText(shared.options.searchPath),
                                     shared.options.allFormats)
                : std::string();
        runTotals->setText(FromText(empty.empty() ? ploq::RunTotalsText(*run_->totals) : empty));
        runTotals->show();
    }
    setListingControls(false);
    run_.reset();
    // The table: the run's albums in the list's order.
    showRunAlbums(runRecords_);
    showUnreadable(unreadable);
    if (!error.empty()) showError(error);
}
