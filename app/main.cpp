// Ploqmaker: makes a plain-text catalogue of the MP3 albums in a folder tree.

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/Pictures.h"
#include "app/ploq.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ploqmaker"));
    QApplication::setApplicationVersion(QStringLiteral(PLOQ_VERSION));
    // The desktop shows the program under the name of its desktop entry, "Ploqmaker".
    QGuiApplication::setDesktopFileName(QStringLiteral("ploqmaker"));
    QApplication::setWindowIcon(ProgramIcon());

    Tploqhlavni window;
    // Folders given on the command line (a file manager's "open with") are taken like folders
    // dropped on the window.
    QStringList folders;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i)
        folders << QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(args.at(i)).absoluteFilePath()));
    window.startWithFolders(folders);
    window.showOnStart();
    return QApplication::exec();
}
