#include "paths/PathWalk.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

using Mask = std::uint64_t;

constexpr Mask bit(std::size_t k) {
    return Mask{1} << k;
}
static_assert(kMostSteps < 64, "a step's bit and the bit beyond the last fit one mask");

// One walk of the tree in document order evaluates every step at once. Each element carries
// the set of steps for which it is a candidate, as a mask: bit k when it is a child of an
// element that matched step k - 1 (the virtual root above the document element matches step
// -1), or lies anywhere below one and step k is reached through "//". An element matches step
// k when it is a candidate for k and passes k's tests, positions counted among its siblings;
// it is found when it matches the last step. So each element is looked at once, and found
// elements come out in document order without sorting.
class PathWalk {
public:
    explicit PathWalk(const Path& walked) : path(walked), steps(walked.steps.size()) {
        for (std::size_t k = 0; k < steps; ++k)
            if (path.steps[k].anyDepth) anyDepth |= bit(k);
        stepMask = bit(steps) - 1;
        // Below an element found for "//@name", every element is found.
        inside = path.attributeAnyDepth ? bit(steps) : 0;
        rootCandidates = steps > 0 ? bit(0) : inside;
    }

    std::vector<KespXMLNode*> run(KespXMLNode* top) {
        found.clear();
        counts.assign(path.positions, 0);
        open.clear();
        if (!top || !isElement(top)) return found;
        enter(top, visit(top, rootCandidates, 0));
        while (!open.empty()) {
            Frame& frame = open.back();
            KespXMLNode* child = frame.node->getNextNode(frame.position);
            if (!child) {
                counts.resize(frame.counters);
                open.pop_back();
                continue;
            }
            if (!isElement(child)) continue;
            const Mask candidates = frame.candidates;
            const std::size_t counters = frame.counters;
            enter(child, visit(child, candidates, counters));
        }
        return std::move(found);
    }

private:
    // An element whose children are being walked: the steps they are candidates for, and
    // where the position counters of its children begin in counts.
    struct Frame {
        KespXMLNode* node;
        void* position;
        Mask candidates;
        std::size_t counters;
    };

    // Tests node against the steps it is a candidate for, notes it when it is found, and
    // returns the steps its children are candidates for.
    Mask visit(KespXMLNode* node, Mask candidates, std::size_t counters) {
        Mask matched = 0;
        Mask rest = candidates & stepMask;
        for (std::size_t k = 0; rest; ++k, rest >>= 1)
            if ((rest & 1) && passes(node, path.steps[k], counters)) matched |= bit(k);
        const bool isFound = (steps > 0 && (matched & bit(steps - 1))) || (candidates & inside);
        if (isFound) found.push_back(node);
        return ((matched << 1) & stepMask) | (candidates & anyDepth) | (isFound ? inside : 0);
    }

    // Predicates apply in their order: a position counts the siblings that passed the tests
    // before it.
    bool passes(KespXMLNode* node, const Step& step, std::size_t counters) {
        if (!step.anyName && std::strcmp(node->getTag(), step.name.c_str()) != 0) return false;
        for (const Predicate& test : step.predicates) {
            if (test.kind == Predicate::position) {
                if (++counts[counters + test.counter] != test.number) return false;
                continue;
            }
            KespXMLAttribute* attribute = node->getAttribute(test.name.c_str());
            if (!attribute) return false;
            if (test.kind == Predicate::attributeEquals) {
                decodeAttributeValue(attribute->getValue(), decoded);
                if (decoded != test.value) return false;
            }
        }
        return true;
    }

    void enter(KespXMLNode* node, Mask candidates) {
        if (!candidates) return;
        void* position = node->getFirstNodePosition();
        if (!position) return;
        open.push_back(Frame{node, position, candidates, counts.size()});
        counts.resize(counts.size() + path.positions, 0);
    }

    const Path& path;
    const std::size_t steps;
    Mask anyDepth = 0;
    Mask stepMask = 0;
    Mask inside = 0;
    Mask rootCandidates = 0;
    std::vector<KespXMLNode*> found;
    std::vector<std::size_t> counts;
    std::vector<Frame> open;
    std::string decoded;
};

}  // namespace

bool isElement(KespXMLNode* node) {
    const char first = node->getTag()[0];
    return first != '?' && first != '!';
}

std::vector<KespXMLNode*> findElements(KespXMLNode* documentElement, const Path& path) {
    return PathWalk(path).run(documentElement);
}

}  // namespace kespxml::tool
