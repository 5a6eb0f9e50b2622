/*
 * Maps a text to byte offsets and pairs them with the library's tree. One forward scan jumps from
 * '<' to '<'; the reader for each construct moves the shared position past it. A stack of open
 * elements gives a new node its father and tells an end tag which node to complete. Nodes and
 * attributes land in flat arrays linked by index, so growth breaks no link. A separate walk of the
 * tree then matches its n-th node with the n-th entry, comparing names as it goes.
 */
#include "document/Markup.h"

#include <cstring>

#include "KespXMLNode.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// The scan's state is the object's: where it stands and the elements open around it.
class MarkupScanner {
public:
    MarkupScanner(const char* bytes, std::size_t length) : text(bytes), size(length) {}

    Markup run() {
        while (at < size) {
            const void* lt = std::memchr(text + at, '<', size - at);
            if (!lt) break;
            at = static_cast<std::size_t>(static_cast<const char*>(lt) - text);
            step();
        }
        // markup is a member, so without the move it would be copied; the scanner is spent after
        // this.
        return std::move(markup);
    }

private:
    // Comments and CDATA sections are tested before "<!", which both also begin with. Whichever
    // branch runs leaves at further on, even for a lone '<' at the end, so run's loop ends.
    void step() {
        if (startsWith("<!--"))
            at = past(at + 4, "-->");
        else if (startsWith("<![CDATA["))
            at = past(at + 9, "]]>");
        else if (startsWith("<!"))
            readDoctype();
        else if (startsWith("<?"))
            readInstruction();
        else if (startsWith("</"))
            readEndTag();
        else
            readStartTag();
    }

    bool startsWith(const char* marker) const {
        const std::size_t length = std::strlen(marker);
        // at is below size here, so the subtraction cannot wrap.
        return size - at >= length && std::memcmp(text + at, marker, length) == 0;
    }

    // Past the first marker at or after from, or the end of the text.
    std::size_t past(std::size_t from, const char* marker) const {
        const std::size_t length = std::strlen(marker);
        for (std::size_t p = from; p + length <= size; ++p)
            if (text[p] == marker[0] && std::memcmp(text + p, marker, length) == 0)
                return p + length;
        return size;
    }

    // text[from] is the quote to match, so the other kind inside ends nothing: with "it's" in
    // double quotes from 10 to 15, the result is 16.
    std::size_t pastLiteral(std::size_t from) const {
        const void* close = std::memchr(text + from + 1, text[from], size - from - 1);
        return close ? static_cast<std::size_t>(static_cast<const char*>(close) - text) + 1 : size;
    }

    // Literals, comments and instructions of the internal subset are passed whole, so that
    // a ']' or a '>' inside them ends nothing.
    void readDoctype() {
        std::size_t p = at + 2;
        while (p < size && text[p] != '>') {
            if (text[p] == '"' || text[p] == '\'') {
                p = pastLiteral(p);
            } else if (text[p] == '[') {
                ++p;
                // Only ']' ends the subset, so the '>' that closes a declaration inside it does
                // not end the DOCTYPE.
                while (p < size && text[p] != ']') {
                    if (text[p] == '"' || text[p] == '\'')
                        p = pastLiteral(p);
                    else if (size - p >= 4 && std::memcmp(text + p, "<!--", 4) == 0)
                        p = past(p + 4, "-->");
                    else if (size - p >= 2 && std::memcmp(text + p, "<?", 2) == 0)
                        p = past(p + 2, "?>");
                    else
                        ++p;
                }
                if (p < size) ++p;
            } else {
                ++p;
            }
        }
        at = p < size ? p + 1 : size;
    }

    // Stopping at '/' and '?' ends the name in <a/> and <?a?>, at '=' that of an attribute. The
    // result equals from when no name stands there.
    std::size_t nameEnd(std::size_t from) const {
        std::size_t p = from;
        while (p < size && !isXmlBlank(text[p]) && text[p] != '>' && text[p] != '/' &&
               text[p] != '?' && text[p] != '=')
            ++p;
        return p;
    }

    std::size_t skipBlanks(std::size_t from) const {
        while (from < size && isXmlBlank(text[from]))
            ++from;
        return from;
    }

    // The offsets all start at begin, and the reader fills them in. The reference holds only until
    // the next add, which may move the vector. A father's lastChild is overwritten by each later
    // child, so it ends as the last one.
    NodeBytes& add(std::size_t begin, bool instruction) {
        const std::size_t index = markup.nodes.size();
        const std::size_t father = open.empty() ? kNone : open.back();
        markup.nodes.push_back(NodeBytes{begin, begin, begin, begin, begin, begin, father, kNone,
                                         markup.attributes.size(), 0, instruction, false});
        if (father != kNone) markup.nodes[father].lastChild = index;
        return markup.nodes.back();
    }

