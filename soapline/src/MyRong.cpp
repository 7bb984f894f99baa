/*
 * Calls a SOAP method over HTTP and turns the answer into either a table of rows (a DataSet answer
 * with schema and diffgram) or a ReturnRecord of element texts, plus a second ReturnRecord for the
 * output elements after the result. RunFunc posts the envelope and hands the body to ReadAnswer,
 * which clears the previous call's state, splits the answer and runs ExamPtr on both parts. The
 * getters read rows_, result_, otherResult_ and the field-name lists until the next RunFunc or
 * RemoveOut. dataSet_ decides which view is valid: rows when set, result_ otherwise.
 */
#include <soapline/MyRong.h>

#include "HttpClient.h"
#include "XmlText.h"

#include <platform/Gbk.h>

#include <algorithm>

namespace soapline {
namespace {

constexpr int kSchemaLevels = 6;
constexpr const char* kDataNodeName = "diffgr:diffgram";
constexpr const char* kSchemaNodeName = "xs:schema";

// Date-times in the service's zone lose their fraction and zone:
// "2006-05-04T03:02:01.0000000+08:00" becomes "2006-05-04 03:02:01".
void cutLocalDateTime(std::string& value) {
    // Only values carrying the +08:00 zone are cut; other zones and shorter values pass unchanged.
    if (value.size() > 19 && value.find("0000+08:00") != std::string::npos) {
        value.resize(19);
        value[10] = ' ';
    }
}

bool hasSingleTextChild(const pugi::xml_node& node) {
    const pugi::xml_node first = node.first_child();
    // True for an element whose only child is a single node that xml::name reports as "#text".
    return first && !first.next_sibling() && xml::name(first) == "#text";
}

// The answer's response element R holds the result and any output elements.
void splitAnswer(const pugi::xml_node& envelope, std::vector<pugi::xml_node>& main,
                 std::vector<pugi::xml_node>& other) {
    // The Body is taken as the envelope's first child and the method's response as the Body's
    // first child.
    const pugi::xml_node body = envelope.first_child();
    const pugi::xml_node response = body.first_child();
    if (!body || !response) return;
    const std::vector<pugi::xml_node> parts = xml::children(response);
    if (parts.empty()) return;
    const pugi::xml_node result = parts.front();
    // A lone result holding only text becomes the one main node; otherwise its children are the
    // fields, or the result itself when it has none. Every later part goes to other.
    if (parts.size() == 1 && hasSingleTextChild(result)) {
        main.push_back(result);
    } else {
        main = xml::children(result);
        if (main.empty()) main.push_back(result);
    }
    other.assign(parts.begin() + 1, parts.end());
}

}  // namespace

MyRong::MyRong() = default;
MyRong::~MyRong() = default;

// paramXml is inserted as it stands, so it must already be well-formed XML; the method element
// carries the namespace as its default xmlns.
std::string MyRong::Envelope(const std::string& nameSpace, const std::string& method,
                             const std::string& paramXml) {
    return "<?xml version='1.0' encoding='utf-8'?>"
           "<soap:Envelope xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
           "xmlns:xsd='http://www.w3.org/2001/XMLSchema' "
           "xmlns:soap='http://schemas.xmlsoap.org/soap/envelope/'>"
           "<soap:Body>"
           "<" +
           method + " xmlns='" + nameSpace + "'>" + paramXml + "</" + method +
           ">"
           "</soap:Body></soap:Envelope>";
}

std::string MyRong::SoapAction(const std::string& nameSpace, const std::string& method) {
    // Joins with one '/': "urn:x" and "M" give "urn:x/M", while a namespace already ending in '/'
    // gets none added.
    if (!nameSpace.empty() && nameSpace.back() == '/') return nameSpace + method;
    return nameSpace + "/" + method;
}

bool MyRong::RunFunc(const std::string& url, const std::string& nameSpace,
                     const std::string& method, const std::string& paramXml) {
    http::Call call;
    call.method = "POST";
    // The method name also goes in the query string as methodname.
    call.url = url + "?methodname=" + method;
    call.headers = {"Content-Type: text/xml;charset=utf-8",
                    "SOAPAction: " + SoapAction(nameSpace, method)};
    // The envelope goes through platform::gbk::toUtf8 before sending; the XML declaration and
    // Content-Type both say utf-8.
    call.body = platform::gbk::toUtf8(Envelope(nameSpace, method, paramXml));
    const auto response = http::exchange(call);
    if (!response || response->status != 200) return false;
    ReadAnswer(response->body);
    return true;
}

void MyRong::ReadAnswer(const std::string& xmlText) {
    fieldNames_.clear();
    otherFieldNames_.clear();
    // RemoveOut(0) drops rows and both results; a failed parse leaves main and other empty, so
    // ExamPtr leaves them dropped.
    RemoveOut(0);
    dataSet_ = false;

    pugi::xml_document doc;
    std::vector<pugi::xml_node> main, other;
    if (doc.load_buffer(xmlText.data(), xmlText.size()))
        splitAnswer(doc.document_element(), main, other);
    ExamPtr(main, true);
    ExamPtr(other, false);
}

bool MyRong::IsDataSet(const std::vector<pugi::xml_node>& nodes, int* index, bool check) {
    // With check false nothing is looked at or changed.
    if (!check) return false;
    dataSet_ = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (xml::name(nodes[i]) == kDataNodeName) {
            if (index) *index = static_cast<int>(i);
            dataSet_ = true;
            return true;
        }
    }
    return false;
}

