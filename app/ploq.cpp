// The window itself: its construction, start and close, the core's view of its boxes, the
// status line, events, and the error display.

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

constexpr int kRestoredWidth = 745;
constexpr int kRestoredHeight = 585;

}  // namespace

Tploqhlavni::Tploqhlavni(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ploqhlavni"));
    setWindowTitle(QStringLiteral("Ploqmaker v2  [*** BETA ***] - last updated on 10.10.2002 ") +
                   FromText(ploq::kHomePage));

    chooseSaveFile = [this](const QString& proposed, const QStringList& types) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(types);
        // A name typed without an extension gets the chosen type's ("mp3list" as CSV: mp3list.csv).
        const auto suffixOf = [](const QString& type) {
            const qsizetype dot = type.lastIndexOf(QStringLiteral("(*."));
            return dot < 0 ? QStringLiteral("txt") : type.mid(dot + 3).chopped(1);
        };
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog, suffixOf](const QString& type) { dialog.setDefaultSuffix(suffixOf(type)); });
        dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return SaveFileChoice{};
        return SaveFileChoice{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
    };
    chooseOpenFile = [this](const QString& proposed) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("choose search path..."), QString(),
                                                 QFileDialog::ShowDirsOnly);
    };
    showErrorBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, this);
        box.exec();
    };
    showUnreadableDetails = [this](const QStringList& lines) { unreadableDetailsDialog(lines); };
    askUnicodeForList = [this] {
        return QMessageBox::question(this, QString::fromLatin1(kAppTitle),
                                     QStringLiteral("This list is UTF-8 text, as the unicode list saves it. "
                                                    "Switch to the unicode list to show it as it is?"),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    askStopAndQuit = [this] {
        return QMessageBox::question(this, QString::fromLatin1(kAppTitle),
                                     QStringLiteral("Stop listing and quit?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };

    buildWindow();
    startListTracking();

    // Restored size and place; the program shows the window maximised (showOnStart).
    resize(kRestoredWidth, kRestoredHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.x() + (desk.width() - kRestoredWidth) / 2,
             desk.y() + (desk.height() - kRestoredHeight) / 2);
    }

    // The core's text mode follows the check box, unticked until the settings say otherwise.
    ploq::SetUnicodeText(chckunicode->isChecked());
    FormCreate();
}

Tploqhlavni::~Tploqhlavni() = default;

void Tploqhlavni::showOnStart() {
    showMaximized();
    // Ask for the focus too: without a window manager nothing else activates the window, and
    // the activation step runs on its first activation.
    activateWindow();
}

// --- The core's view of the widgets ---

ploq::WidthTexts Tploqhlavni::widthTexts() const {
    ploq::WidthTexts texts;
    for (std::size_t i = 0; i < ploq::kAllFieldCount; ++i) texts[i] = ToText(widths[i]->text());
    return texts;
}

std::string Tploqhlavni::searchPath() const {
    const QString text = cesta->currentText();
    if (text == cestaShown_) return cestaBytes_;
    // A history entry keeps its bytes too.
    const int entry = cesta->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0) {
        const QVariant bytes = cesta->itemData(entry);
        if (bytes.isValid()) return bytes.toByteArray().toStdString();
    }
    return FileSystemName(text);
}

void Tploqhlavni::setSearchPath(const std::string& bytes) {
    cestaBytes_ = bytes;
    cestaShown_ = ShownFileName(bytes);
    cesta->setEditText(cestaShown_);
}

std::string Tploqhlavni::templateText() const {
    const QString text = input->currentText();
    if (text == inputShown_) return ploq::TextFromStoredBytes(inputBytes_);
    return ToText(text);
}

QString Tploqhlavni::statusText() const {
    return statusLabel->text();
}

void Tploqhlavni::setStatusText(const std::string& core) {
    const QString text = FromText(core);
    statusLabel->setText(text);
    Q_EMIT statusChanged(text);
}

void Tploqhlavni::showRowCount(std::size_t rows) {
    setStatusText(std::to_string(rows) + " rows");
}

// --- Start, activation, close ---

void Tploqhlavni::FormCreate() {
    runCommand([this] {
        loadPresets();
        inputChange();
    });
}

void Tploqhlavni::FormActivate() {
    runCommand([this] {
        loadSettings();
        inputChange();
        // What the start had to leave out of the history or the presets is said behind it.
        setStatusText("DUVIz2 loaded successfully" +
                      (startNote_.empty() ? std::string() : "; " + startNote_));
        startNote_.clear();
        setAcceptDrops(true);
        // Folders dropped anywhere on the window are the window's: the list and the text boxes
        // would otherwise take a file manager's drop as text to insert.
        seznam->viewport()->setAcceptDrops(false);
        seznam->setAcceptDrops(false);
        for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
    });
    if (!startFolders_.empty()) {
        const std::vector<std::string> folders = std::move(startFolders_);
        startFolders_.clear();
        QTimer::singleShot(0, this, [this, folders] { dropFolders(folders); });
    }
}

void Tploqhlavni::FormClose() {
    runCommand([this] { saveSettings(); });
}

void Tploqhlavni::startWithFolders(const std::vector<std::string>& paths) {
    startFolders_ = paths;
}

void Tploqhlavni::startWithFolders(const QStringList& localPaths) {
    std::vector<std::string> paths;
    for (const QString& path : localPaths) paths.push_back(FileSystemName(path));
    startWithFolders(paths);
}

bool Tploqhlavni::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        const bool handled = QMainWindow::event(event);
        FormActivate();
        return handled;
    }
    return QMainWindow::event(event);
}

void Tploqhlavni::closeEvent(QCloseEvent* event) {
    if (isListing()) {
        // The walk runs beside the window: the user chooses between stopping it and going on.
        // While asked, it waits, so that it neither ends nor changes the list under the question.
        holdListing(true);
        if (!askStopAndQuit || !askStopAndQuit()) {
            holdListing(false);
            event->ignore();
            return;
        }
        stopListingNow();
    }
    if (!mayCloseWithList()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool Tploqhlavni::eventFilter(QObject* watched, QEvent* event) {
    if (watched == seznam && event->type() == QEvent::KeyRelease) {
        seznamKeyUp();
    } else if (cesta && watched == cesta->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        cestaDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tploqhlavni::dragEnterEvent(QDragEnterEvent* event) {
    if (isListing() || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void Tploqhlavni::dropEvent(QDropEvent* event) {
    if (isListing()) return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(FileSystemName(QDir::cleanPath(url.toLocalFile())));
    event->acceptProposedAction();
    // Let the file manager finish its drag before the walk takes the window's thread.
    QTimer::singleShot(0, this, [this, paths] { dropFolders(paths); });
}

// --- Errors ---

QString Tploqhlavni::ErrorDisplayText(const std::string& message) {
    QString text = FromText(message);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        text += u'.';
    return text;
}

void Tploqhlavni::showError(const std::string& message) {
    const QString text = ErrorDisplayText(message);
    if (showErrorBox) showErrorBox(text);
}

void Tploqhlavni::runCommand(const std::function<void()>& command) {
    std::string message;
    try {
        command();
        return;
    } catch (const std::bad_alloc&) {
        message = "Out of memory";
    } catch (const std::exception& e) {
        message = ploq::MessageWithReason(e);
    }
    showError(message);
}
