#pragma once
// One SOAP 1.1 call to the web service and the records read from its answer:
// the rows of a dataset (schema plus diffgram) or the plain result and the
// further output elements. Not thread-safe: one object serves one call at a
// time.

#include <soapline/Records.h>

#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace soapline {

class MyRong {
public:
    MyRong();
    virtual ~MyRong();
    MyRong(const MyRong&) = delete;
    MyRong& operator=(const MyRong&) = delete;

    // Posts the call; true when an answer with status 200 arrived and was
    // read. Strings are GBK; the envelope goes out as UTF-8.
    bool RunFunc(const std::string& url, const std::string& nameSpace, const std::string& method,
                 const std::string& paramXml);

    int GetRecordCount(bool* isDataSet) const;
    // The row's values; false with an emptied array when the index is out of
    // range or the last answer was not a dataset.
    bool GetOneRecord(int index, StringArray& out) const;
    bool GetFieldName(StringArray& out) const;
    bool GetOtherFieldName(StringArray& out) const;
    // Without `other`: the plain result (none for datasets); with it: the
    // record of further output elements. Valid until the next call,
    // RemoveOut or destruction.
    const ReturnRecord* GetResult(bool other) const;
    // 0 both lists, 1 records, 2 other records.
    void RemoveOut(int which);
    int GetColWei(const std::string& fieldName) const;

    // Looks for the "diffgr:diffgram" node when `check` is set; sets the
    // dataset flag and its index when found.
    bool IsDataSet(const std::vector<pugi::xml_node>& nodes, int* index, bool check);

    // The request envelope and the SOAPAction header value of a call.
    static std::string Envelope(const std::string& nameSpace, const std::string& method,
                                const std::string& paramXml);
    static std::string SoapAction(const std::string& nameSpace, const std::string& method);

    // Reads an answer document (UTF-8 XML) as RunFunc does after status 200.
    void ReadAnswer(const std::string& xml);

private:
    bool IsDataSet2(const std::vector<pugi::xml_node>& nodes, pugi::xml_node* dataNode);
    void ExamPtr(const std::vector<pugi::xml_node>& nodes, bool main);
    void ReadRows(const pugi::xml_node& dataNode);

    bool dataSet_ = false;
    StringArray fieldNames_;
    StringArray otherFieldNames_;
    std::vector<DataRow> rows_;
    std::unique_ptr<ReturnRecord> result_;
    std::unique_ptr<ReturnRecord> otherResult_;
};

}  // namespace soapline
