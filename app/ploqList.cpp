// The list's text as the core sees it, the sample line, and the commands that work on the
// list: insert header, sort, del dupes, save, load and the row count.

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
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "app/Pictures.h"
#include "app/WidthEdit.h"
#include "listing/AlbumLister.h"
#include "listing/Records.h"
#include "listing/ListText.h"
#include "listing/Sample.h"
#include "app/CoreText.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SettingsPath.h"
#include "platform/TextFile.h"

// --- The list's text ---

std::string Tploqhlavni::listText() const {
    // The raw text keeps no-break spaces; blocks are separated by U+2029 and a soft break
    // (Shift+Return) is U+2028: each is a line break of the list.
    QString text = seznam->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    const std::string core = ToText(text);
    std::string crlf;
    crlf.reserve(core.size() + core.size() / 32);
    for (char c : core) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

void Tploqhlavni::setListText(const std::string& core) {
    QString text = FromText(core);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextDocument& document = *seznam->document();
    QString now = document.toRawText();
    now.replace(QChar::ParagraphSeparator, u'\n');
    // The whole text is replaced as one step of the list's own undo, so Ctrl+Z brings the list
    // back as it was (setPlainText would forget every step). Nothing to replace: no step.
    if (now != text) {
        settingList_ = true;
        QTextCursor all(&document);
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(text);
        all.endEditBlock();
        settingList_ = false;
    }
    seznam->moveCursor(QTextCursor::Start);
}

QString Tploqhlavni::shownList() const {
    QString text = seznam->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void Tploqhlavni::markListSaved() {
    savedList_ = shownList();
}

void Tploqhlavni::startListTracking() {
    startList_ = shownList();
    savedList_ = startList_;
    // Undo and redo change the list as much as the commands do; the count shown follows.
    connect(seznam->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!isListing()) refreshShownRowCount();
    });
    askUnsavedList = [this] {
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle),
                        QStringLiteral("The list has changed since it was last saved. Save it?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.button(QMessageBox::Save)->setText(QStringLiteral("Save"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        auto* dontAsk = new QCheckBox(QStringLiteral("do not ask again"), &box);
        box.setCheckBox(dontAsk);
        UnsavedListAnswer answer;
        switch (box.exec()) {
            case QMessageBox::Save:
                answer.action = UnsavedListAnswer::Save;
                break;
            case QMessageBox::Discard:
                answer.action = UnsavedListAnswer::Discard;
                break;
            default:
                answer.action = UnsavedListAnswer::Cancel;
                break;
        }
        answer.dontAskAgain = dontAsk->isChecked();
        return answer;
    };
}

bool Tploqhlavni::mayCloseWithList() {
    if (dontAskUnsaved_ || !askUnsavedList) return true;
    // Nothing to lose: the list as saved or loaded, as at start, or without any text.
    const QString now = shownList();
    if (now == savedList_ || now == startList_ || now.trimmed().isEmpty()) return true;
    const UnsavedListAnswer answer = askUnsavedList();
    switch (answer.action) {
        case UnsavedListAnswer::Save:
            // A cancelled or failed save keeps the window open.
            if (!SaveToFileClick()) return false;
            break;
        case UnsavedListAnswer::Discard:
            break;
        case UnsavedListAnswer::Cancel:
            return false;
    }
    if (answer.dontAskAgain) dontAskUnsaved_ = true;
    return true;
}

void Tploqhlavni::chckunicodeClick(bool on) {
    ploq::SetUnicodeText(on);
    showCellGrid();
    showStoredTexts();
    inputChange();
    // Back in the classic mode the list keeps only what the code page holds, and says so.
    if (!on) keepListInCodePage(0, seznam->document()->characterCount() - 1);
}

