#ifndef KESPXML_TOOL_PATH_H
#define KESPXML_TOOL_PATH_H

#include <cstddef>
#include <string>
#include <vector>

namespace kespxml::tool {

// One test in brackets after a step: [@name], [@name='value'] or [N].
struct Predicate {
    enum Kind { hasAttribute, attributeEquals, position } kind;
    std::string name;     // the attribute's, for the first two kinds
    std::string value;    // for attributeEquals, as written between the quotes
    std::size_t number;   // for position, from 1
    std::size_t counter;  // for position: its index among the path's positions
};

// One element step: which elements it reaches from the ones before, and which it keeps.
struct Step {
    bool anyDepth = false;  // reached through "//": at any depth below, not only children
    bool anyName = false;   // '*': any element
    std::string name;
    std::vector<Predicate> predicates;
};

// A path as the command's users write it. The first step tests the document element (a
// leading "//" any element); each further step the children of the elements found so far, or
// with "//" everything below them. A last step @name turns the elements found into their
// attributes called name.
struct Path {
    std::string text;
    std::vector<Step> steps;
    std::string attribute;           // the last step's attribute name, or empty
    bool attributeAnyDepth = false;  // "//@name": the elements found and everything below
    std::size_t positions = 0;       // number of [N] tests in all steps
};

// The most element steps a path may have.
constexpr std::size_t kMostSteps = 60;

// Reads a path. Throws a Failure (a bad command line) that names what is wrong and the
// character where it stands, for anything outside the syntax: text(), axes, functions and
// the rest of what XPath has and these paths do not.
Path parsePath(const std::string& text);

}  // namespace kespxml::tool

#endif
