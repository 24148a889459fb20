// Ploqmaker: makes a plain-text catalogue of the MP3 albums in a folder tree.

#include <QApplication>
#include <QDir>
#include <QFile>

#include <string>
#include <vector>

#include "app/Pictures.h"
#include "app/ploq.h"
#include "platform/FileSearch.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ploqmaker"));
    QApplication::setApplicationVersion(QStringLiteral(PLOQ_VERSION));
    // The desktop shows the program under the name of its desktop entry, "Ploqmaker".
    QGuiApplication::setDesktopFileName(QStringLiteral("ploqmaker"));
    QApplication::setWindowIcon(ProgramIcon());

    Tploqhlavni window;
    // Folders given on the command line (a file manager's "open with") are taken like folders
    // dropped on the window, by their own bytes (a name need not be UTF-8), made absolute.
    std::vector<std::string> folders;
    const std::string current = QFile::encodeName(QDir::currentPath()).toStdString();
    for (int i = 1; i < argc; ++i) folders.push_back(ploq::MakeAbsolutePath(argv[i], current));
    window.startWithFolders(folders);
    window.showOnStart();
    return QApplication::exec();
}
