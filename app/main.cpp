// Ploqmaker: makes a plain-text catalogue of the MP3 albums in a folder tree.

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/Pictures.h"
#include "app/ProgramArguments.h"
#include "app/ploq.h"
#include "platform/FileSearch.h"

int main(int argc, char* argv[]) {
    const std::string program = "ploqmaker";
    // Help and version need no window system and touch no settings: answered before the
    // application object exists.
    const ploq::ProgramArguments first =
        ploq::ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc), true);
    if (first.action == ploq::ProgramArguments::Action::Help) {
        std::cout << ploq::ProgramUsage(program) << std::flush;
        return 0;
    }
    if (first.action == ploq::ProgramArguments::Action::Version) {
        std::cout << ploq::ProgramVersionText(PLOQ_VERSION) << std::flush;
        return 0;
    }

    // Qt takes its own options from the arguments before "--" only: after it, every argument is
    // a folder, also one whose name starts with "-".
    char** end =
        std::find_if(argv + 1, argv + argc, [](const char* arg) { return std::strcmp(arg, "--") == 0; });
    int qtArgc = static_cast<int>(end - argv);
    std::vector<char*> qtArgv(argv, end);
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("ploqmaker"));
    QApplication::setApplicationVersion(QStringLiteral(PLOQ_VERSION));
    // The desktop shows the program under the name of its desktop entry, "Ploqmaker".
    QGuiApplication::setDesktopFileName(QStringLiteral("ploqmaker"));

    std::vector<std::string> ours(qtArgv.begin() + 1, qtArgv.begin() + qtArgc);
    ours.insert(ours.end(), end, argv + argc);
    const ploq::ProgramArguments args = ploq::ParseProgramArguments(ours);
    if (args.action == ploq::ProgramArguments::Action::Error) {
        std::cerr << program << ": " << args.error << "\nTry '" << program
                  << " --help' for more information.\n";
        return 2;
    }
    QApplication::setWindowIcon(ProgramIcon());

    int status = 0;
    {
        Tploqhlavni window;
        // Folders given on the command line (a file manager's "open with") are taken like a
        // folder dropped on the window, by their own bytes (a name need not be UTF-8), made
        // absolute; all of them together are the search path.
        std::vector<std::string> folders;
        const std::string current = QFile::encodeName(QDir::currentPath()).toStdString();
        for (const std::string& folder : args.folders)
            folders.push_back(ploq::MakeAbsolutePath(folder, current));
        if (!folders.empty())
            window.startWithFolders(std::vector<std::string>{ploq::JoinedSearchPath(folders)});
        window.showOnStart();
        status = QApplication::exec();
    }
    // The window has gone and its settings are written. A run's worker held in a read that does
    // not return (a lost share) must not find the program's static tables destroyed under it:
    // it gets a moment to end, and otherwise the process ends without destroying them.
    if (!Tploqhlavni::WaitForWorkers(std::chrono::seconds(2))) {
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
