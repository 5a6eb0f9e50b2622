/*
 * Collects the elements a compiled path reaches, through a callback that forEachTarget gets
 * together with the vector to fill.
 */
#include "paths/PathWalk.h"

#include "KespXMLNode.h"
#include "KespXMLPath.h"

namespace kespxml::tool {

namespace {

int collect(void* context, KespXMLNode* element, KespXMLAttribute*) {
    static_cast<std::vector<KespXMLNode*>*>(context)->push_back(element);
    return 0;
}

}  // namespace

std::vector<KespXMLNode*> findElements(KespXMLNode* documentElement, const Path& path) {
    std::vector<KespXMLNode*> found;
    // A start that is no element gives an empty vector, as null does.
    if (documentElement && isElement(documentElement))
        path.compiled->forEachTarget(documentElement, collect, &found);
    return found;
}

}  // namespace kespxml::tool
