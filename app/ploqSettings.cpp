// Settings, path history, presets, the folder browser and dropped folders of the window.
// The settings file is read once, at the first activation, and written at close; the two list
// files are written at once on every change of their drop-down lists.

#include "app/ploq.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/WidthEdit.h"
#include "listing/Settings.h"
#include "app/CoreText.h"
#include "platform/CodePage.h"
#include "platform/ListFile.h"
#include "platform/SettingsPath.h"
#include "platform/TextFile.h"

namespace {

// "do not ask again" for the question about an unsaved list at close.
constexpr char kDontAskUnsavedKey[] = "dontaskunsaved";

// Changes a drop-down list without touching the text in the box: an editable QComboBox would
// otherwise show the first entry added to an empty list, or the neighbour of a removed one.
template <class Change>
void ChangeList(QComboBox& box, Change change) {
    const QString text = box.currentText();
    {
        const QSignalBlocker quiet(box);
        change();
        box.setCurrentIndex(-1);
        box.setEditText(text);
    }
    // The text is what it was, so the box reports no change.
}

QByteArray Bytes(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Replaces the entries of the box, each shown as its text and keeping its bytes as its data
// (item(stored) gives both). All rows go into the box's model at once: one insertion for 65,536
// entries instead of one each, which makes a long history cost a fraction of the time.
template <class Item>
void ReplaceEntries(QComboBox& box, const std::vector<std::string>& entries, Item item) {
    ChangeList(box, [&] {
        box.clear();
        auto* model = qobject_cast<QStandardItemModel*>(box.model());
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(entries.size()));
        for (const auto& stored : entries) {
            const auto [text, bytes] = item(stored);
            if (!model) {
                box.addItem(text, Bytes(bytes));
                continue;
            }
            auto* row = new QStandardItem(text);
            row->setData(Bytes(bytes), Qt::UserRole);
            rows.push_back(row);
        }
        if (model) model->invisibleRootItem()->appendRows(rows);
    });
}

// The presets keep the bytes they were stored with as their data, and show them as the text
// mode reads them: written back, a preset is the bytes it was, whichever mode wrote it and
// whichever mode reads it.
void ReplaceStoredTexts(QComboBox& box, const std::vector<std::string>& entries) {
    ReplaceEntries(box, entries, [](const std::string& entry) {
        return std::pair{ShownStoredText(entry), entry};
    });
}

void AppendStoredText(QComboBox& box, const std::string& entry) {
    ChangeList(box, [&] { box.addItem(ShownStoredText(entry), Bytes(entry)); });
}

std::vector<std::string> StoredTexts(const QComboBox& box) {
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(box.count()));
    for (int i = 0; i < box.count(); ++i) {
        const QVariant bytes = box.itemData(i);
        entries.push_back(bytes.isValid() ? bytes.toByteArray().toStdString() : ToText(box.itemText(i)));
    }
    return entries;
}

// The folder history holds file-system bytes: each entry shows them decoded and keeps them as
// its data, so writing the history gives back exactly what was read.
void ReplacePaths(QComboBox& box, const std::vector<std::string>& paths) {
    ReplaceEntries(box, paths, [](const std::string& stored) {
        std::string path = ploq::StoredSearchPath(stored);
        return std::pair{ShownFileName(path), std::move(path)};
    });
}

void AppendPath(QComboBox& box, const std::string& path) {
    ChangeList(box, [&] { box.addItem(ShownFileName(path), Bytes(path)); });
}

std::vector<std::string> Paths(const QComboBox& box) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(box.count()));
    for (int i = 0; i < box.count(); ++i) {
        const QVariant bytes = box.itemData(i);
        paths.push_back(bytes.isValid() ? bytes.toByteArray().toStdString()
                                        : FileSystemName(box.itemText(i)));
    }
    return paths;
}

bool ListFileBesideSettingsExists(const char* name) {
    return ploq::FileExists(ploq::BesideSettings(name));
}

// The status note for entries that a list file cannot hold.
std::string DroppedEntriesNote(std::size_t dropped, const char* name) {
    return "the oldest " + std::to_string(dropped) + (dropped == 1 ? " entry" : " entries") + " of " + name +
           (dropped == 1 ? " was" : " were") + " dropped: it holds at most " +
           std::to_string(ploq::kMaxListEntries) + " entries and 16 MiB";
}

}  // namespace

