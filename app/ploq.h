#pragma once
// Unit ploq: the program's one window. It owns the controls, the list and the run of the
// make-list command; every line operation and every text it shows comes from the core, which
// keeps all text as its own bytes (the code page's, or UTF-8 in the unicode list). Conversion to
// and from the widgets' Unicode happens only here.

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "listing/Album.h"
#include "listing/Fields.h"
#include "listing/Records.h"
#include "listing/Settings.h"
#include "platform/IniFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class AlbumFilterProxy;
class AlbumTableModel;
class CellGrid;
class OverviewView;
class WidthEdit;

namespace ploq {
struct Unreadable;
}

// The application's title: the caption of the error display and the name the desktop shows.
inline constexpr char kAppTitle[] = "Ploqmaker";

// What the user answers when the window closes with a list that was not saved.
struct UnsavedListAnswer {
    enum Action { Save, Discard, Cancel };
    Action action = Cancel;
    bool dontAskAgain = false;  // "do not ask again" was ticked
};

// What the save dialog answers: the file, and the file type chosen (its name filter, as
// offered); an empty type is the text list.
struct SaveFileChoice {
    QString file;
    QString type;
};

// The save dialog as the window asks it: given the proposed name and the file types on offer,
// it answers with a SaveFileChoice. A chooser that answers only a file name (QString from the
// proposed name) fits too: its file is saved as the text list.
class SaveFileChooser {
public:
    using Chooser = std::function<SaveFileChoice(const QString& proposed, const QStringList& types)>;
    SaveFileChooser() = default;
    SaveFileChooser(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, SaveFileChooser>) SaveFileChooser(F chooser) {
        if constexpr (std::is_invocable_r_v<SaveFileChoice, F&, const QString&, const QStringList&>) {
            chooser_ = std::move(chooser);
        } else {
            static_assert(std::is_invocable_r_v<QString, F&, const QString&>, "a chooser answers a file");
            chooser_ = [fileOnly = std::move(chooser)](const QString& proposed, const QStringList&) mutable {
                return SaveFileChoice{fileOnly(proposed), QString()};
            };
        }
    }
    explicit operator bool() const { return static_cast<bool>(chooser_); }
    SaveFileChoice operator()(const QString& proposed, const QStringList& types) const {
        return chooser_(proposed, types);
    }

private:
    Chooser chooser_;
};

class Tploqhlavni : public QMainWindow {
    Q_OBJECT
public:
    explicit Tploqhlavni(QWidget* parent = nullptr);
    ~Tploqhlavni() override;

    // Shows the window as the program starts it: maximised, with the restored size 745 x 585
    // centred on the desktop.
    void showOnStart();
    // Folders (or files) named on the command line, as the file system's bytes: after the
    // activation step they are taken as if dropped on the window.
    void startWithFolders(const std::vector<std::string>& paths);
    void startWithFolders(const QStringList& localPaths);

    // --- What the window shows, in the core's terms (its text, CR LF line breaks) ---
    std::string listText() const;
    void setListText(const std::string& text);
    ploq::WidthTexts widthTexts() const;
    std::string templateText() const;
    // The search path as the file system's bytes. The path box shows it decoded; a path set
    // from bytes (the settings, the history, the command line) keeps its bytes for as long as
    // the box shows it, so a folder whose name is no UTF-8 still works after a restart.
    std::string searchPath() const;
    void setSearchPath(const std::string& bytes);
    QString statusText() const;
    void setStatusText(const std::string& text);
    bool isListing() const { return run_ != nullptr; }  // the make-list command is running
    // Waits at most limit for every make-list worker of the process to end, also those of
    // windows that have gone (a worker held in a read that does not return, on a lost share,
    // is let go when its window goes). True when none is left.
    static bool WaitForWorkers(std::chrono::milliseconds limit);
    // The make-list run goes on on a worker thread while the window stays live. Stops it: the
    // walk ends within a file, the lines made so far stay and are sorted (ploqRun.cpp).
    void stopListing();
    // Processes events until the run in progress has ended (at once when none runs).
    void waitForListing();

    // --- Handlers, named after the control and the event ---
    void FormCreate();
    void FormActivate();
    void FormClose();
    void inputChange();
    // "unicode list (UTF-8)": the text mode of the core, and what the boxes show of stored texts.
    void chckunicodeClick(bool on);
    // "classic list (8-bit, ID3v2.3, estimated)": ticked, every option of the modern reading goes
    // off; unticked, every one goes on. It shows ticked exactly while none of them is on.
    void chckclassicClick(bool on);
    void insertheaderbtnClick();
    void makelistspdbtnClick();
    void sortspdbtnClick();
    void removedupesbtnClick();
    // True when the list was written to the chosen file.
    bool SaveToFileClick();
    // The file types the save dialog offers now: the text list, an HTML page, and, while the
    // list is the last run's, its album records as CSV and JSON Lines.
    QStringList saveFileTypes() const;
    // The last run's album records while the list still is that run's list; none otherwise.
    const std::vector<ploq::Album>* runRecords() const;
    void loadfromfileClick();
    void seznamKeyUp();