void Tploqhlavni::keepListInCodePage(int position, int added) {
    if (settingList_ || added <= 0 || ploq::UnicodeText()) return;
    QTextCursor range(seznam->document());
    range.setPosition(position);
    range.setPosition(position + added, QTextCursor::KeepAnchor);
    QString entered = range.selectedText();
    entered.replace(QChar::ParagraphSeparator, u'\n');
    entered.replace(QChar::LineSeparator, u'\n');
    std::size_t replaced = 0;
    const std::string kept = ploq::TextFromUtf8(entered.toStdString(), replaced);
    if (replaced == 0) return;
    settingList_ = true;
    // One step with the edit that brought the text: an undo takes both back.
    range.joinPreviousEditBlock();
    range.insertText(FromText(kept));
    range.endEditBlock();
    settingList_ = false;
    listNote_ = std::to_string(replaced) + (replaced == 1 ? " character is" : " characters are") +
                " not in code page " + std::to_string(ploq::AnsiCodePage()) + ": shown as ?";
    setStatusText(listNote_);
}

// --- Preview and header ---

void Tploqhlavni::inputChange() {
    bool cut = false;
    const std::string line = ploq::PreviewLine(templateText(), widthTexts(), &cut);
    preview->setText(FromText(line));
    // A sample line cut at the line bound is no line to read in the status bar: say so there.
    setStatusText(cut ? std::string(ploq::kLineCutNote) : line);
}

void Tploqhlavni::insertheaderbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        bool cut = false;
        list.appendLine(ploq::HeaderLine(templateText(), widthTexts(), &cut));
        if (cut) setStatusText(std::string(ploq::kLineCutNote));
        setListText(list.text());
        seznam->moveCursor(QTextCursor::End);
        seznam->ensureCursorVisible();
    });
}

// --- List commands ---

void Tploqhlavni::sortspdbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        list.sort();
        setListText(list.text());
    });
}

void Tploqhlavni::removedupesbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        list.removeDuplicates();
        setListText(list.text());
    });
}

namespace {

const QString kTextType = QStringLiteral("Text files (*.txt)");
const QString kHtmType = QStringLiteral("Html files (*.htm)");
const QString kHtmlType = QStringLiteral("Html files (*.html)");
const QString kCsvType = QStringLiteral("CSV (*.csv)");
const QString kJsonLinesType = QStringLiteral("JSON Lines (*.jsonl)");

}  // namespace

QStringList Tploqhlavni::saveFileTypes() const {
    QStringList types{kTextType, kHtmType, kHtmlType};
    // Qt's file dialog cannot grey a type out: the records' types are left out while the list
    // holds no run's records.
    if (runRecords() != nullptr) types << kCsvType << kJsonLinesType;
    return types;
}

const std::vector<ploq::Album>* Tploqhlavni::runRecords() const {
    if (!runRecordsList_ || *runRecordsList_ != listText()) return nullptr;
    return &runRecords_;
}

bool Tploqhlavni::SaveToFileClick() {
    bool saved = false;
    runCommand([this, &saved] {
        const QStringList types = saveFileTypes();
        const SaveFileChoice choice =
            chooseSaveFile ? chooseSaveFile(saveDialogFile_, types) : SaveFileChoice{};
        if (choice.file.isEmpty()) return;
        const std::vector<ploq::Album>* records = runRecords();
        std::string bytes;
        bool textList = false;
        if (choice.type == kCsvType || choice.type == kJsonLinesType) {
            // Only offered with records; a chooser that answers a type not on offer is told.
            if (records == nullptr) {
                showError(
                    "The album records are saved from the list that a make-list run made; "
                    "this list holds none. Make the list, then save it as " +
                    ToText(choice.type));
                return;
            }
            // The fields of the run that made the records, whatever the box says since.
            bytes = choice.type == kCsvType ? ploq::RecordsCsv(*records, false, runAllFormats_)
                                            : ploq::RecordsJsonLines(*records, runAllFormats_);
        } else if (choice.type == kHtmType || choice.type == kHtmlType) {
            // A page a browser shows as a table: the albums' facts, or the list's own lines.
            if (records != nullptr) {
                bytes = ploq::RecordsHtml(*records, runSource_);
            } else {
                std::vector<std::string> lines;
                for (const auto& line : ploq::ListText(listText()).lines())
                    lines.push_back(ploq::TextToUtf8(line));
                bytes = ploq::LinesHtml(lines);
            }
        } else {
            bytes = listText();
            textList = true;
        }
        saveDialogFile_ = choice.file;
        ploq::WriteWholeFile(FileSystemName(choice.file), bytes);
        // Only the text list keeps the list itself, to be loaded again.
        if (textList) markListSaved();
        saved = true;
    });
    return saved;
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A list that the unicode list saved: valid UTF-8 (after a byte-order mark, if any) that holds
// characters beyond ASCII. A classic list of the code page's bytes beyond ASCII is almost never
// valid UTF-8, and one of ASCII alone reads the same either way.
bool IsUnicodeList(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    const bool beyondAscii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return beyondAscii && ploq::IsValidUtf8(bytes);
}

}  // namespace