// The two list files live beside the settings file; messages name them as the program always has.
std::vector<std::string> Tploqhlavni::readListFile(const char* name, StoredFile& state) {
    state = StoredFile::Refused;  // until the read is through
    ploq::NewestListEntries read = ploq::ReadNewestListEntries(ploq::BesideSettings(name), name);
    state = StoredFile::Read;
    if (read.dropped > 0) {
        if (!startNote_.empty()) startNote_ += "; ";
        startNote_ += DroppedEntriesNote(read.dropped, name);
    }
    return std::move(read.entries);
}

bool Tploqhlavni::mayWriteStoredFile(const char* name, StoredFile state) {
    if (state == StoredFile::Read) return true;
    if (state == StoredFile::Refused &&
        std::find(keptFilesTold_.begin(), keptFilesTold_.end(), name) == keptFilesTold_.end()) {
        keptFilesTold_.emplace_back(name);
        showError(
            std::string(name) +
            " is kept as it was, because it could not be read at the start; remove it to start a new one");
    }
    return false;
}

void Tploqhlavni::keepNewestEntries(QComboBox& box, const char* name) {
    std::vector<std::string> entries = &box == cesta ? Paths(box) : StoredTexts(box);
    const std::size_t dropped = ploq::DropOldestListEntries(entries);
    if (dropped == 0) return;
    ChangeList(box, [&] {
        for (std::size_t i = 0; i < dropped; ++i) box.removeItem(0);
    });
    if (&box == input) chosenPreset_ = -1;
    setStatusText(DroppedEntriesNote(dropped, name));
}

void Tploqhlavni::writeListFile(const char* name) {
    const bool paths = std::string_view(name) == ploq::kPathsFile;
    if (!mayWriteStoredFile(name, paths ? pathsFile_ : presetsFile_)) return;
    const std::string path = ploq::BesideSettings(name);
    ploq::CreateParentFolders(path);
    ploq::WriteListFile(path, paths ? Paths(*cesta) : StoredTexts(*input), name);
}

void Tploqhlavni::loadPresets() {
    if (!ListFileBesideSettingsExists(ploq::kPresetsFile)) {
        presetsFile_ = StoredFile::Read;
        return;
    }
    ReplaceStoredTexts(*input, readListFile(ploq::kPresetsFile, presetsFile_));
    chosenPreset_ = -1;
}

void Tploqhlavni::loadSettings() {
    // The file is read once; every entry comes from what that read found. A file that cannot be
    // taken (larger than 16 MiB) ends the step before the settings count as read, so the close
    // does not write the controls' first-start values over it. After it, a later entry that
    // cannot be read ends the step.
    const std::string path = ploq::SettingsFilePath();
    // A new user (no settings file at all) starts with the modern reading; a file without its
    // keys, the old program's among them, keeps meaning the classic one.
    const bool firstStart = ploq::IsFirstStart(path);
    ploq::IniFile ini(path);
    settingsFile_ = StoredFile::Refused;  // until the read is through
    const ploq::IniValues values = ini.load();
    settingsFile_ = StoredFile::Read;
    SettingsIni.emplace(std::move(ini));
    dontAskUnsaved_ = values.readBool(ploq::kOptionsSection, kDontAskUnsavedKey, false);
    loadTableLayout(values);

    // What the controls hold now is the default of every entry.
    ploq::Settings present = controlSettings();
    if (firstStart) ploq::SetReading(present, true);
    const ploq::Settings stored = ploq::LoadSettings(values, present);

    for (std::size_t i = 0; i < ploq::kAllFieldCount; ++i)
        if (stored.widths[i] != present.widths[i]) widths[i]->setText(FromText(stored.widths[i]));
    // A history file that cannot be read ends the step here: path, template and options keep
    // what they show.
    if (ListFileBesideSettingsExists(ploq::kPathsFile))
        ReplacePaths(*cesta, readListFile(ploq::kPathsFile, pathsFile_));
    else
        pathsFile_ = StoredFile::Read;
    setSearchPath(stored.cesta);
    // The text mode before the template: it decides how the template's bytes read.
    chckunicode->setChecked(stored.unicode);
    setStoredTemplate(stored.input);
    clrlistbfrprocs->setChecked(stored.clrlistbfrprocs);
    chckaddinfoline->setChecked(stored.chckaddinfoline);
    chckround->setChecked(stored.chckround);
    for (std::size_t i = 0; i < ploq::kReadingOptions.size(); ++i)
        readingBoxes_[i]->setChecked(stored.*ploq::kReadingOptions[i].on);
    chckcache->setChecked(stored.cache);
}

