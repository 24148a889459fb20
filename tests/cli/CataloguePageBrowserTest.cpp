// The catalogue page in a real browser (Debian's chromium, headless): it opens without a single
// request leaving it, a header sorts its rows, the filter hides rows and the totals follow, and
// a tag that holds markup stays text.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace ploq::test {
namespace {

constexpr char kChromium[] = "/usr/bin/chromium";

// A proxy that answers nothing and counts who came: the browser is told to send every request
// through it, so any request the page makes arrives here.
class CountingProxy {
public:
    CountingProxy() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting{socket_, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0) continue;
                const int client = ::accept(socket_, nullptr, nullptr);
                if (client < 0) continue;
                char first[256] = {};
                pollfd reading{client, POLLIN, 0};
                if (::poll(&reading, 1, 2000) > 0) (void)::read(client, first, sizeof first - 1);
                {
                    const std::lock_guard lock(mutex_);
                    requests_.emplace_back(first, ::strnlen(first, sizeof first));
                }
                ::close(client);
            }
        });
    }
    ~CountingProxy() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    int port() const { return port_; }
    // What pages asked for: the browser's own calls home (its updater, clock and accounts, which
    // no switch turns off entirely) left out, and connections that asked nothing (one opened
    // ahead of need, or cut off as a browser ended: a busy machine shows them).
    std::vector<std::string> requests() {
        static const std::regex own(
            R"(^[A-Z]+ (https?://)?[^ /]*(google\.com|googleapis\.com|gstatic\.com|gvt1\.com)[:/ ])");
        const std::lock_guard lock(mutex_);
        std::vector<std::string> pages;
        for (const auto& request : requests_)
            if (!request.empty() && !std::regex_search(request, own)) pages.push_back(request);
        return pages;
    }

private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

class CataloguePageBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed (make deps)";
        const struct {
            const char* folder;
            const char* artist;
            const char* year;
            const char* args;
        } albums[] = {{"a", "Alpha", "1971", "-b 96"},
                      {"b", "Beta", "1999", "-b 320"},
                      {"c", "Gamma", "1985", "-b 128"},
                      {"d", "Delta", "", "-b 192"}};
        for (const auto& album : albums) {
            LameJob job;
            job.seconds = 1;
            job.args = album.args;
            job.artist = album.artist;
            job.album = "Album";
            job.year = album.year;
            PlaceMp3(job, dir / "tree" / album.folder / "01.mp3");
        }
        Id3v2Tag tag;
        tag.major = 4;
        tag.add(Id3v24Frame("TPE1", Utf8Text("<script>document.title='owned'</script>")))
            .add(Id3v24Frame("TALB", Utf8Text("<img src=x onerror=\"document.title='owned'\">")))
            .add(Id3v24Frame("TDRC", Utf8Text("2001")));
        PlaceMp3WithTags(dir / "tree/e/01.mp3", tag.bytes());
        const auto made = RunCli({"list", "--defaults", "--modern", "--format", "html", "-o",
                                  (dir / "page.html").string(), (dir / "tree").string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The page's document after its script ran, as the browser holds it.
    std::string dom(const std::string& fragment, const std::string& page = "page.html") {
        const auto r = RunProgram(
            kChromium,
            {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run",
             "--user-data-dir=" + (dir / "profile").string(),
             "--proxy-server=http://127.0.0.1:" + std::to_string(proxy.port()),
             "--proxy-bypass-list=<-loopback>", "--dump-dom", "file://" + (dir / page).string() + fragment});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // The rows' cells of one column, top to bottom; hidden rows left out when visibleOnly.
    static std::vector<std::string> cells(const std::string& html, int column, bool visibleOnly) {
        std::vector<std::string> texts;
        const std::string body = html.substr(html.find("<tbody>"));
        static const std::regex row(R"(<tr([^>]*)>(.*?)</tr>)");
        static const std::regex cell(R"(<td>(.*?)</td>)");
        for (auto r = std::sregex_iterator(body.begin(), body.end(), row); r != std::sregex_iterator(); ++r) {
            if (visibleOnly && (*r)[1].str().find(" hidden") != std::string::npos) continue;
            const std::string content = (*r)[2];
            auto c = std::sregex_iterator(content.begin(), content.end(), cell);
            std::advance(c, column);
            texts.push_back((*c)[1]);
        }
        return texts;
    }
    static std::string totals(const std::string& html) {
        static const std::regex shown(R"(<p id="totals"[^>]*>([^<]*)</p>)");
        std::smatch m;
        return std::regex_search(html, m, shown) ? m[1].str() : std::string("(none)");
    }

    TempDir dir;
    CountingProxy proxy;
};

TEST_F(CataloguePageBrowserTest, OpensWithoutRequestsSortsFiltersAndKeepsTagsAsText) {
    // The proxy sees what a page asks of the network: a page with a picture on the web does.
    std::ofstream(dir / "probe.html") << "<!DOCTYPE html><img src=\"http://203.0.113.7/x.png\">";
    dom("", "probe.html");
    ASSERT_FALSE(proxy.requests().empty()) << "the browser's requests do not reach the proxy";
    const std::size_t probeRequests = proxy.requests().size();

    const std::string opened = dom("");
    EXPECT_EQ(proxy.requests().size(), probeRequests) << proxy.requests().back();
    EXPECT_NE(opened.find("<title>Album catalogue</title>"), std::string::npos);
    EXPECT_EQ(totals(opened).rfind("5 albums, 5 files, ", 0), 0u) << totals(opened);
    // Markup in tags is text: no element made of it, no script run.
    EXPECT_NE(opened.find("<td>&lt;script&gt;document.title='owned'&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(opened.find("<td>&lt;img src=x onerror=\"document.title='owned'\"&gt;</td>"),
              std::string::npos);
    EXPECT_EQ(opened.find("owned</title>"), std::string::npos);

    // A click on "year" twice, as the page's address asks: newest first, no year last.
    const std::string sorted = dom("#sort=-year");
    EXPECT_EQ(cells(sorted, 2, false), (std::vector<std::string>{"2001", "1999", "1985", "1971", ""}));
    EXPECT_NE(sorted.find("aria-sort=\"descending\""), std::string::npos);
    EXPECT_EQ(cells(dom("#sort=artist"), 0, false)[0], "&lt;script&gt;document.title='owned'&lt;/script&gt;");
    EXPECT_EQ(cells(dom("#sort=bitrate"), 8, false),
              (std::vector<std::string>{"96", "128", "128", "192", "320"}));

    const std::string filtered = dom("#filter=bitrate%3C192");
    auto shown = cells(filtered, 0, true);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"&lt;script&gt;document.title='owned'&lt;/script&gt;", "Alpha",
                                               "Gamma"}));
    EXPECT_EQ(totals(filtered).rfind("shown: 3 albums, 3 files, ", 0), 0u) << totals(filtered);
    EXPECT_NE(totals(filtered).find("(of 5 albums)"), std::string::npos) << totals(filtered);
    EXPECT_EQ(cells(dom("#filter=year:1970..1989%20-alpha"), 0, true), (std::vector<std::string>{"Gamma"}));
    const auto requests = proxy.requests();
    for (std::size_t i = probeRequests; i < requests.size(); ++i) ADD_FAILURE() << requests[i];
}

}  // namespace
}  // namespace ploq::test
