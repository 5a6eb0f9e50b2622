#ifndef KESPXML_PATHS_PATHPROGRAM_H
#define KESPXML_PATHS_PATHPROGRAM_H

#include <cstddef>
#include <string>
#include <vector>

class KespXMLNode;
class KespXMLAttribute;

namespace kespxml::detail {

// One test in brackets after a step: [@name], [@name='value'] or [N].
struct PathTest {
    enum Kind { hasAttribute, attributeEquals, position } kind = hasAttribute;
    std::string name;         // the attribute's, for the first two kinds
    std::string value;        // for attributeEquals, as written between the quotes
    std::size_t number = 0;   // for position, from 1
    std::size_t counter = 0;  // for position: its index among the path's positions
};

// One element step: which elements it reaches from the ones before, and which it keeps.
struct PathStep {
    bool anyDepth = false;  // reached through "//": at any depth below, not only children
    bool anyName = false;   // '*': any element
    std::string name;
    std::vector<PathTest> tests;
};

// A compiled path. The first step tests the document element (a leading "//" any element);
// each further step the children of the elements found so far, or with "//" everything below
// them. A last step @name turns the elements found into their attributes called name.
struct PathProgram {
    std::string text;
    std::vector<PathStep> steps;
    std::string attribute;           // the last step's attribute name, or empty
    bool attributeAnyDepth = false;  // "//@name": the elements found and everything below
    std::size_t positions = 0;       // number of [N] tests in all steps
};

// Where and why a text is no path: the byte at fault, counted from 0, and what is wrong.
struct PathFault {
    std::size_t at = 0;
    std::string what;
};

// Reads text into program; false, with fault filled in, when it is no valid path.
bool compilePath(const std::string& text, PathProgram& program, PathFault& fault);

// What a walk hands each element it finds; its attribute for a last step @name, else null.
using PathVisit = int (*)(void* context, KespXMLNode* element, KespXMLAttribute* attribute);

// Walks the tree from top once and hands visit, in document order, each element that the
// element steps find, or with targets false only those that hold the last step's attribute;
// stops when visit returns nonzero. The number handed out.
std::size_t walkPath(const PathProgram& program, KespXMLNode* top, bool targets, PathVisit visit,
                     void* context);

// raw, an attribute value as the tree keeps it, as an XML parser reports it: the five
// predefined entities and character references decoded, each tab, line end and CR LF pair a
// space. A reference it cannot decode stays as written. decoded is replaced.
void decodeAttributeValue(const char* raw, std::string& decoded);

}  // namespace kespxml::detail

#endif
