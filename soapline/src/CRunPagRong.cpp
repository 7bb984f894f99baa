/*
 * Sends HTTP requests through http::exchange and, for RunPage, parses the XML answer into
 * PageRecordST records that GetOneRecord serves by index. Each ReadPage replaces the previous
 * records, so a pointer from GetOneRecord is only good until the next successful RunPage. A
 * transport failure or any status other than 200 gives false and leaves the records as they were.
 */
#include <soapline/CRunPagRong.h>

#include "HttpClient.h"
#include "XmlText.h"

#include <algorithm>

namespace soapline {
namespace {

// Cuts a body at its first zero byte, so text after an embedded NUL is dropped.
std::string upToZero(std::string s) {
    const std::size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

}  // namespace

bool CRunPagRong::RunPage(const std::string& url, const std::string& body) {
    http::Call call;
    call.method = "POST";
    call.url = url;
    call.body = body;
    // A bare Content-Type: removes libcurl's default form type for POST data rather than sending
    // an empty value.
    call.headers = {"Content-Type:"};  // the body goes as is, with no header of its own
    const auto response = http::exchange(call);
    if (!response || response->status != 200) return false;
    ReadPage(response->body);
    return true;
}

void CRunPagRong::ReadPage(const std::string& xmlText) {
    records_.clear();
    pugi::xml_document doc;
    if (!doc.load_buffer(xmlText.data(), xmlText.size())) return;
    // Each child of the root element becomes one record; a parse failure leaves the list empty.
    for (const pugi::xml_node& element : doc.document_element().children()) {
        PageRecordST record;
        const std::vector<pugi::xml_node> fields = xml::children(element);
        // When xml::children yields nothing, the element's own text fills field 0 and count is 1.
        if (fields.empty()) {
            record.count = 1;
            record.values[0].push_back(xml::text(element));
        } else {
            // Fields past the record's arrays are dropped.
            const std::size_t count = std::min(fields.size(), PageRecordST::kCapacity);
            record.count = static_cast<int>(count);
            for (std::size_t i = 0; i < count; ++i) {
                // A field with child nodes yields one string per child; a field without any yields
                // its own text as one string.
                if (fields[i].first_child()) {
                    for (const pugi::xml_node& part : fields[i].children())
                        record.values[i].push_back(xml::text(part));
                } else {
                    record.values[i].push_back(xml::text(fields[i]));
                }
            }
        }
        records_.push_back(std::move(record));
    }
}

const PageRecordST* CRunPagRong::GetOneRecord(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) return nullptr;
    return &records_[static_cast<std::size_t>(index)];
}

bool CRunPagRong::RunForm(const std::string& url, const std::string& form, std::string& body,
                          std::string& headers) {
    http::Call call;
    call.method = "POST";
    call.url = url;
    call.body = form;
    call.headers = {"Content-Type: application/x-www-form-urlencoded"};
    const auto response = http::exchange(call);
    if (!response || response->status != 200) return false;
    headers = response->headers;
    body = upToZero(response->body);
    return true;
}

bool CRunPagRong::RunGetUrl(const std::string& url, std::string& body, std::string& cookie) {
    http::Call call;
    call.url = url;
    if (!cookie.empty()) call.headers.push_back("Cookie: " + cookie);
    const auto response = http::exchange(call);
    if (!response || response->status != 200) return false;
    // The cookie is replaced by the answer's Set-Cookie value, which is empty when the answer sets
    // none.
    cookie = http::headerValue(response->headers, "Set-Cookie");
    body = upToZero(response->body);
    return true;
}

}  // namespace soapline
