/*
 * Tests the file transfers against a local SOAP service that keeps files in memory and logs each
 * file-method call. Each test writes local files under a directory named after the service's port,
 * runs one Open call, closes it at once, and then checks the progress reports, the call log and
 * the stored or downloaded bytes. The 250-byte content with 100-byte chunks gives three chunks, so
 * the expected 40, 80 and 100 come from 100, 200 and 250 bytes. Failures are simulated by the file
 * name "fail-later", by unknown names and by an unreachable port.
 */
#include <callgate/callgate.h>

#include "SoapTestServer.h"

#include <soapline/CBase64.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

using namespace callgate;

// The service's file methods over an in-memory store. A file named
// "fail-later" refuses every chunk after its first one.
class FileService {
public:
    FileService()
        : service("/files.asmx", [this](const std::string& method, const std::string& body) {
              return answer(method, body);
          }) {}

    std::string url() const { return service.url("/files.asmx"); }
    std::string stored(const std::string& name) {
        std::lock_guard lock(mutex);
        return files[name];
    }
    void put(const std::string& name, const std::string& bytes) {
        std::lock_guard lock(mutex);
        files[name] = bytes;
    }
    // "method name position/size" per call, in order.
    std::vector<std::string> log() {
        std::lock_guard lock(mutex);
        return calls;
    }

    soaptest::SoapService service;

private:
    static std::string bytes(const std::string& base64) {
        const auto b = soapline::CBase64::Decode(base64);
        return std::string(b.begin(), b.end());
    }
    static std::string result(const std::string& method, const std::string& text) {
        return "<" + method + "Result>" + text + "</" + method + "Result>";
    }
    // Names are used exactly as they appear in the body, so an escaped name such as "a&amp;b.bin"
    // is stored in its escaped form; files[name] also creates an empty entry for any new name.
    std::string answer(const std::string& method, const std::string& body) {
        using soaptest::element;
        std::lock_guard lock(mutex);
        const std::string name = element(body, "FileName");
        std::string& file = files[name];
        if (method == "CreateBlankFile") {
            calls.push_back(method + " " + name + " " + element(body, "Length"));
            file.assign(std::stoul(element(body, "Length")), '\0');
            return result(method, "true");
        }
        if (method == "UploadFileBytes") {
            calls.push_back(method + " " + name);
            file = bytes(element(body, "Bytes"));
            return result(method, "true");
        }
        if (method == "UploadFileChunkBytes") {
            const std::size_t pos = std::stoul(element(body, "Position"));
            const std::string chunk = bytes(element(body, "Bytes"));
            calls.push_back(method + " " + name + " " + std::to_string(pos) + "/" +
                            std::to_string(chunk.size()));
            // An empty body counts as a failed call for the client, which then stops sending
            // chunks.
            if (name == "fail-later" && pos > 0) return "";
            file.replace(pos, chunk.size(), chunk);
            return result(method, "true");
        }
        if (method == "DownloadFileBytes") {
            calls.push_back(method + " " + name);
            return result(method, soapline::CBase64::Encode(file, 1 << 20));
        }
        if (method == "GetDownFileSize") {
            calls.push_back(method + " " + name);
            // An empty or unknown file gets no result, so the client gets no size and stops.
            return file.empty() ? "" : result(method, std::to_string(file.size()));
        }
        if (method == "DownFileChunkBytes") {
            const std::size_t pos = std::stoul(element(body, "nPos"));
            const std::size_t size = std::stoul(element(body, "nPageSize"));
            calls.push_back(method + " " + name + " " + std::to_string(pos) + "/" +
                            std::to_string(size));
            if (name == "fail-later" && pos > 0) return "";
            return result(method, soapline::CBase64::Encode(file.substr(pos, size), 1 << 20));
        }
        // Any other method gets an empty answer.
        return "";
    }

    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
};

struct Progress {
    std::vector<std::string> events;  // "kind:percent"
    // Checks that every report carries the context passed to Open and a zero last argument, and
    // records the report as "kind:percent".
    ProgressCallback callback() {
        return [this](int kind, void* context, const char* percent, int reserved) {
            EXPECT_EQ(context, this);
            EXPECT_EQ(reserved, 0);
            events.push_back(std::to_string(kind) + ":" + percent);
        };
    }
};

class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A directory per port keeps concurrent test runs from sharing files.
        dir = std::filesystem::temp_directory_path() /
              ("callgate_" + std::to_string(web.service.port()));
        std::filesystem::create_directories(dir);
        // Each i*7 is cut to one byte, so the content holds a zero byte and bytes above 127, which
        // the Base64 round trips must keep.
        for (int i = 0; i < 250; ++i) content += static_cast<char>(i * 7);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    FileService web;
    std::filesystem::path dir;
    std::string content;
};

