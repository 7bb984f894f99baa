#pragma once
// The web service's one HTTP endpoint (path ending in "VovuZorive.asmx"):
// reads the SOAP call and hands it to the directory ("GetSQL", "PutSQL",
// with the packed parameter block) or to the file methods.

#include <string>

#include "DirectoryService.h"
#include "FileService.h"
#include "ServerMetrics.h"
#include "WebServer.h"

namespace zeviserver {

class SoapEndpoint {
public:
    static constexpr const char* kPath = "/VovuZorive.asmx";

    SoapEndpoint(DirectoryService& directory, FileService& files, DirectoryService::Log log = {});

    // Counts each call by kind with its duration; before the first call only.
    void setMetrics(ServerMetrics* metrics) { metrics_ = metrics; }

    WebResponse handle(const WebRequest& request);
    // The same without HTTP: the request envelope in, the answer envelope out;
    // `method` receives the method called ("" when none could be read).
    std::string answer(const std::string& envelope, const std::string& remoteAddress,
                       std::string* method = nullptr);

private:
    DirectoryService& directory_;
    FileService& files_;
    DirectoryService::Log log_;
    ServerMetrics* metrics_ = nullptr;
};

}  // namespace zeviserver
