// Settings, path history, presets, the folder browser and dropped folders of the window.
// For now: no settings file and no list files; the window starts with its defaults.

#include "app/ploq.h"

#include <QComboBox>

void Tploqhlavni::loadPresets() {}

void Tploqhlavni::loadSettings() {}

void Tploqhlavni::saveSettings() {}

void Tploqhlavni::addpresetClick() {}

void Tploqhlavni::delpresetClick() {}

void Tploqhlavni::cestaDblClick() {
    const QString folder = chooseFolder ? chooseFolder() : QString();
    if (!folder.isEmpty()) cesta->setEditText(folder);
}

void Tploqhlavni::dropFolders(const QStringList& localPaths) {
    if (!localPaths.isEmpty()) cesta->setEditText(localPaths.constLast());
    makelistspdbtnClick();
}
