#pragma once
// What the readers need of a DOM node: its name as the document model names
// it ("#text" for text), its text (all text below it, as GBK) and its markup.

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace soapline::xml {

std::string name(const pugi::xml_node& node);
std::string text(const pugi::xml_node& node);
std::string outerXml(const pugi::xml_node& node);
std::vector<pugi::xml_node> children(const pugi::xml_node& node);

// The value of the first name="..." in the node's markup, or nothing.
bool nameAttribute(const pugi::xml_node& node, std::string& out);

}  // namespace soapline::xml
