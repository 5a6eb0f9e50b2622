// kespxml tree: each element on a line of its own, indented by its depth up to a fixed width,
// with its attributes and the start of its text, shown so that no byte of the document can
// act on the terminal.

#include <iomanip>
#include <ostream>
#include <utility>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "commands/TreePrinter.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// Indentation grows two columns a level up to this width; a line deeper than that shows its
// depth as a number in it, so each line costs the same however deep the document goes.
constexpr std::size_t kDeepest = 20;

void describe(std::ostream& out, KespXMLNode* node, std::size_t depth) {
    if (depth <= kDeepest)
        out << std::string(2 * depth, ' ');
    else
        out << std::string(2 * kDeepest - 8, ' ') << '[' << std::setw(6) << depth << ']';
    out << shown(node->getTag());
    void* position = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(position))
        out << ' ' << shown(attribute->getName()) << "=\"" << shown(attribute->getValue(), 48)
            << '"';
    if (const char* text = node->getContent()) {
        std::string start = shown(text, 48);
        if (!start.empty()) out << "  \"" << start << '"';
    }
    out << '\n';
}

}  // namespace

// Depth first over positions, one frame per open element, so any depth can be shown.
void printTree(std::ostream& out, KespXMLNode* top) {
    std::vector<std::pair<KespXMLNode*, void*>> open;
    describe(out, top, 0);
    open.emplace_back(top, top->getFirstNodePosition());
    while (!open.empty()) {
        KespXMLNode* child = open.back().first->getNextNode(open.back().second);
        if (!child) {
            open.pop_back();
            continue;
        }
        describe(out, child, open.size());
        open.emplace_back(child, child->getFirstNodePosition());
    }
}

int tree(const Invocation& invocation, Output& out) {
    bool allRead = forEachInput(
        filesOrStandardInput(invocation.operands), out,
        [&out](const Input& input, std::ostream& stream) {
            out.flush();
            warnIfNotWellFormed(input);
            Tree read = readTreeInUtf8(input);
            printTree(stream, read.get());
        },
        WideText::keepWithMark);
    return allRead ? kSuccess : kFailure;
}

}  // namespace kespxml::tool
