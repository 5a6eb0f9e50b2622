#ifndef KESPXML_BENCH_PUGIXMLWALK_H
#define KESPXML_BENCH_PUGIXMLWALK_H

#include <pugixml.hpp>

namespace kespxml::bench {

// Calls visit with each element below root, in document order, walking pugixml's tree by first
// child, next sibling and parent: no call per level.
template <typename Visit>
void eachPugixmlElement(const pugi::xml_node root, Visit&& visit) {
    for (pugi::xml_node node = root.first_child(); node;) {
        if (node.type() == pugi::node_element) visit(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
}

}  // namespace kespxml::bench

#endif
