// What a make-list run could not read: counted in the status text at its end, and listed with
// the system's reasons behind the "details" button of the status bar.

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CoreText.h"
#include "app/ploq.h"
#include "listing/AlbumLister.h"

void Tploqhlavni::showUnreadable(const std::vector<ploq::Unreadable>& entries) {
    unreadableLines_.clear();
    std::size_t folders = 0, files = 0;
    for (const auto& entry : entries) {
        ++(entry.kind == ploq::Unreadable::Kind::file ? files : folders);
        unreadableLines_ << ShownFileName(entry.path) + QStringLiteral(": ") + FromText(entry.reason);
    }
    unreadabledetails->setVisible(!entries.empty());
    if (entries.empty()) return;
    const QString text = statusText() + QStringLiteral("; ") +
                         FromText(ploq::UnreadableNote(folders, files) + ": see details");
    statusLabel->setText(text);
    Q_EMIT statusChanged(text);
}

void Tploqhlavni::unreadabledetailsClick() {
    if (showUnreadableDetails) showUnreadableDetails(unreadableLines_);
}

// The default details view: the lines in a read-only box that can be copied from.
void Tploqhlavni::unreadableDetailsDialog(const QStringList& lines) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("could not be read"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(lines.join(u'\n'));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(600, 300);
    dialog.exec();
}
