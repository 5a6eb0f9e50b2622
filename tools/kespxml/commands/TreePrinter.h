#ifndef KESPXML_TOOL_TREEPRINTER_H
#define KESPXML_TOOL_TREEPRINTER_H

#include <iosfwd>

class KespXMLNode;

namespace kespxml::tool {

// Prints top and its subtree as kespxml tree does: a line per node, indented two spaces a
// level up to 40 columns (deeper lines show their depth in brackets there), with its
// attributes and the start of its text.
void printTree(std::ostream& out, KespXMLNode* top);

}  // namespace kespxml::tool

#endif
