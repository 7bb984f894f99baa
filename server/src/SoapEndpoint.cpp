#include "SoapEndpoint.h"

#include <iostream>

namespace zeviserver {

SoapEndpoint::SoapEndpoint(DirectoryService& directory, FileService& files,
                           DirectoryService::Log log)
    : directory_(directory),
      files_(files),
      log_(log ? std::move(log) : DirectoryService::Log([](const std::string& line) {
          std::cerr << line << "\n";
      })) {}

std::string SoapEndpoint::answer(const std::string& envelope, const std::string& remoteAddress) {
    auto call = readSoapRequest(envelope);
    if (!call) {
        log_("zevi-server: web service got no SOAP call from " + remoteAddress);
        return writeSoapAnswer("Unknown", "", ServiceAnswer::empty());
    }
    ServiceAnswer result;
    if (call->method == "GetSQL" || call->method == "PutSQL") {
        auto block = readParamBlock(call->params["ParamData"], call->params["ParamDataLength"]);
        if (block)
            result = directory_.run(call->method, *block, remoteAddress);
        else
            log_("zevi-server: web service got a damaged parameter block from " + remoteAddress);
    } else if (FileService::isFileMethod(call->method)) {
        result = files_.run(*call, remoteAddress);
    } else {
        log_("zevi-server: web service has no method " + call->method.substr(0, 64));
    }
    return writeSoapAnswer(call->method, call->nameSpace, result);
}

WebResponse SoapEndpoint::handle(const WebRequest& request) {
    WebResponse out;
    out.contentType = "text/xml; charset=utf-8";
    out.body = answer(request.body, request.remoteAddress);
    return out;
}

}  // namespace zeviserver
