#ifndef KESPXML_TOOL_PATH_H
#define KESPXML_TOOL_PATH_H

#include <memory>
#include <string>

class KespXMLPath;

namespace kespxml::tool {

// A path as the command's users write it, compiled by the library (KespXMLPath.h gives the
// syntax). The first step tests the document element (a leading "//" any element); a last
// step @name turns the elements found into their attributes called name.
struct Path {
    std::string text;
    std::string attribute;           // the last step's attribute name, or empty
    bool attributeAnyDepth = false;  // "//@name": the elements found and everything below
    std::shared_ptr<KespXMLPath> compiled;
};

// Reads a path. Throws a Failure (a bad command line) that names what is wrong and the
// character where it stands, for anything outside the syntax: text(), axes, functions and
// the rest of what XPath has and these paths do not.
Path parsePath(const std::string& text);

}  // namespace kespxml::tool

#endif
