#ifndef KESPXML_TOOL_PATHWALK_H
#define KESPXML_TOOL_PATHWALK_H

#include <vector>

#include "KespXMLModern.h"
#include "paths/Path.h"

namespace kespxml::tool {

// True when node is an element, not one of the '?' nodes that processing instructions become
// (nor a '!' node).
using kespxml::isElement;

// The elements that the element steps of path find from documentElement, in document order,
// each once; for a last step "//@name", those elements and every element below them. The
// tree's own nodes: no reference is taken. A null documentElement finds nothing.
std::vector<KespXMLNode*> findElements(KespXMLNode* documentElement, const Path& path);

}  // namespace kespxml::tool

#endif
