#pragma once
// The SOAP 1.1 messages of the web service: reading a call (method and
// parameter elements) and writing the three kinds of answer the client's
// reader understands: nothing, a plain result, or a serialised dataset.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeviserver {

struct SoapRequest {
    std::string method;                         // local name of the body's element
    std::string nameSpace;                      // that element's xmlns
    std::map<std::string, std::string> params;  // its child elements' texts, by local name
};

// Reads a call envelope; std::nullopt when it is not one.
std::optional<SoapRequest> readSoapRequest(std::string_view xml);

struct ServiceAnswer {
    enum class Kind { Empty, Plain, DataSet } kind = Kind::Empty;
    std::string plain;                           // Plain: the result text
    std::vector<std::string> columns;            // DataSet: column names
    std::vector<std::vector<std::string>> rows;  // DataSet: one text per column

    static ServiceAnswer empty() { return {}; }
    static ServiceAnswer result(std::string text) {
        ServiceAnswer a;
        a.kind = Kind::Plain;
        a.plain = std::move(text);
        return a;
    }
    static ServiceAnswer dataSet(std::vector<std::string> columns) {
        ServiceAnswer a;
        a.kind = Kind::DataSet;
        a.columns = std::move(columns);
        return a;
    }
};

// The response envelope of `method` carrying the answer in its
// "<method>Result" element (UTF-8). An empty answer has no result element,
// which the client's reader takes as no result at all.
std::string writeSoapAnswer(const std::string& method, const std::string& nameSpace,
                            const ServiceAnswer& answer);

}  // namespace zeviserver
