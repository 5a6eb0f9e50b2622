#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "KespXMLPath.h"
#include "paths/PathProgram.h"

namespace kespxml::detail {

namespace {

using Mask = std::uint64_t;

constexpr Mask bit(std::size_t k) {
    return Mask{1} << k;
}
static_assert(KespXMLPath::mostSteps < 64, "a step's bit and the bit beyond the last fit one mask");

// How many siblings passed the tests before a position test. A type of the library's own, so
// that the vector of them is no template instance the library would export.
struct Count {
    std::size_t passed;
};

bool isElement(KespXMLNode* node) {
    const char first = node->getTag()[0];
    return first != '?' && first != '!';
}

// One walk of the tree in document order evaluates every step at once. Each element carries
// the set of steps for which it is a candidate, as a mask: bit k when it is a child of an
// element that matched step k - 1 (the virtual root above the document element matches step
// -1), or lies anywhere below one and step k is reached through "//". An element matches step
// k when it is a candidate for k and passes k's tests, positions counted among its siblings;
// it is found when it matches the last step. So each element is looked at once, and found
// elements come out in document order without sorting. The open elements are a stack of
// positions rather than calls, so no depth of document can overflow the call stack.
class PathWalk {
public:
    PathWalk(const PathProgram& walked, bool allTargets, PathVisit visitor, void* context)
        : path(walked),
          steps(walked.steps.size()),
          targets(allTargets),
          visit(visitor),
          visitContext(context) {
        for (std::size_t k = 0; k < steps; ++k)
            if (path.steps[k].anyDepth) anyDepth |= bit(k);
        stepMask = bit(steps) - 1;
        // Below an element found for "//@name", every element is found.
        inside = path.attributeAnyDepth ? bit(steps) : 0;
        rootCandidates = steps > 0 ? bit(0) : inside;
        if (!path.attribute.empty()) attribute = path.attribute.c_str();
    }

    std::size_t run(KespXMLNode* top) {
        counts.assign(path.positions, Count{0});
        enter(top, test(top, rootCandidates, 0));
        while (!open.empty() && !stopped) {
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
            enter(child, test(child, candidates, counters));
        }
        return handedOut;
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

    // Tests node against the steps it is a candidate for, hands it out when it is found, and
    // returns the steps its children are candidates for.
    Mask test(KespXMLNode* node, Mask candidates, std::size_t counters) {
        Mask matched = 0;
        Mask rest = candidates & stepMask;
        for (std::size_t k = 0; rest; ++k, rest >>= 1)
            if ((rest & 1) && passes(node, path.steps[k], counters)) matched |= bit(k);
        const bool isFound = (steps > 0 && (matched & bit(steps - 1))) || (candidates & inside);
        if (isFound) found(node);
        return ((matched << 1) & stepMask) | (candidates & anyDepth) | (isFound ? inside : 0);
    }

    void found(KespXMLNode* node) {
        KespXMLAttribute* held = attribute ? node->getAttribute(attribute) : nullptr;
        if (stopped || (attribute && !held && !targets)) return;
        ++handedOut;
        if (visit(visitContext, node, held) != 0) stopped = true;
    }

    // Tests apply in their order: a position counts the siblings that passed the tests
    // before it.
    bool passes(KespXMLNode* node, const PathStep& step, std::size_t counters) {
        if (!step.anyName && std::strcmp(node->getTag(), step.name.c_str()) != 0) return false;
        for (const PathTest& check : step.tests) {
            if (check.kind == PathTest::position) {
                if (++counts[counters + check.counter].passed != check.number) return false;
                continue;
            }
            KespXMLAttribute* held = node->getAttribute(check.name.c_str());
            if (!held) return false;
            if (check.kind == PathTest::attributeEquals) {
                decodeAttributeValue(held->getValue(), decoded);
                if (decoded != check.value) return false;
            }
        }
        return true;
    }

    void enter(KespXMLNode* node, Mask candidates) {
        if (!candidates || stopped) return;
        void* position = node->getFirstNodePosition();
        if (!position) return;
        open.push_back(Frame{node, position, candidates, counts.size()});
        counts.resize(counts.size() + path.positions, Count{0});
    }

    const PathProgram& path;
    const std::size_t steps;
    const bool targets;
    const PathVisit visit;
    void* const visitContext;
    const char* attribute = nullptr;
    Mask anyDepth = 0;
    Mask stepMask = 0;
    Mask inside = 0;
    Mask rootCandidates = 0;
    bool stopped = false;
    std::size_t handedOut = 0;
    std::vector<Count> counts;
    std::vector<Frame> open;
    std::string decoded;
};

// The element that top stands for: itself, or under a declaration its first element child.
KespXMLNode* documentElement(KespXMLNode* top) {
    if (isElement(top)) return top;
    void* position = top->getFirstNodePosition();
    while (KespXMLNode* child = top->getNextNode(position))
        if (isElement(child)) return child;
    return nullptr;
}

}  // namespace

std::size_t walkPath(const PathProgram& program, KespXMLNode* top, bool targets, PathVisit visit,
                     void* context) {
    KespXMLNode* element = top && visit ? documentElement(top) : nullptr;
    if (!element) return 0;
    return PathWalk(program, targets, visit, context).run(element);
}

}  // namespace kespxml::detail
