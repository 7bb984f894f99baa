/*
 * Runs CUpdateClass, the flat exports and CRunPagRong against a loopback server that serves an
 * update list and the files it names. Each list record's url and ver fields give a download
 * address and its version. PostUpdate fetches the list, queues one entry per file name and
 * downloads each file into the update folder. It reports through optional progress bar, status
 * text and list box interfaces, and Log implements all three to record every call in order. Each
 * test's folder is named after its server port and is removed in TearDown.
 */
#include <soapline/CRunPagRong.h>
#include <soapline/CUpdateClass.h>
#include <soapline/FlatExports.h>

#include "SoapTestServer.h"

#include <platform/Gbk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace soapline;

// Records each call as one line, in call order. SetText converts from GBK so that expectations can
// be written as UTF-8 text.
struct Log : UpdateProgressBar, UpdateStatusText, UpdateListBox {
    std::vector<std::string> events;
    void SetRange(int lo, int hi) override {
        events.push_back("range " + std::to_string(lo) + "-" + std::to_string(hi));
    }
    void SetPos(int p) override { events.push_back("pos " + std::to_string(p)); }
    void SetText(const std::string& t) override {
        events.push_back("text " + platform::gbk::toUtf8(t));
    }
    void Clear() override { events.push_back("clear"); }
    void Add(const std::string& item) override { events.push_back("add " + item); }
    void RemoveFirst() override { events.push_back("remove"); }
};

// Builds one list record; the url and ver fields carry what the tests check.
std::string fileEntry(const std::string& url, const std::string& value) {
    return "<file><id>0</id><url>" + url + "</url><kind/><ver>" + value + "</ver></file>";
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // At 40000 bytes the file is long enough to arrive in several pieces of the download loop.
        big = std::string(40000, 'z');
        web.server.Post("/list", [this](const httplib::Request& req, httplib::Response& res) {
            listBody = req.body;
            res.set_content(listXml, "text/xml");
        });
        web.server.Get("/files/a.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("AAAA", "application/octet-stream");
        });
        web.server.Get("/files/big.bin",
                       [this](const httplib::Request& req, httplib::Response& res) {
                           agent = req.get_header_value("User-Agent");
                           res.set_content(big, "application/octet-stream");
                       });
        // A chunked answer has no Content-Length, so the download cannot know its size in advance.
        web.server.Get("/files/chunked.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t, httplib::DataSink& sink) {
                                                 sink.write("CH", 2);
                                                 sink.done();
                                                 return true;
                                             });
        });
        web.start();
        // Tests run side by side: each downloads into a folder of its own.
        folderName = "UpdateFile-test-" + std::to_string(web.port());
        folder = CUpdateClass::GetAppPath() + folderName + "/";
        update.SetPathName(folderName);
    }
    // Removing the whole folder keeps one test's downloads from reaching the next.
    void TearDown() override { std::filesystem::remove_all(folder); }

    soaptest::LoopbackServer web;
    std::string listXml, listBody, big, agent, folderName, folder;
    CUpdateClass update;
};

TEST_F(UpdateTest, SameFileNameTwiceIsQueuedOnceAndDownloadsShowProgress) {
    listXml = "<list>" + fileEntry(web.url("/files/big.bin"), "v1") +
              fileEntry(web.url("/other/big.bin"), "v2") +
              fileEntry(web.url("/files/chunked.bin"), "v3") + "</list>";
    // The folder exists before any download, and a default CUpdateClass uses UpdateFile under the
    // application path.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(CUpdateClass().PathName(), CUpdateClass::GetAppPath() + "UpdateFile/");

    StringArray urls, values;
    // GetUpdateFile posts "ask" as the list request body and keeps the first record for each file
    // name. The second big.bin comes from another path and is dropped, which leaves v1 and v3.
    ASSERT_TRUE(update.GetUpdateFile(web.url("/list"), "ask", urls, values));
    EXPECT_EQ(urls, (StringArray{web.url("/files/big.bin"), web.url("/files/chunked.bin")}));
    EXPECT_EQ(values, (StringArray{"v1", "v3"}));
    EXPECT_EQ(listBody, "ask");

    Log log;
    StringArray names, seconds;
    ASSERT_TRUE(update.PostUpdate(web.url("/list"), "ask", &log, &log, &log, &names, &seconds));
    EXPECT_EQ(names, (StringArray{"big.bin", "chunked.bin"}));
    EXPECT_EQ(seconds, (StringArray{"v1", "v3"}));
    // 40000 bytes: range 0..3, pieces of 16384; no length: range 0..1.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"clear", "add big.bin", "add chunked.bin",
                                        "text 正在下载文件:big.bin", "range 0-3", "pos 1", "pos 2",
                                        "pos 3", "pos 3", "remove", "text 正在下载文件:chunked.bin",
                                        "range 0-1", "pos 1", "pos 1", "remove", "text 更新完毕"}));
    EXPECT_EQ(readFile(folder + "big.bin"), big);
    EXPECT_EQ(readFile(folder + "chunked.bin"), "CH");
    EXPECT_EQ(agent.rfind("Agent", 0), 0u);
}