    // Settings, path history, presets, browsing and dropped folders (ploqSettings.cpp).
    void loadPresets();
    void loadSettings();
    void saveSettings();
    // Every stored choice as the controls hold it now.
    ploq::Settings controlSettings() const;
    // The template as stored: the bytes it was read with while the box shows them unchanged.
    std::string storedTemplate() const;
    void setStoredTemplate(const std::string& bytes);
    // Shows the stored template and presets again as the present text mode reads them.
    void showStoredTexts();
    void addpresetClick();
    void delpresetClick();
    void cestaDblClick();
    void dropFolders(const std::vector<std::string>& paths);

    // The error display: a critical message box captioned "Ploqmaker"; "." is appended when
    // the text's last character has a code above that of ".".
    void showError(const std::string& message);
    static QString ErrorDisplayText(const std::string& message);

    // Replaceable for tests and for other front ends; each defaults to the real dialog.
    // A chooser returns the chosen path, or an empty text when the user cancels.
    SaveFileChooser chooseSaveFile;
    std::function<QString(const QString& proposed)> chooseOpenFile;
    std::function<QString()> chooseFolder;
    std::function<void(const QString& text)> showErrorBox;
    // The details of what the last run could not read: one line per path, with the reason.
    std::function<void(const QStringList& lines)> showUnreadableDetails;
    // Asked at close when the list changed since it was last saved or loaded: save, discard
    // or keep the window open, and whether to ask again.
    std::function<UnsavedListAnswer()> askUnsavedList;
    // Asked when the window is closed during a run: true stops the run and closes.
    std::function<bool()> askStopAndQuit;
    // Asked when a list that the unicode list saved (UTF-8 with characters beyond ASCII) is
    // loaded while it is off: true ticks "unicode list" before the list is read.
    std::function<bool()> askUnicodeForList;
    // Opens an album's folder (a double click in the album table): the desktop's file manager.
    std::function<void(const QString& folder)> openAlbumFolder;
    // What the status bar says of the albums the table shows: their totals.
    QString albumTotalsText() const;

    // Called on the worker thread after each analysed entry with the entries done so far; for
    // tests that need the walk at a known point. Taken when a run starts.
    std::function<void(std::int64_t files)> listingFileHook;

Q_SIGNALS:
    // Every status text, as it is set (also those not painted while a walk runs).
    void statusChanged(const QString& text);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ListingSink;

    void buildWindow();
    // The list, the album table and the overview as tabs (ploqAlbums.cpp).
    QWidget* buildAlbumViews(QWidget* parent);
    void showAlbumTotals();
    void copyAlbumRows();
    void clearAlbumTable();
    void appendAlbums(const std::vector<ploq::Album>& albums);
    void showRunAlbums(const std::vector<ploq::Album>& albums);
    // The unicode list draws on a grid of cells; the classic list needs none.
    void showCellGrid();
    std::string tableLayout() const;
    void setTableLayout(const std::string& text);
    void loadTableLayout(const ploq::IniValues& values);
    void saveTableLayout();
    // Text that enters the list (typed, pasted, dropped) in a character the code page cannot
    // hold: replaced by "?" at once, so the list shows what its commands and save will keep.
    void keepListInCodePage(int position, int added);
    QGroupBox* buildOptionsFrame();
    QGroupBox* buildProcessFrame();
    QGroupBox* buildInputOutputFrame();
    // Runs one command; an error that a platform operation raised ends it and is shown.
    void runCommand(const std::function<void()>& command);
    void showRowCount(std::size_t rows);
    // The classic switch shows whether every option of the modern reading is off.
    void showClassicSwitch();
    // After a run (ploqUnreadable.cpp): what it could not read, counted at the end of the status
    // text, with the "details" button in the status bar; nothing, and no button, when empty.
    void showUnreadable(const std::vector<ploq::Unreadable>& entries);
    void unreadabledetailsClick();
    void unreadableDetailsDialog(const QStringList& lines);
    // The number of lines the list holds now.
    std::size_t rowCount() const;
    // A row count the status line shows is brought up to date after the list changed; any
    // other status text stays.
    void refreshShownRowCount();
    // The list as the widget holds it, every line break as "\n": what tells a change.
    QString shownList() const;
    // Remembers the start-up list and keeps a shown row count current as the list changes.
    void startListTracking();
    // The list's text is now what was saved, loaded or shown at start.
    void markListSaved();
    // At close: whether the window may close as far as the list is concerned; asks the user
    // when the list holds work that was not saved.
    bool mayCloseWithList();
    // The run in progress (ploqRun.cpp): its tick shows what the worker made since the last
    // one and ends the run once the worker is done.
    void listingTick();
    void finishListing();
    void setListingControls(bool running);
    // Stops the run and waits for its worker at most briefly (a close, the window's end).
    void stopListingNow();
    // Makes the running walk wait after its current entry (on) or go on (off).
    void holdListing(bool on);

