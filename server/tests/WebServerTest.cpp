// The HTTP side: files from the web root, nothing outside it, and
// registered handlers, against a real listener on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "WebServer.h"
#include "zeviserver/EmbeddedServer.h"

namespace fs = std::filesystem;
using namespace zeviserver;

namespace {

// Each test gets its own folder, named after the process id and the test. It holds a web root and,
// one level above that root, secret.txt, which the escape attempts try to reach. TearDown deletes
// the whole folder.
class WebRootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        top = fs::temp_directory_path() /
              ("zevi-web-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(top / "root" / "MF");
        write(top / "root" / "default.aspx", "<html>start</html>");
        write(top / "root" / "MF" / "a.swf", "FWS");
        write(top / "secret.txt", "outside");
    }
    void TearDown() override { fs::remove_all(top); }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path top;
};

TEST_F(WebRootFixture, ServesFilesOfTheRootAndNothingOutsideIt) {
    WebServer web((top / "root").string());
    // The handler echoes the method, path, SOAPAction header, remote address and body. It looks
    // the header up in lower case while the client sends "SOAPAction", so header names must match
    // regardless of case.
    web.handlePost("/svc/Vo.asmx", [](const WebRequest& r) {
        WebResponse out;
        out.contentType = "text/xml";
        out.body = r.method + " " + r.path + " " + r.header("soapaction") + " " + r.remoteAddress +
                   " " + r.body;
        return out;
    });
    std::string error;
    // Port 0 takes any free port, and port() reports the one actually bound.
    ASSERT_TRUE(web.start("127.0.0.1", 0, &error)) << error;
    ASSERT_NE(web.port(), 0);
    httplib::Client client("127.0.0.1", web.port());

    auto page = client.Get("/default.aspx");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<html>start</html>");
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    auto movie = client.Get("/MF/a.swf");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->body, "FWS");

    // These are dot-dot paths, both plain and percent-encoded in either letter case, plus one file
    // that does not exist. Each must get a non-200 answer that does not contain the outside file's
    // text.
    for (const char* path : {"/../secret.txt", "/MF/../../secret.txt", "/%2e%2e/secret.txt",
                             "/MF/%2E%2E/%2E%2E/secret.txt", "/missing.html"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
    }

    httplib::Headers headers{{"SOAPAction", "\"urn:x/GetSQL\""}};
    auto answer = client.Post("/svc/Vo.asmx", headers, "body", "text/xml");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "POST /svc/Vo.asmx \"urn:x/GetSQL\" 127.0.0.1 body");
    // The registered path is literal, not a pattern.
    auto other = client.Post("/svc/VoXasmx", headers, "body", "text/xml");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    web.stop();
}

TEST_F(WebRootFixture, EmbeddedServerStartsItsHttpSideOnlyWhenAsked) {
    // Without httpPort set, the embedded server opens no HTTP listener and httpPort() reports 0.
    ServerOptions off;
    off.port = 0;
    EmbeddedServer quiet(off);
    ASSERT_TRUE(quiet.start());
    EXPECT_EQ(quiet.httpPort(), 0);
    quiet.stop();

    ServerOptions on;
    on.port = 0;
    // An httpPort of 0 plus a webRoot starts the HTTP side on any free port.
    on.httpPort = 0;
    on.webRoot = (top / "root").string();
    EmbeddedServer server(on);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    ASSERT_NE(server.httpPort(), 0);
    httplib::Client client("127.0.0.1", server.httpPort());
    auto page = client.Get("/default.aspx");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<html>start</html>");
    server.stop();
    // After stop() the listener is gone, so the request gets no response.
    EXPECT_FALSE(client.Get("/default.aspx"));
}

}  // namespace