void Tploqhlavni::loadfromfileClick() {
    runCommand([this] {
        const QString file = chooseOpenFile ? chooseOpenFile(openDialogFile_) : QString();
        if (!file.isEmpty()) {
            openDialogFile_ = file;
            const std::string bytes = ploq::ReadWholeFile(FileSystemName(file));
            // Shown as the code page's bytes, a list the unicode list saved would be mojibake
            // ("BeyoncÃ©"): the user may switch to the unicode list first.
            if (!ploq::UnicodeText() && IsUnicodeList(bytes) && askUnicodeForList && askUnicodeForList())
                chckunicode->setChecked(true);
            std::string text;
            std::size_t replaced = 0;
            if (!ploq::UnicodeText() && bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
                // A byte-order mark says UTF-8 in any mode: the classic list keeps what its code
                // page holds of it.
                text = ploq::TextFromUtf8(std::string_view(bytes).substr(kUtf8Bom.size()), replaced);
            } else {
                text = ploq::TextFromStoredBytes(bytes);
            }
            const ploq::ListText list(ploq::ListText::FromFileBytes(text));
            setListText(list.text());
            markListSaved();
            showRowCount(list.rowCount());
            if (replaced > 0)
                setStatusText(std::to_string(list.rowCount()) + " rows; " + std::to_string(replaced) +
                              (replaced == 1 ? " character is" : " characters are") + " not in code page " +
                              std::to_string(ploq::AnsiCodePage()) + ": shown as ?");
            return;
        }
        seznamKeyUp();
    });
}

std::size_t Tploqhlavni::rowCount() const {
    // Counted on the widget's text with the line breaks of listText(), an empty piece after
    // the last break not being a line: the list text's count, without converting the whole
    // text on every key release.
    const QString text = seznam->document()->toRawText();
    std::size_t rows = 0;
    for (const QChar c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) ++rows;
    const bool lastPieceEmpty =
        text.isEmpty() || text.back() == QChar::ParagraphSeparator || text.back() == QChar::LineSeparator;
    return rows + (lastPieceEmpty ? 0 : 1);
}

void Tploqhlavni::refreshShownRowCount() {
    // "57 rows", or a count with a note after it ("57 rows; ..."): the count of an earlier
    // list, no longer true. The note went with that list.
    static const QRegularExpression shownCount(QStringLiteral("^[0-9]+ rows(; |$)"));
    if (!shownCount.match(statusText()).hasMatch()) return;
    const std::size_t rows = rowCount();
    if (statusText() != QString::number(rows) + QStringLiteral(" rows")) showRowCount(rows);
}

void Tploqhlavni::seznamKeyUp() {
    const std::size_t count = rowCount();
    // A note about characters just replaced stays in view beside the count.
    if (!listNote_.empty()) {
        setStatusText(std::to_string(count) + " rows; " + listNote_);
        listNote_.clear();
        return;
    }
    showRowCount(count);
}
