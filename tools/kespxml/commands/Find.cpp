// kespxml find: the elements a path finds, written as XML by the library or as their decoded
// text, or the values of the attributes a last step @name names, or how many there are.

#include <ostream>
#include <string>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// The values of the attributes called name of elements, decoded as an XML parser gives them,
// one a line; the number of them.
std::size_t printValues(std::ostream& out, const std::vector<KespXMLNode*>& elements,
                        const std::string& name, bool print) {
    std::size_t count = 0;
    std::string decoded;
    for (KespXMLNode* element : elements) {
        KespXMLAttribute* attribute = element->getAttribute(name.c_str());
        if (!attribute) continue;
        ++count;
        if (!print) continue;
        decodeAttributeValue(attribute->getValue(), decoded);
        out << decoded << '\n';
    }
    return count;
}

// The text content of element: every text inside it, at any depth, in document order, decoded.
// Processing instructions, which the library reads as elements named ?target, hold none. One
// frame per open element, holding the text that follows it, so any depth can be read.
std::string textContent(KespXMLNode* element) {
    struct Frame {
        KespXMLNode* node;
        void* position;
        const char* after;
    };
    std::string decoded;
    const char* text = nullptr;
    std::vector<Frame> open;
    open.push_back({element, element->getFirstNodePosition(&text), nullptr});
    appendDecodedText(text, decoded);
    while (!open.empty()) {
        Frame& top = open.back();
        const char* after = nullptr;
        KespXMLNode* child = top.node->getNextNode(top.position, &after);
        if (!child) {
            const char* rest = top.after;
            open.pop_back();
            appendDecodedText(rest, decoded);
        } else if (child->getTag()[0] == '?') {
            appendDecodedText(after, decoded);
        } else {
            const char* first = nullptr;
            void* position = child->getFirstNodePosition(&first);
            appendDecodedText(first, decoded);
            open.push_back({child, position, after});
        }
    }
    return decoded;
}

}  // namespace

int find(const Invocation& invocation, Output& out) {
    Path path = parsePath(invocation.operands.back());
    std::vector<std::string> files(invocation.operands.begin(), invocation.operands.end() - 1);
    bool anything = false;
    bool allRead = forEachInput(
        filesOrStandardInput(files), out,
        [&](const Input& input, std::ostream& stream) {
            out.flush();
            warnIfNotWellFormed(input);
            Tree read = readTreeInUtf8(input);
            std::vector<KespXMLNode*> found = findElements(documentElement(read.get()), path);
            std::size_t count = found.size();
            if (!path.attribute.empty())
                count = printValues(stream, found, path.attribute, !invocation.count);
            else if (invocation.value && !invocation.count)
                for (KespXMLNode* element : found)
                    stream << textContent(element) << '\n';
            else if (!invocation.count)
                for (KespXMLNode* element : found)
                    element->write(stream, 0);
            if (invocation.count) stream << count << '\n';
            anything = anything || count > 0;
        },
        WideText::keepWithMark);
    return allRead && anything ? kSuccess : kFailure;
}

}  // namespace kespxml::tool
