// Settings, path history, presets, the folder browser and dropped folders of the window.
// The settings file is read once, at the first activation, and written at close; the two list
// files are written at once on every change of their drop-down lists.

#include "app/ploq.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

#include <string>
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

// The presets keep the bytes they were stored with as their data, and show them as the text
// mode reads them: written back, a preset is the bytes it was, whichever mode wrote it and
// whichever mode reads it.
void ReplaceStoredTexts(QComboBox& box, const std::vector<std::string>& entries) {
    ChangeList(box, [&] {
        box.clear();
        for (const auto& entry : entries) box.addItem(ShownStoredText(entry), Bytes(entry));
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
    ChangeList(box, [&] {
        box.clear();
        for (const auto& stored : paths) {
            const std::string path = ploq::StoredSearchPath(stored);
            box.addItem(ShownFileName(path), Bytes(path));
        }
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

// The two list files live beside the settings file; messages name them as the program always has.
std::vector<std::string> ReadListFileBesideSettings(const char* name) {
    return ploq::ReadListFile(ploq::BesideSettings(name), name);
}

void WriteListFileBesideSettings(const char* name, const std::vector<std::string>& entries) {
    const std::string path = ploq::BesideSettings(name);
    ploq::CreateParentFolders(path);
    ploq::WriteListFile(path, entries, name);
}

bool ListFileBesideSettingsExists(const char* name) {
    return ploq::FileExists(ploq::BesideSettings(name));
}

}  // namespace

void Tploqhlavni::loadPresets() {
    if (!ListFileBesideSettingsExists(ploq::kPresetsFile)) return;
    ReplaceStoredTexts(*input, ReadListFileBesideSettings(ploq::kPresetsFile));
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
    const ploq::IniValues values = ini.load();
    SettingsIni.emplace(std::move(ini));
    dontAskUnsaved_ = values.readBool(ploq::kOptionsSection, kDontAskUnsavedKey, false);

    // What the controls hold now is the default of every entry.
    ploq::Settings present = controlSettings();
    if (firstStart) ploq::SetReading(present, true);
    const ploq::Settings stored = ploq::LoadSettings(values, present);

    for (std::size_t i = 0; i < ploq::kFieldCount; ++i)
        if (stored.widths[i] != present.widths[i]) widths[i]->setText(FromText(stored.widths[i]));
    // A history file that cannot be read ends the step here: path, template and options keep
    // what they show.
    if (ListFileBesideSettingsExists(ploq::kPathsFile))
        ReplacePaths(*cesta, ReadListFileBesideSettings(ploq::kPathsFile));
    setSearchPath(stored.cesta);
    // The text mode before the template: it decides how the template's bytes read.
    chckunicode->setChecked(stored.unicode);
    setStoredTemplate(stored.input);
    clrlistbfrprocs->setChecked(stored.clrlistbfrprocs);
    chckaddinfoline->setChecked(stored.chckaddinfoline);
    chckround->setChecked(stored.chckround);
    for (std::size_t i = 0; i < ploq::kReadingOptions.size(); ++i)
        readingBoxes_[i]->setChecked(stored.*ploq::kReadingOptions[i].on);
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
    if (!SettingsIni) return;
    ploq::SaveSettings(*SettingsIni, controlSettings());
    // Written only once chosen, so a file that never had it stays as it was; the window has no
    // way to take the choice back, so a stored choice is never overwritten.
    if (dontAskUnsaved_) SettingsIni->writeBool(ploq::kOptionsSection, kDontAskUnsavedKey, true);
    WriteListFileBesideSettings(ploq::kPathsFile, Paths(*cesta));
}

void Tploqhlavni::addpresetClick() {
    runCommand([this] {
        AppendStoredText(*input, storedTemplate());
        WriteListFileBesideSettings(ploq::kPresetsFile, StoredTexts(*input));
    });
}

void Tploqhlavni::delpresetClick() {
    runCommand([this] {
        if (chosenPreset_ >= 0 && chosenPreset_ < input->count()) {
            const int chosen = chosenPreset_;
            ChangeList(*input, [&] { input->removeItem(chosen); });
        }
        chosenPreset_ = -1;
        WriteListFileBesideSettings(ploq::kPresetsFile, StoredTexts(*input));
    });
}

void Tploqhlavni::cestaDblClick() {
    runCommand([this] {
        const QString folder = chooseFolder ? chooseFolder() : QString();
        if (!folder.isEmpty()) {
            setSearchPath(FileSystemName(folder));
            AppendPath(*cesta, FileSystemName(folder));
        }
        // A cancel writes the history again as it is.
        WriteListFileBesideSettings(ploq::kPathsFile, Paths(*cesta));
    });
}

void Tploqhlavni::dropFolders(const std::vector<std::string>& paths) {
    // Every name in turn becomes the search path, so the last one stays; none goes into the
    // history. A run in progress keeps its path: the folders are not listed then.
    if (isListing()) return;
    if (!paths.empty()) setSearchPath(paths.back());
    makelistspdbtnClick();
}
