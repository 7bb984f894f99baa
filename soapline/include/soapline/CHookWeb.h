#pragma once
// Header-collecting front end over Request: Open a URL, add header lines,
// then GET or POST it.

#include <soapline/Request.h>

#include <string>

namespace soapline {

class CHookWeb {
public:
    // Stores the URL and forgets the collected header lines.
    void Open(const std::string& url);
    void AddHeader(const std::string& name, const std::string& value);
    void AddDirectHead(const std::string& line);

    // The header argument receives the response head, the body argument the
    // decoded body.
    bool GetUrl(std::string& header, std::string& body);
    // Form POST with only the form Content-Type line.
    bool PostUrl(const std::string& data, std::string& header, std::string& body);
    // Adds the form Content-Type line to the collected ones (it stays until
    // the next Open) and POSTs with all of them.
    bool PostUrlEx(const std::string& data, std::string& header, std::string& body);
    bool GetWebPC(const std::string& url, const std::string& referer, const std::string& cookie,
                  const std::string& filePath);

    // The request text of the last successful exchange.
    const std::string& LastRequest() const { return lastRequest_; }

private:
    Request request_;
    std::string headers_;
    std::string url_;
    std::string lastRequest_;
};

}  // namespace soapline
