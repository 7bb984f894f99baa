#pragma once
// A real HTTP server on a free loopback port for the web-service tests, and
// helpers to answer SOAP calls the way the web service does.

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soaptest {

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Returns once the server thread accepts connections (stop() before that
    // would not reach it).
    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

// What the service saw of one SOAP call.
struct SoapCall {
    std::string target;  // path and query
    std::string action;
    std::string contentType;
    std::string body;
};

inline std::string soapAnswer(const std::string& method, const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
           "<" +
           method + "Response xmlns=\"urn:zevi/\">" + inner + "</" + method +
           "Response>"
           "</soap:Body></soap:Envelope>";
}

// A serialised dataset: the schema naming `columns`, then the rows.
inline std::string dataSet(const std::vector<std::string>& columns, const std::string& rowsXml) {
    std::string schema =
        "<xs:schema id=\"Answer\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:ds=\"urn:zevi:dataset\">"
        "<xs:element name=\"Answer\" ds:IsDataSet=\"true\"><xs:complexType>"
        "<xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\"><xs:element name=\"Row\">"
        "<xs:complexType><xs:sequence>";
    for (const std::string& c : columns)
        schema += "<xs:element name=\"" + c + "\" type=\"xs:string\" minOccurs=\"0\" />";
    schema +=
        "</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType>"
        "</xs:element></xs:schema>";
    return schema +
           "<diffgr:diffgram xmlns:ds=\"urn:zevi:dataset\" "
           "xmlns:diffgr=\"urn:zevi:diffgram\"><Answer xmlns=\"\">" +
           rowsXml + "</Answer></diffgr:diffgram>";
}

// The text of the first <name>...</name> in an XML text.
inline std::string element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const std::size_t a = xml.find(open);
    if (a == std::string::npos) return {};
    const std::size_t b = xml.find(close, a);
    if (b == std::string::npos) return {};
    return xml.substr(a + open.size(), b - a - open.size());
}

// The method name of a SOAPAction value: its text after the last "/".
inline std::string methodOf(const std::string& action) {
    const std::size_t slash = action.rfind('/');
    return slash == std::string::npos ? action : action.substr(slash + 1);
}

// Records every call and answers through `answer` (method, request body) ->
// the inner XML of the response element.
class SoapService : public LoopbackServer {
public:
    template <typename Answer>
    explicit SoapService(const std::string& path, Answer answer) {
        server.Post(path, [this, answer](const httplib::Request& req, httplib::Response& res) {
            SoapCall call{req.target, req.get_header_value("SOAPAction"),
                          req.get_header_value("Content-Type"), req.body};
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(call);
            }
            const std::string method = methodOf(call.action);
            res.set_content(soapAnswer(method, answer(method, req.body)),
                            "text/xml; charset=utf-8");
        });
        start();
    }
    std::vector<SoapCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SoapCall> calls_;
};

}  // namespace soaptest
