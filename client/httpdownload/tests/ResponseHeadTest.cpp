// URLs, Location values, dates and status lines read without a network.
#include <gtest/gtest.h>
#include <httpdownload/httpdownload.h>

using namespace httpdownload;

namespace {

TEST(UrlTest, ReadsHostPortAndPath) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://example.test/a/b.swf", true, "example.test", 80, "/a/b.swf"},
        {"HTTP://h:8080/", true, "h", 8080, "/"},
        {"  http://h/x?y=1 \r\n", true, "h", 80, "/x?y=1"},
        {"http://h", false, "", 0, ""},
        {"https://h/x", true, "h", 443, "/x"},
        {"HTTPS://h:8443/x", true, "h", 8443, "/x"},
        {"ftp://h/x", false, "", 0, ""},
        {"h/x", false, "", 0, ""},
        {"http:///x", false, "", 0, ""},
        {"http://h:/x", false, "", 0, ""},
        {"http://h:0/x", false, "", 0, ""},
        {"http://h:65536/x", false, "", 0, ""},
        {"http://h:8a/x", false, "", 0, ""},
        {"http://h/x\ny", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parts = parseUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->path, c.path);
        // secure is expected exactly for ports 443 and 8443, the only ports the https cases use.
        EXPECT_EQ(parts->secure, c.port == 443 || c.port == 8443);
    }
}

TEST(LocationTest, ResolvesAbsoluteRootedAndRelativeValues) {
    struct Case {
        const char* current;
        const char* location;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"http://h/a/b/c.swf", "../x/y.swf", "http://h/a/x/y.swf"},
        {"http://h:81/a/b/c.swf", "y.swf", "http://h:81/a/b/y.swf"},
        {"http://h:81/a/b/c.swf", "/z/q.swf", "http://h:81/z/q.swf"},
        {"http://h/a/b/c.swf", "..\\..\\q.swf", "http://h/q.swf"},
        {"http://h/a/b/c.swf", "../../../../q.swf", "http://h/q.swf"},  // not above the root
        {"http://h/a/b/c.swf", "Http://other:90/w", "Http://other:90/w"},
        {"http://h/a/b/c.swf", "http://", nullptr},
        {"http://h/a/b/c.swf", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto r = resolveLocation(c.current, c.location);
        if (!c.expected) {
            EXPECT_FALSE(r.has_value());
        } else {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, c.expected);
        }
    }
}

// Month is taken as 1 to 12 and shifted to tm's count from zero. tm_isdst -1 lets mktime settle
// daylight saving, and the result is a time_t for that local calendar time.
std::time_t local(int y, int mon, int d, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(DateTest, ReadsTheDateAsLocalTime) {
    EXPECT_EQ(parseHttpDate("Tue, 06 Jun 2006 10:00:00 GMT"), local(2006, 6, 6, 10, 0, 0));
    // Month names match regardless of case. The next line shows that an unknown name falls back to
    // January instead of failing.
    EXPECT_EQ(parseHttpDate("Sat, 29 OCT 1994 19:43:31 GMT"), local(1994, 10, 29, 19, 43, 31));
    EXPECT_EQ(parseHttpDate("Sat, 29 Xyz 1994 19:43:31 GMT"), local(1994, 1, 29, 19, 43, 31));
    // Without the weekday and comma the date is refused, as is a string cut off after them.
    EXPECT_FALSE(parseHttpDate("29 Oct 1994 19:43:31 GMT").has_value());
    EXPECT_FALSE(parseHttpDate("Sat, ").has_value());
}

TEST(HeadTest, StatusDecidesTheOutcome) {
    const std::time_t now = 1000;
    struct Case {
        std::string head;
        HeadOutcome outcome;
        int64_t length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\ncontent-length: 42\r\n", HeadOutcome::Ok, 42},
        {"HTTP/1.1 206 Partial Content\r\nContent-Length: 7\r\n", HeadOutcome::Ok, 7},
        {"HTTP/1.1 200 OK\r\n", HeadOutcome::Failed, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n", HeadOutcome::Failed, 0},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n", HeadOutcome::Failed, 0},
        {"HTTP/1.1 500 Oops\r\n", HeadOutcome::Retry, 0},
        {"HTTP/1.1 503 Busy\r\n", HeadOutcome::Retry, 0},
        {"HTTP/1.1 301 Moved\r\nLOCATION: /n\r\n", HeadOutcome::Redirect, 0},
        {"HTTP/1.1 301 Moved\r\n", HeadOutcome::Failed, 0},
        {"HTTP/1.1 200\r\nContent-Length: 1\r\n", HeadOutcome::Failed, 0},
        {"garbage", HeadOutcome::Failed, 0},
        {"", HeadOutcome::Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const auto r = interpretHead(c.head, "http://h/o", now);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.contentLength, c.length);
    }
    const auto moved =
        interpretHead("HTTP/1.1 302 Found\r\nLocation: /N/x.swf\r\n", "http://h/o", now);
    EXPECT_EQ(moved.newUrl, "http://h/N/x.swf");  // letter case as sent
    const auto dated = interpretHead(
        "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nLast-Modified: Tue, 06 Jun 2006 10:00:00 GMT\r\n",
        "http://h/o", now);
    EXPECT_EQ(dated.lastModified, local(2006, 6, 6, 10, 0, 0));
    // Without Last-Modified, lastModified falls back to the given now (1000).
    EXPECT_EQ(
        interpretHead("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "http://h/o", now).lastModified,
        now);
}

}  // namespace
