/*
 * Collects request header lines for one URL and sends GET or POST requests through request_,
 * keeping the text that went out with the last successful one in lastRequest_. Open comes first:
 * it sets the URL and drops headers gathered for earlier requests.
 */
#include <soapline/CHookWeb.h>

namespace soapline {

void CHookWeb::Open(const std::string& url) {
    url_ = url;
    headers_.clear();
}

void CHookWeb::AddHeader(const std::string& name, const std::string& value) {
    // Each line ends in CRLF so the collected text can be sent as a header block.
    headers_ += name + ": " + value + "\r\n";
}

void CHookWeb::AddDirectHead(const std::string& line) {
    headers_ += line + "\r\n";
}

// The collected header lines are handed over as a copy, so that a second
// request sends them again rather than the text of the first request.
bool CHookWeb::GetUrl(std::string& header, std::string& body) {
    std::string text = headers_;
    if (!request_.SendRequest(false, url_, text, header, body)) return false;
    lastRequest_ = std::move(text);
    return true;
}

bool CHookWeb::PostUrl(const std::string& data, std::string& header, std::string& body) {
    std::string text = data;
    if (!request_.SendRequest(true, url_, text, header, body)) return false;
    lastRequest_ = std::move(text);
    return true;
}

bool CHookWeb::PostUrlEx(const std::string& data, std::string& header, std::string& body) {
    // This line is appended on every call, so repeated calls without Open carry it more than once.
    headers_ += "Content-Type: application/x-www-form-urlencoded\r\n";
    std::string sent = headers_;
    std::string head = data;
    // head goes in holding the post data and, after SendRequest2, is handed to the caller as
    // header.
    if (!request_.SendRequest2(true, url_, sent, head, body)) return false;
    header = std::move(head);
    lastRequest_ = std::move(sent);
    return true;
}

bool CHookWeb::GetWebPC(const std::string& url, const std::string& referer,
                        const std::string& cookie, const std::string& filePath) {
    return request_.GetPicture(url, referer, cookie, filePath);
}

}  // namespace soapline