bool MyRong::IsDataSet2(const std::vector<pugi::xml_node>& nodes, pugi::xml_node* dataNode) {
    fieldNames_.clear();
    dataSet_ = false;
    for (const pugi::xml_node& node : nodes) {
        const std::string nodeName = xml::name(node);
        if (nodeName == kDataNodeName) {
            *dataNode = node;
            dataSet_ = true;
        } else if (nodeName == kSchemaNodeName) {
            // schema > element > complexType > choice > element > complexType > sequence
            pugi::xml_node level = node;
            for (int i = 0; i < kSchemaLevels && level; ++i) level = level.first_child();
            // A schema shorter than six levels contributes no names.
            if (!level) continue;
            for (const pugi::xml_node& column : level.children()) {
                std::string name;
                if (xml::nameAttribute(column, name)) fieldNames_.push_back(std::move(name));
            }
        }
    }
    return dataSet_;
}

void MyRong::ReadRows(const pugi::xml_node& dataNode) {
    // The diffgram's first child holds one child per row.
    const pugi::xml_node table = dataNode.first_child();
    for (const pugi::xml_node& rowNode : table.children()) {
        DataRow row;
        row.count = static_cast<int>(fieldNames_.size());
        // Columns missing from a row keep the string "NULL"; elements named outside the schema are
        // skipped.
        row.values.assign(fieldNames_.size(), "NULL");
        for (const pugi::xml_node& column : rowNode.children()) {
            if (column.type() != pugi::node_element) continue;  // text is never a column
            const std::string_view columnName = column.name();
            const auto slot = std::find(fieldNames_.begin(), fieldNames_.end(), columnName);
            if (slot == fieldNames_.end()) continue;
            std::string value = xml::text(column);
            cutLocalDateTime(value);
            row.values[static_cast<std::size_t>(slot - fieldNames_.begin())] = std::move(value);
        }
        rows_.push_back(std::move(row));
    }
}

void MyRong::ExamPtr(const std::vector<pugi::xml_node>& nodes, bool main) {
    // Clears only the side being filled: 1 for rows and result_, 2 for otherResult_.
    RemoveOut(main ? 1 : 2);
    if (nodes.empty()) return;
    if (main) {
        pugi::xml_node dataNode;
        // Only the main part can be a DataSet; when it is, no result_ is made.
        if (IsDataSet2(nodes, &dataNode)) {
            ReadRows(dataNode);
            return;
        }
    }
    auto record = std::make_unique<ReturnRecord>();
    // Elements past the record's arrays are dropped.
    const std::size_t count = std::min(nodes.size(), ReturnRecord::kCapacity);
    record->count = static_cast<int>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const pugi::xml_node& node = nodes[i];
        if (node.first_child()) {
            for (const pugi::xml_node& child : node.children())
                record->values[i].push_back(xml::text(child));
        } else {
            record->values[i].push_back(xml::text(node));
        }
        // Output element names are kept so GetOtherFieldName lines up with the otherResult_
        // values.
        if (!main) otherFieldNames_.push_back(xml::name(node));
    }
    (main ? result_ : otherResult_) = std::move(record);
}

int MyRong::GetRecordCount(bool* isDataSet) const {
    if (isDataSet) *isDataSet = dataSet_;
    if (dataSet_) return static_cast<int>(rows_.size());
    // Without a DataSet the count is 1 when a result was read, otherwise 0.
    return result_ ? 1 : 0;
}

bool MyRong::GetOneRecord(int index, StringArray& out) const {
    out.clear();
    if (!dataSet_ || index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return false;
    out = rows_[static_cast<std::size_t>(index)].values;
    return true;
}

bool MyRong::GetFieldName(StringArray& out) const {
    out = fieldNames_;
    return true;
}

bool MyRong::GetOtherFieldName(StringArray& out) const {
    out = otherFieldNames_;
    return true;
}

const ReturnRecord* MyRong::GetResult(bool other) const {
    if (other) return otherResult_.get();
    // The main record is hidden while a DataSet is loaded, since rows_ holds the answer then.
    return dataSet_ ? nullptr : result_.get();
}

void MyRong::RemoveOut(int which) {
    if (which == 0 || which == 1) {
        rows_.clear();
        result_.reset();
    }
    if (which == 0 || which == 2) otherResult_.reset();
}

// Column index of a schema field name, or -1 when the name is absent.
int MyRong::GetColWei(const std::string& fieldName) const {
    const auto it = std::find(fieldNames_.begin(), fieldNames_.end(), fieldName);
    return it == fieldNames_.end() ? -1 : static_cast<int>(it - fieldNames_.begin());
}

}  // namespace soapline
