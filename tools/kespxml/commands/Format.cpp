// kespxml format: a document read by the library and written back in its layout, saying what
// the reading left out and what the layout cannot keep.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "document/Census.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"

namespace kespxml::tool {

namespace {

// The entity declarations of the DOCTYPE's internal subset: from "[" after "<!DOCTYPE" up to
// the "]" that ends it, outside quoted literals and comments, where a "]" may stand too.
std::size_t entityDeclarations(const char* text, std::size_t size) {
    const char* end = text + size;
    const char* doctype = std::strstr(text, "<!DOCTYPE");
    if (!doctype) return 0;
    std::size_t count = 0;
    bool inside = false;
    for (const char* p = doctype + 9; p < end; ++p) {
        if (!inside) {
            if (*p == '>') return 0;
            if (*p == '"' || *p == '\'') {
                const void* close = std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1));
                if (!close) return 0;
                p = static_cast<const char*>(close);
            }
            inside = *p == '[';
            continue;
        }
        if (*p == ']') return count;
        if (*p == '"' || *p == '\'') {
            const void* close = std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1));
            if (!close) return count;
            p = static_cast<const char*>(close);
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            const char* close = std::strstr(p + 4, "-->");
            if (!close) return count;
            p = close + 2;
        } else if (std::strncmp(p, "<!ENTITY", 8) == 0) {
            ++count;
            p += 7;
        }
    }
    return count;
}

// The elements of the tree that say xml:space="preserve", whose blanks the writer's layout
// changes. Children are pushed last to first, so the walk takes no frame per level.
std::size_t preservingElements(KespXMLNode* top) {
    std::size_t count = 0;
    std::vector<KespXMLNode*> todo{top};
    std::vector<KespXMLNode*> children;
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        const char* space = node->getAttributeValue("xml:space", nullptr);
        if (space && std::strcmp(space, "preserve") == 0) ++count;
        children.clear();
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position))
            children.push_back(child);
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return count;
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

int format(const Invocation& invocation, Output& out) {
    Input input = readInput(filesOrStandardInput(invocation.operands)[0]);
    requireWellFormed(input, invocation);
    Census census = takeCensus(input.text.data(), input.text.size());
    const std::size_t entities = entityDeclarations(input.text.data(), input.text.size());
    Tree read = readTree(input);
    input.text.clear();  // the tree holds all it needs
    if (entities)
        warn(out, input.label() + ": left out " +
                      counted(entities, "entity declaration", "entity declarations") +
                      " with the DOCTYPE, and references to " + (entities == 1 ? "it" : "them") +
                      " stay as written");
    if (std::size_t preserving = preservingElements(read.get()))
        warn(out, input.label() + ": " + counted(preserving, "element says", "elements say") +
                      " xml:space=\"preserve\", whose blanks the layout changes" +
                      (invocation.keepBlanks ? " around their texts" : ""));
    writeDocument(read.get(), census, input, invocation, out);
    return kSuccess;
}

}  // namespace kespxml::tool