TEST_F(FileTransferTest, ChunkedUploadReportsEachChunkThenTheEnd) {
    write("up.bin", content);
    Progress progress;
    CUrlFile* t =
        OpenUp_UrlFile(web.url(), path("up.bin"), "a&b.bin", progress.callback(), &progress, 100);
    ASSERT_NE(t, nullptr);
    Close_Url(t);
    // Three chunk reports of kind 1, from 100, 200 and 250 of 250 bytes, are followed by the final
    // kind 0 report.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"1:40", "1:80", "1:100", "0:100"}));
    EXPECT_EQ(web.log(), (std::vector<std::string>{"CreateBlankFile a&amp;b.bin 250",
                                                   "UploadFileChunkBytes a&amp;b.bin 0/100",
                                                   "UploadFileChunkBytes a&amp;b.bin 100/100",
                                                   "UploadFileChunkBytes a&amp;b.bin 200/50"}));
    EXPECT_EQ(web.stored("a&amp;b.bin"), content);
    // Every SOAP action is the configured file namespace followed by the method name.
    for (const auto& call : web.service.calls())
        EXPECT_EQ(call.action, FileServiceNamespace() + soaptest::methodOf(call.action));
}

TEST_F(FileTransferTest, ChunkedDownloadReportsTheOffsetBeforeEachChunk) {
    web.put("down.bin", content);
    // The local file starts with other bytes, which shows that the download truncates it.
    write("down.bin", "old contents that are longer than nothing");
    Progress progress;
    Close_Url(OpenDown_UrlFile(web.url(), path("down.bin"), "down.bin", progress.callback(),
                               &progress, 100));
    // Each chunk reports its start offset, 0, 100 and 200 of 250, and the final 100 follows.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"0:0", "0:40", "0:80", "0:100"}));
    EXPECT_EQ(read("down.bin"), content);
    EXPECT_EQ(web.log().back(), "DownFileChunkBytes down.bin 200/50");
}

TEST_F(FileTransferTest, WholeFileBothWays) {
    write("whole.bin", content);
    Progress up, down;
    Close_Url(OpenUp_UrlFile(web.url(), path("whole.bin"), "whole.bin", up.callback(), &up, -1));
    // The whole-file upload reports once, with kind 1.
    EXPECT_EQ(up.events, std::vector<std::string>{"1:100"});
    EXPECT_EQ(web.stored("whole.bin"), content);

    Close_Url(
        OpenDown_UrlFile(web.url(), path("copy.bin"), "whole.bin", down.callback(), &down, -1));
    EXPECT_EQ(down.events, std::vector<std::string>{"0:100"});
    EXPECT_EQ(read("copy.bin"), content);

    // Without a callback the transfer still runs.
    Close_Url(OpenDown_UrlFile(web.url(), path("quiet.bin"), "whole.bin", nullptr, nullptr, -1));
    EXPECT_EQ(read("quiet.bin"), content);
}

TEST_F(FileTransferTest, FailuresShowOnlyInTheCallbacks) {
    // An upload whose second chunk fails still ends with the final report.
    write("f.bin", content);
    Progress up;
    Close_Url(OpenUp_UrlFile(web.url(), path("f.bin"), "fail-later", up.callback(), &up, 100));
    // The first chunk succeeds and reports 40; the second gets an empty answer, so only the final
    // report follows.
    EXPECT_EQ(up.events, (std::vector<std::string>{"1:40", "0:100"}));

    web.put("fail-later", content);
    Progress down;
    Close_Url(
        OpenDown_UrlFile(web.url(), path("f2.bin"), "fail-later", down.callback(), &down, 100));
    // The first chunk is written and reports its start offset 0; the chunk at 100 fails, so the
    // file holds only the first 100 bytes.
    EXPECT_EQ(down.events, (std::vector<std::string>{"0:0", "0:100"}));
    EXPECT_EQ(read("f2.bin"), content.substr(0, 100));

    // No size from the service: nothing else happens.
    Progress none;
    Close_Url(
        OpenDown_UrlFile(web.url(), path("n.bin"), "no-such-file", none.callback(), &none, 100));
    // GetDownFileSize answers nothing for an unknown name, so no chunk is asked for and no report
    // is made.
    EXPECT_TRUE(none.events.empty());

    // A local file that cannot be opened: no call, no callback.
    const std::size_t callsBefore = web.log().size();
    Progress missing;
    CUrlFile* t =
        OpenUp_UrlFile(web.url(), path("missing.bin"), "m", missing.callback(), &missing, 100);
    // The object is still returned and must be closed, even though nothing was sent.
    EXPECT_NE(t, nullptr);
    Close_Url(t);
    EXPECT_TRUE(missing.events.empty());
    EXPECT_EQ(web.log().size(), callsBefore);

    // No service at all: a whole-file download reports nothing.
    Progress gone;
    Close_Url(
        OpenDown_UrlFile("http://127.0.0.1:1/", path("g.bin"), "x", gone.callback(), &gone, -1));
    // RunFunc fails on a port with no listener, so answered stays false.
    EXPECT_TRUE(gone.events.empty()) << "the whole-file download reports only when answered";
}

}  // namespace
