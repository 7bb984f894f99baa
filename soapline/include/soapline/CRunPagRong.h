#pragma once
// Reader of plain XML page answers (one record per child of the document
// element) and two raw fetches.

#include <soapline/Records.h>

#include <string>
#include <vector>

namespace soapline {

class CRunPagRong {
public:
    // POSTs the body as is; on status 200 the answer replaces the records.
    bool RunPage(const std::string& url, const std::string& body);
    int GetOutCount() const { return static_cast<int>(records_.size()); }
    const PageRecordST* GetOneRecord(int index) const;
    void RemoveOut() { records_.clear(); }

    // Form POST; on status 200 the raw answer (up to its first zero byte)
    // and all response headers.
    bool RunForm(const std::string& url, const std::string& form, std::string& body,
                 std::string& headers);
    // GET with the cookie when not empty; on status 200 the cookie becomes
    // the answer's Set-Cookie value.
    bool RunGetUrl(const std::string& url, std::string& body, std::string& cookie);

    // Reads an answer document as RunPage does after status 200.
    void ReadPage(const std::string& xml);

private:
    std::vector<PageRecordST> records_;
};

}  // namespace soapline
