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
    settingList_ = true;
    seznam->setPlainText(text);
    settingList_ = false;
}

void Tploqhlavni::chckunicodeClick(bool on) {
    ploq::SetUnicodeText(on);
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
    std::string kept;
    std::size_t replaced = 0;
    {
        const ploq::ReplacementCounter counter;
        kept = ToText(entered);
        replaced = counter.count();
    }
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

void Tploqhlavni::SaveToFileClick() {
    runCommand([this] {
        const QString file = chooseSaveFile ? chooseSaveFile(saveDialogFile_) : QString();
        if (file.isEmpty()) return;
        saveDialogFile_ = file;
        ploq::WriteWholeFile(FileSystemName(file), listText());
    });
}

void Tploqhlavni::loadfromfileClick() {
    runCommand([this] {
        const QString file = chooseOpenFile ? chooseOpenFile(openDialogFile_) : QString();
        if (!file.isEmpty()) {
            openDialogFile_ = file;
            const ploq::ListText list(ploq::ListText::FromFileBytes(
                ploq::TextFromStoredBytes(ploq::ReadWholeFile(FileSystemName(file)))));
            setListText(list.text());
            showRowCount(list.rowCount());
            return;
        }
        seznamKeyUp();
    });
}

void Tploqhlavni::seznamKeyUp() {
    // Counted on the widget's text with the line breaks of listText(), an empty piece after
    // the last break not being a line: the list text's count, without converting the whole
    // text on every key release.
    const QString text = seznam->document()->toRawText();
    std::size_t rows = 0;
    for (const QChar c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) ++rows;
    const bool lastPieceEmpty =
        text.isEmpty() || text.back() == QChar::ParagraphSeparator || text.back() == QChar::LineSeparator;
    const std::size_t count = rows + (lastPieceEmpty ? 0 : 1);
    // A note about characters just replaced stays in view beside the count.
    if (!listNote_.empty()) {
        setStatusText(std::to_string(count) + " rows; " + listNote_);
        listNote_.clear();
        return;
    }
    showRowCount(count);
}