void Tploqhlavni::chckclassicClick(bool on) {
    // The text mode last: the others change nothing that it shows.
    for (QCheckBox* box : readingBoxes_)
        if (box != chckunicode) box->setChecked(!on);
    chckunicode->setChecked(!on);
    showClassicSwitch();
}

void Tploqhlavni::showClassicSwitch() {
    bool classic = true;
    for (const QCheckBox* box : readingBoxes_) classic = classic && !box->isChecked();
    const QSignalBlocker quiet(chckclassic);
    chckclassic->setChecked(classic);
}

ploq::Settings Tploqhlavni::controlSettings() const {
    ploq::Settings now;
    now.widths = widthTexts();
    now.cesta = searchPath();
    now.input = storedTemplate();
    now.clrlistbfrprocs = clrlistbfrprocs->isChecked();
    now.chckaddinfoline = chckaddinfoline->isChecked();
    now.chckround = chckround->isChecked();
    for (std::size_t i = 0; i < ploq::kReadingOptions.size(); ++i)
        now.*ploq::kReadingOptions[i].on = readingBoxes_[i]->isChecked();
    now.cache = chckcache->isChecked();
    return now;
}

void Tploqhlavni::setStoredTemplate(const std::string& bytes) {
    inputBytes_ = bytes;
    inputShown_ = ShownStoredText(bytes);
    input->setEditText(inputShown_);
}

std::string Tploqhlavni::storedTemplate() const {
    const QString text = input->currentText();
    return text == inputShown_ ? inputBytes_ : ToText(text);
}

void Tploqhlavni::showStoredTexts() {
    const bool storedTemplateShown = input->currentText() == inputShown_;
    ChangeList(*input, [&] {
        for (int i = 0; i < input->count(); ++i) {
            const QVariant bytes = input->itemData(i);
            if (bytes.isValid()) input->setItemText(i, ShownStoredText(bytes.toByteArray().toStdString()));
        }
    });
    if (storedTemplateShown) setStoredTemplate(inputBytes_);
}

void Tploqhlavni::saveSettings() {
    // Without the activation step nothing was read from the settings, and writing the
    // controls' first-start values would replace what the user had stored.
    if (!SettingsIni) {
        (void)mayWriteStoredFile("ploq.ini", settingsFile_);
        return;
    }
    ploq::SaveSettings(*SettingsIni, controlSettings());
    // Written only once chosen, so a file that never had it stays as it was; the window has no
    // way to take the choice back, so a stored choice is never overwritten.
    if (dontAskUnsaved_) SettingsIni->writeBool(ploq::kOptionsSection, kDontAskUnsavedKey, true);
    saveTableLayout();
    writeListFile(ploq::kPathsFile);
}

void Tploqhlavni::addpresetClick() {
    runCommand([this] {
        AppendStoredText(*input, storedTemplate());
        keepNewestEntries(*input, ploq::kPresetsFile);
        writeListFile(ploq::kPresetsFile);
    });
}

void Tploqhlavni::delpresetClick() {
    runCommand([this] {
        if (chosenPreset_ >= 0 && chosenPreset_ < input->count()) {
            const int chosen = chosenPreset_;
            ChangeList(*input, [&] { input->removeItem(chosen); });
        }
        chosenPreset_ = -1;
        writeListFile(ploq::kPresetsFile);
    });
}

void Tploqhlavni::cestaDblClick() {
    runCommand([this] {
        const QString folder = chooseFolder ? chooseFolder() : QString();
        if (!folder.isEmpty()) {
            setSearchPath(FileSystemName(folder));
            AppendPath(*cesta, FileSystemName(folder));
            keepNewestEntries(*cesta, ploq::kPathsFile);
        }
        // A cancel writes the history again as it is.
        writeListFile(ploq::kPathsFile);
    });
}

void Tploqhlavni::dropFolders(const std::vector<std::string>& paths) {
    // Every name in turn becomes the search path, so the last one stays; none goes into the
    // history. A run in progress keeps its path: the folders are not listed then.
    if (isListing()) return;
    if (!paths.empty()) setSearchPath(paths.back());
    makelistspdbtnClick();
}
