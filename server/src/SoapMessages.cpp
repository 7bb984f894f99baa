/*
 * Reads SOAP call envelopes with pugixml and writes answer envelopes in the shape the client's
 * reader expects. Element names are matched by local name, so any namespace prefix is accepted on
 * input. Each answer is built as a DOM and saved without indentation. A DataSet answer adds a
 * schema naming the columns and a diffgram holding the rows.
 */
#include "SoapMessages.h"

#include <pugixml.hpp>
#include <sstream>

namespace zeviserver {

namespace {

// Strips everything up to the first colon, so "soap:Body" gives "Body"; a name without a colon is
// returned whole.
std::string_view localName(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns an empty node when no element matches; pugixml's empty node has no children, so callers
// can go on without a check.
pugi::xml_node firstElement(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element && localName(n.name()) == local) return n;
    return {};
}

// A dataset as the client's reader expects it: a schema whose sixth level
// names the columns, then a diffgram holding one element per row.
void writeDataSet(pugi::xml_node result, const ServiceAnswer& a) {
    pugi::xml_node schema = result.append_child("xs:schema");
    schema.append_attribute("id") = "NewDataSet";
    schema.append_attribute("xmlns") = "";
    schema.append_attribute("xmlns:xs") = "http://www.w3.org/2001/XMLSchema";
    schema.append_attribute("xmlns:msdata") = "urn:schemas-microsoft-com:xml-msdata";
    pugi::xml_node set = schema.append_child("xs:element");
    set.append_attribute("name") = "NewDataSet";
    set.append_attribute("msdata:IsDataSet") = "true";
    pugi::xml_node choice = set.append_child("xs:complexType").append_child("xs:choice");
    choice.append_attribute("minOccurs") = "0";
    choice.append_attribute("maxOccurs") = "unbounded";
    pugi::xml_node table = choice.append_child("xs:element");
    table.append_attribute("name") = "Table";
    pugi::xml_node sequence = table.append_child("xs:complexType").append_child("xs:sequence");
    // Each column is declared as an optional string, whatever its stored type.
    for (const std::string& c : a.columns) {
        pugi::xml_node e = sequence.append_child("xs:element");
        e.append_attribute("name") = c.c_str();
        e.append_attribute("type") = "xs:string";
        e.append_attribute("minOccurs") = "0";
    }
    pugi::xml_node diffgram = result.append_child("diffgr:diffgram");
    diffgram.append_attribute("xmlns:msdata") = "urn:schemas-microsoft-com:xml-msdata";
    diffgram.append_attribute("xmlns:diffgr") = "urn:schemas-microsoft-com:xml-diffgram-v1";
    pugi::xml_node rows = diffgram.append_child("NewDataSet");
    rows.append_attribute("xmlns") = "";
    for (const auto& row : a.rows) {
        pugi::xml_node r = rows.append_child("Table");
        // Cells beyond the column count are dropped, and a short row simply has fewer elements.
        for (std::size_t k = 0; k < a.columns.size() && k < row.size(); ++k)
            r.append_child(a.columns[k].c_str()).text().set(row[k].c_str());
    }
}

}  // namespace

std::optional<SoapRequest> readSoapRequest(std::string_view xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node envelope = doc.document_element();
    if (localName(envelope.name()) != "Envelope") return std::nullopt;
    // A missing Body gives an empty node, whose child loop finds nothing, so the call is refused
    // at the null check.
    pugi::xml_node body = firstElement(envelope, "Body");
    pugi::xml_node call;
    // Only the first element child of Body is taken as the call; any later ones are ignored.
    for (pugi::xml_node n : body.children())
        if (n.type() == pugi::node_element) {
            call = n;
            break;
        }
    if (!call) return std::nullopt;
    SoapRequest r;
    r.method = std::string(localName(call.name()));
    r.nameSpace = call.attribute("xmlns").value();
    for (pugi::xml_node p : call.children())
        if (p.type() == pugi::node_element)
            r.params.emplace(std::string(localName(p.name())), p.child_value());
    return r;
}

std::string writeSoapAnswer(const std::string& method, const std::string& nameSpace,
                            const ServiceAnswer& a) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node envelope = doc.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    // Both element names come from the method; for GetSQL they are GetSQLResponse and
    // GetSQLResult.
    pugi::xml_node response =
        envelope.append_child("soap:Body").append_child((method + "Response").c_str());
    response.append_attribute("xmlns") = nameSpace.c_str();
    // An Empty answer stops after the Response element, with no Result child.
    if (a.kind == ServiceAnswer::Kind::Empty) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        return out.str();
    }
    pugi::xml_node result = response.append_child((method + "Result").c_str());
    if (a.kind == ServiceAnswer::Kind::Plain) result.text().set(a.plain.c_str());
    if (a.kind == ServiceAnswer::Kind::DataSet) writeDataSet(result, a);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace zeviserver
