/*
 * Parses a SOAP envelope and routes the call: GetSQL and PutSQL go to the directory with their
 * unpacked parameter block, and file methods go to the file service. The result is wrapped in an
 * answer envelope, and handle adds the HTTP content type and per-kind timing.
 */
#include "SoapEndpoint.h"

#include "Log.h"

namespace zeviserver {

SoapEndpoint::SoapEndpoint(DirectoryService& directory, FileService& files,
                           DirectoryService::Log log)
    : directory_(directory),
      files_(files),
      log_(log ? std::move(log)
               : DirectoryService::Log([](const std::string& line) { log::warning(line); })) {}

std::string SoapEndpoint::answer(const std::string& envelope, const std::string& remoteAddress,
                                 std::string* method) {
    auto call = readSoapRequest(envelope);
    if (!call) {
        log_("zevi-server: web service got no SOAP call from " + remoteAddress);
        return writeSoapAnswer("Unknown", "", ServiceAnswer::empty());
    }
    if (method) *method = call->method;
    ServiceAnswer result;
    // If the block cannot be read, or the method is unknown, the result stays empty and the answer
    // carries no result element.
    if (call->method == "GetSQL" || call->method == "PutSQL") {
        auto block = readParamBlock(call->params["ParamData"], call->params["ParamDataLength"]);
        if (block)
            result = directory_.run(call->method, *block, remoteAddress);
        else
            log_("zevi-server: web service got a damaged parameter block from " + remoteAddress);
    } else if (FileService::isFileMethod(call->method)) {
        result = files_.run(*call, remoteAddress);
    } else {
        // The method name comes from the request, so only its first 64 characters are logged.
        log_("zevi-server: web service has no method " + call->method.substr(0, 64));
    }
    return writeSoapAnswer(call->method, call->nameSpace, result);
}

WebResponse SoapEndpoint::handle(const WebRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    WebResponse out;
    out.contentType = "text/xml; charset=utf-8";
    std::string method;
    out.body = answer(request.body, request.remoteAddress, &method);
    // The timing covers parsing, the service call and writing. The method is "" when no call could
    // be read, which webCall counts as other.
    if (metrics_) metrics_->webCall(method, std::chrono::steady_clock::now() - started);
    return out;
}

}  // namespace zeviserver
