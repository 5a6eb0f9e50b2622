// Any bytes into the reader, twice: through CreateFromStream and through parse on a fresh node
// whose tag comes from the first byte. Every tree that comes back is walked in full, checked
// for consistent links, counts and texts, and released.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"

using kespxml_fuzz::NodeFields;
using kespxml_fuzz::require;

namespace {

// The links and strings of every node below top are sound, every node below it is held by
// the tree alone (count 1), and the text that parse gathered directly inside a node is its
// first text followed by the text after each child.
void checkTree(KespXMLNode* top) {
    for (KespXMLNode* node : kespxml_fuzz::nodesOf(top)) {
        kespxml_fuzz::checkLinks(node);
        if (node != top) require(NodeFields::countOf(node) == 1, "a read node has count 1");
        const char* content = NodeFields::contentOf(node);
        if (!content) {
            require(!NodeFields::firstContentOf(node) && !NodeFields::firstChildOf(node),
                    "a node without content has no text and no children");
            continue;
        }
        std::string joined;
        const char* text = nullptr;
        void* position = node->getFirstNodePosition(&text);
        if (text) joined += text;
        while (node->getNextNode(position, &text))
            if (text) joined += text;
        require(joined == content, "content is the first text and the texts after children");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = kespxml_fuzz::textOf(data, size);
    const std::size_t length = std::strlen(text.c_str());

    // parse on a node tagged as the temporary root reads what CreateFromStream reads.
    KespXMLNode* root = KespXMLNode::CreateNode("XML");
    const int consumed = root->parse(text.c_str());
    require(consumed >= 0 && static_cast<std::size_t>(consumed) <= length,
            "parse consumes no byte past the end");
    require(NodeFields::contentOf(root) != nullptr, "parse gives the node a content");
    checkTree(root);

    KespXMLNode* top = KespXMLNode::CreateFromStream(text.c_str());
    KespXMLNode* first = NodeFields::firstChildOf(root);
    require((top == nullptr) == (first == nullptr), "a tree exactly when there is a start tag");
    if (top) {
        require(NodeFields::countOf(top) == 1, "the caller holds the only reference");
        require(!top->getFather() && !NodeFields::nextOf(top) && !NodeFields::previousOf(top),
                "the top element has no father and no siblings");
        require(kespxml_fuzz::describe(top) == kespxml_fuzz::describe(first),
                "the first element comes back whole");
        checkTree(top);
        top->Release();
    }
    root->Release();

    static const char* const kTags[] = {"a", "", "?xml", "Unknown", "abc"};
    KespXMLNode* node = KespXMLNode::CreateNode(size > 0 ? kTags[data[0] % 5] : "a");
    require(node->parse(text.c_str()) <= static_cast<int>(length), "no byte past the end");
    checkTree(node);
    node->Release();
    return 0;
}