    // An instruction never goes on the open stack, so it is nobody's father.
    void readInstruction() {
        NodeBytes& node = add(at, true);
        node.nameEnd = nameEnd(at + 2);
        const std::size_t end = past(node.nameEnd, "?>");
        node.close = end == size ? size : end - 2;
        node.startEnd = node.contentEnd = node.end = end;
        at = end;
    }

    // For <a b="1"/> at offset 0: nameEnd 2, attribute begin 2, name 3, value 6, valueEnd 7, close
    // 8, startEnd 10. node stays valid through the loop because readAttribute grows only the
    // attributes vector.
    void readStartTag() {
        const std::size_t index = markup.nodes.size();
        NodeBytes& node = add(at, false);
        node.nameEnd = nameEnd(at + 1);
        std::size_t p = node.nameEnd;
        for (;;) {
            const std::size_t blanks = p;
            p = skipBlanks(p);
            if (p >= size) {
                node.close = node.startEnd = node.contentEnd = node.end = size;
                at = size;
                return;
            }
            if (text[p] == '>' || text[p] == '/') break;
            p = readAttribute(blanks, p);
        }
        node.close = p;
        node.emptyTag = text[p] == '/';
        node.startEnd = node.emptyTag ? (p + 1 < size ? p + 2 : size) : p + 1;
        // Holds for an empty tag; for others readEndTag overwrites both when the end tag comes.
        node.contentEnd = node.end = node.startEnd;
        at = node.startEnd;
        // An empty tag has no end tag to pop it, so it must stay off the stack. The index is kept,
        // not the address, since nodes moves as it grows.
        if (!node.emptyTag) open.push_back(index);
    }

    // The attribute whose name begins at name, with its blanks from blanks on; past it.
    std::size_t readAttribute(std::size_t blanks, std::size_t name) {
        AttributeBytes attribute{blanks, name, nameEnd(name), size, size, '"'};
        // A stray '=' or '?' gives an empty name; stepping over it keeps the caller's loop moving.
        // Without a quoted value, value and valueEnd stay at size.
        std::size_t p = attribute.nameEnd == name ? name + 1 : attribute.nameEnd;
        p = skipBlanks(p);
        if (p < size && text[p] == '=') p = skipBlanks(p + 1);
        if (p < size && (text[p] == '"' || text[p] == '\'')) {
            attribute.quote = text[p];
            attribute.value = p + 1;
            const std::size_t end = pastLiteral(p);
            attribute.valueEnd = end == size ? size : end - 1;
            p = end;
        }
        markup.attributes.push_back(attribute);
        // The last node is the one whose start tag is being read, as no add comes in between; its
        // attributes are therefore contiguous.
        ++markup.nodes.back().attributeCount;
        return p;
    }

    // Closes the innermost open element without comparing names, which relies on the text being
    // well formed. With nothing open the tag is just passed over.
    void readEndTag() {
        const void* gt = std::memchr(text + at, '>', size - at);
        const std::size_t end =
            gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - text) + 1 : size;
        if (!open.empty()) {
            NodeBytes& node = markup.nodes[open.back()];
            node.contentEnd = at;
            node.end = end;
            open.pop_back();
        }
        at = end;
    }

    // Not owned: the bytes must outlive the scan.
    const char* text;
    std::size_t size;
    std::size_t at = 0;
    // Indexes in markup.nodes of the elements whose end tag has not come, innermost last.
    std::vector<std::size_t> open;
    Markup markup;
};

}  // namespace

Markup mapMarkup(const char* text, std::size_t size) {
    return MarkupScanner(text, size).run();
}

// text must be the one that was mapped. Starting just after the '<' keeps an instruction's '?' in
// its name.
std::string nameOf(const char* text, const NodeBytes& node) {
    return std::string(text + node.begin + 1, text + node.nameEnd);
}

// The tree's nodes in document order, from a list of their own rather than a frame a level.
bool locate(KespXMLNode* top, const char* text, const Markup& markup,
            std::unordered_map<const KespXMLNode*, std::size_t>& where) {
    where.clear();
    where.reserve(markup.nodes.size());
    std::vector<KespXMLNode*> todo{top};
    std::vector<KespXMLNode*> children;
    std::size_t next = 0;
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        // The tree has a node more than the text. On this or the next failure where keeps the
        // pairs made so far.
        if (next == markup.nodes.size()) return false;
        const NodeBytes& bytes = markup.nodes[next];
        const char* tag = node->getTag();
        const std::size_t length = bytes.nameEnd - bytes.begin - 1;
        // Lengths are compared first, so a tag that is only a prefix of the name does not match
        // and memcmp stays within both.
        if (!tag || std::strlen(tag) != length || std::memcmp(tag, text + bytes.begin + 1, length))
            return false;
        where.emplace(node, next++);
        children.clear();
        void* position = node->getFirstNodePosition();
        while (KespXMLNode* child = node->getNextNode(position))
            children.push_back(child);
        // Pushed in reverse so that the first child is popped next: for children b and c, b and
        // all below it come before c.
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    // Entries may be left over in markup.nodes; that is no mismatch.
    return true;
}

}  // namespace kespxml::tool
