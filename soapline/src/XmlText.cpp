/*
 * Turns pugixml nodes into the strings the readers use: a DOM-style name, all text below a node
 * converted from UTF-8 to GBK, raw markup, a child list, and the value of the first name attribute
 * found in the markup. text combines the iterative walk in collectText with toGbk, and
 * nameAttribute searches the markup from outerXml.
 */
#include "XmlText.h"

#include <platform/Gbk.h>

#include <sstream>

namespace soapline::xml {
namespace {

// Walks the subtree without recursion: answers come from outside and may
// nest deeper than the stack allows.
void collectText(const pugi::xml_node& root, std::string& out) {
    // Only pcdata and cdata count; comments and processing instructions add nothing.
    const auto isText = [](const pugi::xml_node& n) {
        return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    };
    if (isText(root)) {
        out += root.value();
        return;
    }
    // Goes down to the first child, or else climbs until a node has a sibling or the walk is back
    // at root, giving document order. For example, <R><a>1</a><b>2</b></R> yields "12".
    pugi::xml_node cur = root.first_child();
    while (cur) {
        if (isText(cur)) out += cur.value();
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != root && !cur.next_sibling()) cur = cur.parent();
        if (cur == root) break;
        cur = cur.next_sibling();
    }
}

// ASCII reads the same in GBK; only other texts need converting.
std::string toGbk(std::string utf8) {
    // One byte of 0x80 or above sends the whole string to conversion; pure ASCII is returned as it
    // is.
    for (unsigned char c : utf8)
        if (c >= 0x80) return platform::gbk::fromUtf8(utf8);
    return utf8;
}

}  // namespace

std::string name(const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        default:
            return node.name();
    }
}

std::string text(const pugi::xml_node& node) {
    std::string utf8;
    collectText(node, utf8);
    return toGbk(std::move(utf8));
}

std::string outerXml(const pugi::xml_node& node) {
    std::ostringstream out;
    // format_raw adds no indentation or newlines.
    node.print(out, "", pugi::format_raw);
    return out.str();
}

std::vector<pugi::xml_node> children(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> list;
    for (const pugi::xml_node& child : node.children()) list.push_back(child);
    return list;
}

bool nameAttribute(const pugi::xml_node& node, std::string& out) {
    const std::string markup = outerXml(node);
    // A plain text search, so it also matches inside a child's markup or an attribute such as
    // xname. Entities are not unescaped.
    const std::size_t at = markup.find("name=\"");
    if (at == std::string::npos) return false;
    const std::size_t start = at + 6;
    const std::size_t end = markup.find('"', start);
    if (end == std::string::npos) return false;
    out = toGbk(markup.substr(start, end - start));
    return true;
}

}  // namespace soapline::xml