    // Width fields, in the order of ploq::Field: artist album year genre comment duration
    // bitrate filelength chanelmode samplerate encoder drive format.
    std::array<WidthEdit*, ploq::kAllFieldCount> widths{};
    QCheckBox* clrlistbfrprocs = nullptr;
    QCheckBox* chckaddinfoline = nullptr;
    QCheckBox* chckround = nullptr;
    QCheckBox* chckunicode = nullptr;
    QCheckBox* chckmoderntags = nullptr;
    QCheckBox* chckexactduration = nullptr;
    QCheckBox* chckallformats = nullptr;
    QCheckBox* chckcache = nullptr;    // remember what was read: the facts cache
    QCheckBox* chckclassic = nullptr;  // the classic switch: every option of the modern reading at once
    // The options frame's box of each option of the modern reading, in the order of
    // ploq::kReadingOptions.
    std::array<QCheckBox*, ploq::kReadingOptions.size()> readingBoxes_{};
    QToolButton* insertheaderbtn = nullptr;
    QToolButton* removedupesbtn = nullptr;
    QToolButton* loadfromfile = nullptr;
    QToolButton* sortspdbtn = nullptr;
    QToolButton* SaveToFile = nullptr;
    QComboBox* cesta = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QPushButton* makelistspdbtn = nullptr;
    QComboBox* input = nullptr;
    QToolButton* addpreset = nullptr;
    QToolButton* delpreset = nullptr;
    QLabel* preview = nullptr;
    QPlainTextEdit* seznam = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* unreadabledetails = nullptr;  // in the status bar after a run that met some
    QStringList unreadableLines_;              // what it shows
    QLabel* runProgress = nullptr;             // folders, files, the current folder, speed, elapsed time
    QLabel* runTotals = nullptr;               // after a run: what it found, or why it found nothing
    QTimer* runTimer = nullptr;
    QShortcut* stopShortcut = nullptr;  // Escape stops a run
    QTabWidget* views = nullptr;        // the list, the album table, the overview
    QLineEdit* albumfilter = nullptr;
    QTableView* albumtable = nullptr;
    OverviewView* overview = nullptr;
    QLabel* tableTotals = nullptr;  // in the status bar while the table or overview shows
    AlbumTableModel* albumModel_ = nullptr;
    AlbumFilterProxy* albumProxy_ = nullptr;
    CellGrid* cellGrid_ = nullptr;
    bool overviewShowsRun_ = false;    // the overview's charts are those of the table's rows
    bool tableLayoutChanged_ = false;  // the columns were arranged: ploq.ini keeps them
    bool applyingTableLayout_ = false;

    // The file names last confirmed in the save and open dialogs, proposed the next time.
    QString saveDialogFile_ = QStringLiteral("mp3list");
    QString openDialogFile_;

    // The settings file "ploq.ini", from the activation step on (ploqSettings.cpp).
    std::optional<ploq::IniFile> SettingsIni;
    // The files of settings, history and presets as the start found them. One that could not be
    // read (larger than 16 MiB, no right to read it) is kept as it was for the rest of the run:
    // never written over, which the window says once; one not read yet is not written either.
    enum class StoredFile { NotRead, Read, Refused };
    StoredFile settingsFile_ = StoredFile::NotRead;
    StoredFile pathsFile_ = StoredFile::NotRead;
    StoredFile presetsFile_ = StoredFile::NotRead;
    // Whether a list file may be written now; says once per file that a refused one is kept.
    bool mayWriteStoredFile(const char* name, StoredFile state);
    std::vector<std::string> keptFilesTold_;
    // The list files' entries as read or after one was added: the newest that a file may hold,
    // with a note in the status line when older ones were dropped (at the start: after the
    // activation step's text).
    std::vector<std::string> readListFile(const char* name, StoredFile& state);
    void keepNewestEntries(QComboBox& box, const char* name);
    std::string startNote_;
    // Writes the list file of the box (the history or the presets) beside the settings file.
    void writeListFile(const char* name);
    // The preset last chosen from the template box's drop-down; -1: none.
    int chosenPreset_ = -1;

    bool settingList_ = false;  // the list's text is being set from the core (always its text)
    std::string listNote_;      // what the next row count adds (characters replaced while typing)
    std::string inputBytes_;    // the stored template's bytes while the box shows inputShown_
    QString inputShown_;
    std::string cestaBytes_;  // the bytes behind the path box's text while it shows cestaShown_
    QString cestaShown_;

    std::vector<std::string> startFolders_;
    bool activated_ = false;  // the activation step runs once per run

    // The album records of the last run that ended without an error, and the list as it showed
    // at that run's end: they go with the list as long as it is unchanged.
    std::vector<ploq::Album> runRecords_;
    std::optional<std::string> runRecordsList_;
    ploq::PageSource runSource_;  // that run's time and folders, for the catalogue page
    bool runAllFormats_ = false;  // that run read all audio formats: its records have their fields

    // Unsaved work in the list (ploqList.cpp).
    QString savedList_;            // the list as last saved or loaded
    QString startList_;            // the list as the window starts with it
    bool dontAskUnsaved_ = false;  // "do not ask again" was chosen (kept in ploq.ini)

    // Last, so that it goes first: its end stops the worker, which may still call the hook.
    struct Run;
    struct RunRelease {
        void operator()(Run* run) const;
    };
    std::unique_ptr<Run, RunRelease> run_;
};