TEST_F(UpdateTest, FailedDownloadStopsAndEmptyListFinishes) {
    listXml = "<list>" + fileEntry(web.url("/files/a.bin"), "1") +
              fileEntry(web.url("/files/missing.bin"), "2") +
              fileEntry(web.url("/files/chunked.bin"), "3") + "</list>";
    Log log;
    // missing.bin answers 404, so PostUpdate stops and returns false. Its text is the last event,
    // only a.bin was removed from the list box, and chunked.bin is never started. A null progress
    // bar and null name outputs are accepted.
    EXPECT_FALSE(update.PostUpdate(web.url("/list"), "", nullptr, &log, &log, nullptr, nullptr));
    EXPECT_EQ(log.events.back(), "text 正在下载文件:missing.bin");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "remove"), 1);
    EXPECT_EQ(readFile(folder + "a.bin"), "AAAA");

    listXml = "<list/>";
    log.events.clear();
    // The flat export GetNewFile follows the same flow: an empty list clears the box and reports
    // completion at once.
    EXPECT_TRUE(GetNewFile(web.url("/list"), "", nullptr, &log, &log, nullptr, nullptr));
    EXPECT_EQ(log.events, (std::vector<std::string>{"clear", "text 更新完毕"}));

    // Without a list box nothing is queued.
    listXml = "<list>" + fileEntry(web.url("/files/a.bin"), "1") + "</list>";
    StringArray names{"stale"};
    // With no list box, the call still succeeds and the names output comes back empty.
    EXPECT_TRUE(
        update.PostUpdate(web.url("/list"), "", nullptr, nullptr, nullptr, &names, nullptr));
    EXPECT_TRUE(names.empty());

    // No handler serves /nolist, so the list fetch fails and PostUpdate returns false.
    EXPECT_FALSE(
        update.PostUpdate(web.url("/nolist"), "", nullptr, nullptr, &log, nullptr, nullptr));
}

TEST_F(UpdateTest, HaveNewLooksAtTheFirstRecordsUrl) {
    listXml = "<list>" + fileEntry("http://x/new.exe", "2") + "</list>";
    // HaveNew answers true when the first record names a non-empty url; an empty url or an empty
    // list gives false.
    EXPECT_TRUE(HaveNew(web.url("/list").c_str(), "ver=1"));
    listXml = "<list>" + fileEntry("", "2") + "</list>";
    EXPECT_FALSE(HaveNew(web.url("/list").c_str(), "ver=1"));
    listXml = "<list/>";
    EXPECT_FALSE(HaveNew(web.url("/list").c_str(), "ver=1"));
}

TEST_F(UpdateTest, PageRecordsHoldTwentyFieldsAndTheirParts) {
    std::string wide = "<list><e>";
    for (int i = 0; i < 25; ++i) wide += "<f>" + std::to_string(i) + "</f>";
    wide += "</e><e><g><p>1</p><p>2</p></g></e><e>solo</e></list>";
    CRunPagRong page;
    // ReadPage makes one record per child of the list. Each field holds every text under its
    // child, so a <g> with two <p> gives {"1", "2"}. A record keeps at most 20 fields, so the last
    // five of the 25 are dropped.
    page.ReadPage(wide);
    ASSERT_EQ(page.GetOutCount(), 3);
    EXPECT_EQ(page.GetOneRecord(0)->count, 20);
    EXPECT_EQ(page.GetOneRecord(0)->values[19], StringArray{"19"});
    EXPECT_EQ(page.GetOneRecord(1)->values[0], (StringArray{"1", "2"}));
    EXPECT_EQ(page.GetOneRecord(2)->count, 1);
    EXPECT_EQ(page.GetOneRecord(2)->values[0], StringArray{"solo"});
    // An index past the last record gives nullptr.
    EXPECT_EQ(page.GetOneRecord(3), nullptr);
}

TEST_F(UpdateTest, RawFormAndCookieFetches) {
    web.server.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Seen", req.get_header_value("Content-Type"));
        res.set_content("echo " + req.body, "text/plain");
    });
    web.server.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", "s=" + req.get_header_value("Cookie") + "+");
        res.set_content(std::string("body\0tail", 9), "text/plain");
    });
    CRunPagRong page;
    std::string body, headers;
    // RunForm posts the form as urlencoded and returns the response headers as text, where the
    // echoed X-Seen shows the content type that was sent.
    ASSERT_TRUE(page.RunForm(web.url("/form"), "a=1", body, headers));
    EXPECT_EQ(body, "echo a=1");
    EXPECT_NE(headers.find("X-Seen: application/x-www-form-urlencoded"), std::string::npos);

    std::string cookie = "k=v";
    // RunGetUrl sends `cookie` and replaces it with the Set-Cookie value; the body stops at the
    // embedded zero byte.
    ASSERT_TRUE(page.RunGetUrl(web.url("/cookie"), body, cookie));
    EXPECT_EQ(body, "body");
    EXPECT_EQ(cookie, "s=k=v+");
    // A failed fetch returns false and leaves the cookie as it was.
    EXPECT_FALSE(page.RunGetUrl(web.url("/none"), body, cookie));
    EXPECT_EQ(cookie, "s=k=v+");
}

}  // namespace
