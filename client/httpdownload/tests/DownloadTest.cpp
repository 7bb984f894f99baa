// The downloader against real servers on loopback: cpp-httplib for the
// ordinary answers, a raw server for answers no proper server gives.
#include <gtest/gtest.h>
#include <httpdownload/httpdownload.h>

#include <filesystem>
#include <mutex>
#include <random>

#include <testsupport/HttplibServer.h>
#include "TestServers.h"

using httpdownload::HttpDownload;
using namespace testpeers;
namespace fs = std::filesystem;

namespace {

// The same seed always gives the same bytes, so each run serves identical content.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

const std::string kModified = "Tue, 06 Jun 2006 10:00:00 GMT";

// Serves one file at several places and records every request.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 100 * 1024 + 17 gives 102417 bytes. The resume test's numbers below are built on this
        // size.
        body = randomBytes(100 * 1024 + 17, 7);
        // Every file route sends the same fixed Last-Modified, so the written file's time can be
        // checked against one known date.
        auto file = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("Last-Modified", kModified);
            res.set_content(body, "application/octet-stream");
        };
        // Builds a 302 handler for a given Location. The server records the request before
        // answering, so the redirect test can count both hops.
        auto redirect = [this](const std::string& location) {
            return [this, location](const httplib::Request& req, httplib::Response& res) {
                record(req);
                res.status = 302;
                res.set_header("Location", location);
            };
        };
        http.server.Get("/files/f.bin", file);
        http.server.Get("/a/x/y.swf", file);
        http.server.Get("/a/b/y.swf", file);
        http.server.Get("/a/b/c.swf", redirect("../x/y.swf"));
        http.server.Get("/a/b/d.swf", redirect("y.swf"));
        http.server.Get("/a/b/e.swf", redirect("/files/f.bin"));
        // The Location uses backslashes, and the redirect test expects it to resolve to the same
        // path as "/files/f.bin".
        http.server.Get("/a/b/g.swf", redirect("\\files\\f.bin"));
        // Redirects to itself forever. This is used to check that the redirect limit ends the
        // download.
        http.server.Get("/loop", redirect("/loop"));
        http.server.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
        });
        http.server.Get("/busy", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 503;
        });
        // Sent chunked with no Content-Length. The failure test expects this to give Failed.
        http.server.Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
        });
        http.start();
        // The Location here is an absolute URL built from http.url, and this route is added only
        // after start().
        http.server.Get("/abs", redirect(http.url("/files/f.bin")));
        local = dir.file("out.swf");
    }

    // Handlers run on the server's threads while the test reads from its own, so both sides take
    // the mutex. taken() returns a copy, which is safe to read after the lock is released.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        requests.push_back(req);
    }
    std::vector<httplib::Request> taken() {
        std::lock_guard lock(mutex);
        return requests;
    }

    std::string body;
    HttplibServer http;
    TempFolder dir;
    std::string local;
    std::mutex mutex;
    std::vector<httplib::Request> requests;
};

TEST_F(DownloadTest, PlainDownloadWritesTheFileWithTheServersTimeAndHeaders) {
    HttpDownload d;
    std::vector<int> kinds;
    d.setProgress([&](const httpdownload::Progress& p) {
        kinds.push_back(p.kind);
        EXPECT_EQ(p.fileName, "f.bin");
    });
    // The URL is padded with spaces to show that they are trimmed before parsing.
    ASSERT_EQ(d.Download("  " + http.url("/files/f.bin") + " ", local, true), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
    // The temporary ".down" file is renamed or removed on success, so none may remain.
    EXPECT_FALSE(fs::exists(local + ".down"));
    EXPECT_EQ(d.totalSize(), static_cast<int64_t>(body.size()));
    ASSERT_GE(kinds.size(), 4u);
    // Only the order of the first three progress kinds is fixed. Any later kinds are not checked.
    EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 3), (std::vector<int>{2, 1, 3}));

    // The expected time is the Last-Modified date read as local time. tm_mon 5 is June because tm
    // months count from zero, and tm_isdst -1 lets mktime decide daylight saving.
    std::tm tm{};
    tm.tm_year = 2006 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 6;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    const auto expected = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(std::chrono::file_clock::to_sys(fs::last_write_time(local)), expected);

    // The first recorded request shows what a plain download sends: no Range because nothing was
    // partial, and no Referer because there was no redirect.
    const auto req = taken().at(0);
    EXPECT_EQ(req.get_header_value("Host"), "127.0.0.1");  // the name alone, even on another port
    EXPECT_EQ(req.get_header_value("User-Agent"), "HttpDownload/2.0");
    EXPECT_EQ(req.get_header_value("Connection"), "close");
    EXPECT_FALSE(req.has_header("Range"));
    EXPECT_FALSE(req.has_header("Referer"));
}

