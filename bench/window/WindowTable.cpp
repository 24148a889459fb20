// Times the window's album table on ALBUMS albums (no files: the albums are made in memory, as a
// run hands them over) against the window's own list filled with their lines:
//   bench_window_table [ALBUMS] [RUNS] [STEPS]
// prints the median milliseconds of RUNS runs of each step, and each as a ratio of the list's
// fill: the table filled at once (a run's end) and in batches of 100 (a run's ticks), sorted by
// a text and a number column, and filtered by field words and by free text. STEPS (for timing
// whole processes against each other): "list" fills the list only, "fill" the table only,
// "sort" and "filter" fill it and then sort or filter it; default all of them.

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/AlbumTableView.h"
#include "app/ploq.h"

namespace {

std::vector<ploq::Album> MakeAlbums(int count) {
    const char* names[] = {"Émile", "Zoe",  "Anna",   "Ólafur", "Кино",
                           "Μίκης", "坂本", "아이유", "Björk",  "Miles"};
    std::vector<ploq::Album> albums;
    albums.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ploq::Album a;
        const std::string artist = std::string(names[i % 10]) + " " + std::to_string(i * 7919 % count);
        const std::string album = "Album " + std::to_string(i);
        const std::string year = i % 13 == 0 ? "" : std::to_string(1950 + i % 70);
        a.folder = "/music/" + artist + "/" + album;
        a.artist = {artist, artist};
        a.album = {album, album};
        a.year = {year, year};
        a.genre = {"Rock", "Rock"};
        a.files = 10 + i % 7;
        a.milliseconds = 2400000 + i % 1000 * 1000;
        a.bytes = 60000000ull + static_cast<unsigned>(i) * 1000;
        a.sizeMB = static_cast<long double>(a.bytes) / 1048576.0L;
        a.constantRates = {std::int64_t{64} * (1 + i % 5)};
        if (i % 9 == 0) a.variableRate = true;
        a.sampleRates = {44100};
        a.formats = {i % 3 == 0 ? "FLAC" : "MP3"};
        a.flags[static_cast<std::size_t>(ploq::AlbumFlag::untagged)] = i % 11 == 0;
        a.line = artist + " - " + album + " " + year + " " + std::to_string(a.files) + " files";
        albums.push_back(std::move(a));
    }
    return albums;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string steps = argc > 3 ? argv[3] : "all";
    const auto doing = [&steps](const char* step) { return steps == "all" || steps == step; };
    const std::vector<ploq::Album> albums = MakeAlbums(count);
    std::string listText;
    for (const auto& album : albums) listText += album.line + "\r\n";

    Tploqhlavni window;
    window.resize(1366, 768);
    window.show();
    // The list as a first start shows it: the unicode list, whose cells line up in every script.
    if (auto* unicode = window.findChild<QCheckBox*>(QStringLiteral("chckunicode")))
        unicode->setChecked(true);
    QTableView view;
    AlbumTableModel model;
    AlbumFilterProxy proxy;
    proxy.setSourceModel(&model);
    view.setModel(&proxy);
    view.setSortingEnabled(true);
    // As the window has it: no row header, rows of one height.
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.sortByColumn(-1, Qt::AscendingOrder);
    view.resize(1366, 700);
    view.show();
    QCoreApplication::processEvents();

    const auto timed = [](const std::function<void()>& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        QCoreApplication::processEvents();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    struct Step {
        const char* name;
        std::vector<double> ms;
    };
    Step list{"list filled (the yardstick)", {}}, fill{"table filled at once", {}},
        live{"table filled in batches of 100", {}}, sortText{"sorted by artist", {}},
        sortNumber{"sorted by year", {}}, filterWords{"filtered: bitrate<192 year:1970..1979", {}},
        filterText{"filtered: free text \"ki 1\"", {}};
    if (steps != "all") {
        if (doing("list")) window.setListText(listText);
        if (!doing("list")) model.setAlbums(albums);
        QCoreApplication::processEvents();
        if (doing("sort")) view.sortByColumn(0, Qt::AscendingOrder);
        if (doing("filter")) proxy.setFilterWords(QStringLiteral("bitrate<192 year:1970..1979"));
        QCoreApplication::processEvents();
        return 0;
    }
    for (int run = 0; run < runs; ++run) {
        list.ms.push_back(timed([&] { window.setListText(listText); }));
        window.setListText("");
        view.sortByColumn(-1, Qt::AscendingOrder);
        fill.ms.push_back(timed([&] { model.setAlbums(albums); }));
        model.clear();
        live.ms.push_back(timed([&] {
            for (std::size_t i = 0; i < albums.size(); i += 100) {
                const auto end =
                    albums.begin() + static_cast<std::ptrdiff_t>(std::min(albums.size(), i + 100));
                model.append({albums.begin() + static_cast<std::ptrdiff_t>(i), end});
                QCoreApplication::processEvents();
            }
        }));
        sortText.ms.push_back(timed([&] { view.sortByColumn(0, Qt::AscendingOrder); }));
        sortNumber.ms.push_back(timed([&] { view.sortByColumn(2, Qt::DescendingOrder); }));
        filterWords.ms.push_back(
            timed([&] { proxy.setFilterWords(QStringLiteral("bitrate<192 year:1970..1979")); }));
        filterText.ms.push_back(timed([&] { proxy.setFilterWords(QStringLiteral("ki 1")); }));
        proxy.setFilterWords({});
        model.clear();
    }
    const double yardstick = Median(list.ms);
    std::printf("%d albums, median of %d runs:\n", count, runs);
    for (const Step* step : {&list, &fill, &live, &sortText, &sortNumber, &filterWords, &filterText})
        std::printf("  %-42s %8.1f ms  ratio %.2f\n", step->name, Median(step->ms),
                    Median(step->ms) / yardstick);
    return 0;
}