TEST_F(DownloadTest, RedirectsLeadToTheRightPathAndCarryTheOldUrlAsReferer) {
    struct Case {
        std::string from, finalPath;
    } cases[] = {
        {"/a/b/c.swf", "/a/x/y.swf"},    // "../x/y.swf"
        {"/a/b/d.swf", "/a/b/y.swf"},    // "y.swf"
        {"/a/b/e.swf", "/files/f.bin"},  // "/files/f.bin"
        {"/a/b/g.swf", "/files/f.bin"},  // backslashes
        {"/abs", "/files/f.bin"},        // an absolute URL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case is a fresh download, so exactly two requests must be seen: the redirect and
        // its target.
        requests.clear();
        HttpDownload d;
        ASSERT_EQ(d.Download(http.url(c.from), local, true), HttpDownload::Done);
        EXPECT_EQ(readFile(local), body);
        const auto reqs = taken();
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[1].path, c.finalPath);
        EXPECT_EQ(reqs[1].get_header_value("Referer"), http.url(c.from));
        // url() reports the final address after redirects, not the one passed in.
        EXPECT_EQ(d.url(), http.url(c.finalPath));
    }
}

TEST_F(DownloadTest, FailuresGiveThreeAndLeaveNoFile) {
    const std::string cases[] = {"/missing", "/busy", "/loop", "/chunked"};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        HttpDownload d;
        EXPECT_EQ(d.Download(http.url(path), local, true), HttpDownload::Failed);
        // After a failure the target file must not exist. A failed download never leaves a partial
        // result under the final name.
        EXPECT_FALSE(fs::exists(local));
    }
    // A redirect loop ends after the first request and ten redirects.
    requests.clear();
    HttpDownload d;
    EXPECT_EQ(d.Download(http.url("/loop"), local, true), HttpDownload::Failed);
    EXPECT_EQ(taken().size(), static_cast<std::size_t>(HttpDownload::kMaxRedirects + 1));
}

TEST_F(DownloadTest, UrlsThatCannotBeFetched) {
    // The cases are: an empty URL, a blank URL, a scheme other than http, no path, a port above
    // 65535, and a URL with a line break followed by an injected header.
    const std::string cases[] = {"",
                                 "   ",
                                 "ftp://127.0.0.1/x",
                                 "http://127.0.0.1",
                                 "http://127.0.0.1:99999/x",
                                 "http://127.0.0.1/a\r\nX: y"};
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        HttpDownload d;
        EXPECT_EQ(d.Download(url, local, true), HttpDownload::Failed);
    }
    HttpDownload d;
    // A destination made only of blanks fails even though the URL is good.
    EXPECT_EQ(d.Download(http.url("/files/f.bin"), "  ", true), HttpDownload::Failed);
    // Without a scheme "http://" is put in front.
    const std::string bare = http.url("/files/f.bin").substr(7);
    EXPECT_EQ(d.Download(bare, local, true), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
}

TEST_F(DownloadTest, ResumesAPartialTemporaryFileWithRange) {
    // 1000 bytes are already in the temporary file. With force off, the request asks for
    // "bytes=1000-". The length reported by the response is 102417 - 1000 = 101417, while the
    // total stays at 102417.
    writeFile(local + ".down", body.substr(0, 1000));
    HttpDownload d;
    ASSERT_EQ(d.Download(http.url("/files/f.bin"), local, false), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
    EXPECT_TRUE(d.resumeAccepted());
    EXPECT_EQ(d.contentLength(), static_cast<int64_t>(body.size() - 1000));
    EXPECT_EQ(d.totalSize(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(taken().at(0).get_header_value("Range"), "bytes=1000-");
}

TEST_F(DownloadTest, ForcedDownloadNeitherResumesNorKeepsAStaleLongerTemporaryFile) {
    // The stale temporary file is 5000 bytes longer than the real body. A forced download must
    // send no Range, and the result must match the body exactly.
    writeFile(local + ".down", std::string(body.size() + 5000, 'x'));
    HttpDownload d;
    ASSERT_EQ(d.Download(http.url("/files/f.bin"), local, true), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
    EXPECT_FALSE(taken().at(0).has_header("Range"));
}

TEST_F(DownloadTest, AnUpToDateFileIsLeftAloneUnlessForced) {
    HttpDownload d;
    ASSERT_EQ(d.Download(http.url("/files/f.bin"), local, true), HttpDownload::Done);
    const auto time = fs::last_write_time(local);
    // Same size and same time as the server's answer, with force off, gives UpToDate. The file's
    // time is unchanged and no temporary file is created.
    EXPECT_EQ(d.Download(http.url("/files/f.bin"), local, false), HttpDownload::UpToDate);
    EXPECT_EQ(fs::last_write_time(local), time);
    EXPECT_FALSE(fs::exists(local + ".down"));
    // Another size is not up to date.
    writeFile(local, "short");
    fs::last_write_time(local, time);
    EXPECT_EQ(d.Download(http.url("/files/f.bin"), local, false), HttpDownload::Done);
    EXPECT_EQ(readFile(local), body);
}

TEST_F(DownloadTest, TheStopFlagEndsTheDownloadWithTwo) {
    HttpDownload d;
    d.setProgress([&](const httpdownload::Progress& p) {
        // Calling stop() from the progress callback, once bytes have been written, ends the
        // transfer partway.
        if (p.bytesWritten > 0) d.stop();
    });
    EXPECT_EQ(d.Download(http.url("/files/f.bin"), local, true), HttpDownload::Stopped);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_TRUE(fs::exists(local + ".down"));  // kept for a later resume
}

TEST_F(DownloadTest, LimitedRetriesAskAgainThenGiveUp) {
    HttpDownload d;
    // With these retry settings the busy path is asked three times in all before Failed.
    d.setRetry(httpdownload::RetryMode::Limited, 0, 1);
    EXPECT_EQ(d.Download(http.url("/busy"), local, true), HttpDownload::Failed);
    EXPECT_EQ(taken().size(), 3u);
}

// Answers no proper server gives.
TEST(RawAnswerTest, BadAnswersFailCleanly) {
    // Each answer is broken in one way: a non-numeric, negative or zero length; a redirect without
    // Location or with an empty host; a non-numeric or missing status; a 2000-byte header line; or
    // nothing at all.
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: http://\r\n\r\n",
        "HTTP/1.1 2xx OK\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nX: " + std::string(2000, 'a') + "\r\nContent-Length: 3\r\n\r\nabc",
        "",
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.substr(0, 60));
        RawServer server([&](int fd, int) {
            readHead(fd);
            writeAll(fd, answer);
        });
        TempFolder dir;
        HttpDownload d;
        // Short timeouts keep a broken answer from holding a case open for long.
        d.setTimeouts(2000, 2000, 2000);
        EXPECT_EQ(d.Download("http://127.0.0.1:" + std::to_string(server.port()) + "/f",
                             dir.file("f"), true),
                  HttpDownload::Failed);
    }
}

TEST(RawAnswerTest, ABodyLongerThanAnnouncedIsCutAtTheAnnouncedLength) {
    RawServer server([](int fd, int) {
        readHead(fd);
        // Content-Length is 5 but more bytes follow, and only the first five are kept.
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more");
    });
    TempFolder dir;
    HttpDownload d;
    ASSERT_EQ(
        d.Download("http://127.0.0.1:" + std::to_string(server.port()) + "/f", dir.file("f"), true),
        HttpDownload::Done);
    EXPECT_EQ(readFile(dir.file("f")), "hello");
}

TEST(RawAnswerTest, ALostBodyIsAskedForAgainFromWhereItStopped) {
    const std::string body = randomBytes(30000, 3);
    std::mutex mutex;
    std::vector<std::string> heads;
    RawServer server([&](int fd, int index) {
        {
            std::lock_guard lock(mutex);
            heads.push_back(readHead(fd));
        }
        // The first connection announces 30000 bytes but closes after 12000. The second must carry
        // "Range: bytes=12000-" and receives the remaining 18000, for a total of 12000 + 18000 =
        // 30000.
        if (index == 0) {
            writeAll(fd,
                     "HTTP/1.1 200 OK\r\nContent-Length: 30000\r\n\r\n" + body.substr(0, 12000));
        } else {
            writeAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: 18000\r\n\r\n" +
                             body.substr(12000));
        }
    });
    TempFolder dir;
    HttpDownload d;
    ASSERT_EQ(d.Download("http://127.0.0.1:" + std::to_string(server.port()) + "/f", dir.file("f"),
                         false),
              HttpDownload::Done);
    EXPECT_EQ(readFile(dir.file("f")), body);
    std::lock_guard lock(mutex);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_NE(heads[1].find("Range: bytes=12000-\r\n"), std::string::npos);
}

TEST(RawAnswerTest, AServerThatAlwaysDropsTheBodyIsGivenUpOn) {
    RawServer server([](int fd, int) {
        readHead(fd);
        // The head promises 100 bytes, but the connection closes with none sent. The download is
        // tried kMaxImmediateRepeats + 1 times, then gives Failed.
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    });
    TempFolder dir;
    HttpDownload d;
    EXPECT_EQ(
        d.Download("http://127.0.0.1:" + std::to_string(server.port()) + "/f", dir.file("f"), true),
        HttpDownload::Failed);
    EXPECT_EQ(server.connections(), HttpDownload::kMaxImmediateRepeats + 1);
}

TEST(RawAnswerTest, NothingListeningFails) {
    TempFolder dir;
    HttpDownload d;
    // freePort gives a port with nothing listening on it, so the connection itself is refused.
    EXPECT_EQ(
        d.Download("http://127.0.0.1:" + std::to_string(freePort()) + "/f", dir.file("f"), true),
        HttpDownload::Failed);
}

}  // namespace
