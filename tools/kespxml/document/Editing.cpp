/*
 * Edits a document by cutting and pasting its bytes, so that whatever an edit does not touch stays
 * byte for byte as it was. ByteEditor parses the text into a tree to evaluate the path, maps the
 * markup of the same text, and links the two so that a found node leads to its byte offsets. Each
 * kind of edit then only records splices against the unchanged text, and one pass at the end
 * applies them. A Failure thrown on the way therefore leaves no half-made result. outermost
 * reduces a set of found nodes to those not inside another, which keeps deletions from
 * overlapping.
 */
#include "document/Editing.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "document/Document.h"
#include "document/Markup.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// Bytes [begin, end) of the text replaced by bytes.
struct Splice {
    // Offsets refer to the text before the edit, whatever other splices do. Equal begin and end
    // make an insertion; empty bytes make a deletion.
    std::size_t begin;
    std::size_t end;
    std::string bytes;
};

// Line ends are left out on purpose: the scans built on this must stop at the edge of a line.
bool isLineBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

std::string plural(std::size_t count, const char* one, const char* several) {
    return std::to_string(count) + " " + (count == 1 ? one : several);
}

// One edit of one text: the tree the path is evaluated on, the map of the text's markup, and
// the splices the edit makes, applied together at the end.
class ByteEditor {
public:
    ByteEditor(const std::string& edited, Encoding documentEncoding, const std::string& name)
        : text(edited), encoding(documentEncoding), label(name) {}

    // Path and kind are checked before the document is parsed, so a usage error comes up first.
    // read must run before the edit methods, which rely on found, markup and where. Splices pile
    // up in the object, so an editor serves one edit.
    std::string run(const EditRequest& edit, std::vector<std::string>& notes) {
        const Path path = parsePath(edit.path);
        if (edit.kind == EditRequest::add && !path.attribute.empty())
            throw Failure{kUsageError,
                          "add adds elements, and " + path.text + " ends in an attribute step"};
        read(path);
        if (edit.kind == EditRequest::set && !path.attribute.empty())
            setAttribute(path.attribute, edit.value);
        else if (edit.kind == EditRequest::set)
            setText(path, edit.value, notes);
        else if (edit.kind == EditRequest::remove && !path.attribute.empty())
            removeAttribute(path);
        else if (edit.kind == EditRequest::remove)
            removeElements(path);
        else
            addElement(edit.name, edit.value);
        return spliced();
    }

private:
    void read(const Path& path) {
        tree.reset(KespXMLNode::CreateFromStream(text.c_str()));
        KespXMLNode* top = tree ? documentElement(tree.get()) : nullptr;
        if (!top) throw Failure{kFailure, label + " holds no XML element"};
        found = findElements(top, path);
        if (found.empty()) throw Failure{kFailure, path.text + " finds nothing in " + label};
        markup = mapMarkup(text.data(), text.size());
        // The offsets are worth using only if the library and the markup map saw the same
        // elements. When they cannot be paired, the edit stops here, before a splice is recorded.
        if (!locate(tree.get(), text.data(), markup, where))
            throw Failure{kFailure, "the markup of " + label +
                                        " does not line up with what the library read; "
                                        "nothing written"};
    }

    // Uses at, which throws for a node that was never located, where operator[] would add an entry
    // pointing at node 0.
    const NodeBytes& bytesOf(KespXMLNode* node) const { return markup.nodes[where.at(node)]; }

    const AttributeBytes* attributeOf(const NodeBytes& node, const std::string& name) const {
        for (std::size_t i = 0; i < node.attributeCount; ++i) {
            const AttributeBytes& attribute = markup.attributes[node.attributes + i];
            // Attributes of all nodes share one array, in which a node owns a run of
            // attributeCount entries. Comparing lengths first keeps "id" from matching "idx".
            if (attribute.nameEnd - attribute.name == name.size() &&
                text.compare(attribute.name, name.size(), name) == 0)
                return &attribute;
        }
        return nullptr;
    }

    std::string escaped(const std::string& value, char quote) const {
        std::string out;
        if (!escapeValue(value, quote, encoding, out))
            throw Failure{kUsageError,
                          "the value '" + shown(value.c_str(), 40) +
                              "' is not UTF-8, or holds a character XML does not allow"};
        return out;
    }

    void requireName(const std::string& name) const {
        if (!isXmlName(name, encoding))
            throw Failure{
                kUsageError,
                "'" + shown(name.c_str(), 40) + "' is not an XML name" +
                    (encoding == Encoding::utf8 ? std::string() : " in the document's encoding")};
    }

    // A value between its quotes, or a new attribute after the last one: the blanks before
    // the tag's end stay where they are.
    void setAttribute(const std::string& name, const std::string& value) {
        for (KespXMLNode* element : found) {
            const NodeBytes& node = bytesOf(element);
            if (const AttributeBytes* attribute = attributeOf(node, name)) {
                splices.push_back(
                    {attribute->value, attribute->valueEnd, escaped(value, attribute->quote)});
                continue;
            }
            // Checked only when the attribute has to be added: a name that was found already
            // stands in the document.
            requireName(name);
            // valueEnd is the offset of the closing quote, so one more is just past it. In <a
            // x="1" > the new attribute goes right after the quote, giving <a x="1" y="2" >.
            const std::size_t after =
                node.attributeCount
                    ? markup.attributes[node.attributes + node.attributeCount - 1].valueEnd + 1
                    : node.nameEnd;
            splices.push_back({after, after, " " + name + "=\"" + escaped(value, '"') + "\""});
        }
    }

    void setText(const Path& path, const std::string& value, std::vector<std::string>& notes) {
        // The quote is 0 for element text, which stands between tags and not between quotes.
        const std::string bytes = escaped(value, 0);
        std::size_t withChildren = 0;
        for (KespXMLNode* element : found) {
            if (element->getFirstNodePosition()) {
                ++withChildren;
                continue;
            }
            const NodeBytes& node = bytesOf(element);
            // An element with an end tag has its content replaced. An empty tag has to be opened
            // up: <b/> set to 5 becomes <b>5</b>, the splice covering the tag's closing
            // characters. Setting an empty tag to the empty text changes nothing, so no splice is
            // made.
            if (!node.emptyTag)
                splices.push_back({node.startEnd, node.contentEnd, bytes});
            else if (!bytes.empty())
                splices.push_back({node.close, node.startEnd,
                                   ">" + bytes + "</" + nameOf(text.data(), node) + ">"});
        }
        // An error only when no element could be set. If some could, the others are skipped and
        // mentioned in a note.
        if (withChildren == found.size())
            throw Failure{kFailure, path.text + " finds only elements with children in " + label +
                                        ", and set replaces the text of elements without"};
        if (withChildren)
            notes.push_back("left " + plural(withChildren, "element", "elements") +
                            " with children as they were");
    }

    void removeAttribute(const Path& path) {
        for (KespXMLNode* element : found)
            if (const AttributeBytes* attribute = attributeOf(bytesOf(element), path.attribute))
                splices.push_back({attribute->begin, attribute->valueEnd + 1, {}});
        // Elements without the attribute are passed over, so having found elements does not mean
        // there is something to remove.
        if (splices.empty()) throw Failure{kFailure, path.text + " finds nothing in " + label};
    }

    void removeElements(const Path& path) {
        // An element inside another found one goes with it. A splice of its own would overlap the
        // outer one and break the order that spliced asserts.
        for (KespXMLNode* element : outermost(found)) {
            KespXMLNode* father = element->getFather();
            if (!father || !isElement(father))
                throw Failure{kFailure, path.text + " finds the document element of " + label +
                                            ", which delete cannot remove"};
            const NodeBytes& node = bytesOf(element);
            std::size_t begin = node.begin;
            std::size_t end = node.end;
            wholeLine(begin, end);
            splices.push_back({begin, end, {}});
        }
    }

    // [begin, end) widened to its whole line, line end included, when nothing but blanks
    // shares the line with it.
    void wholeLine(std::size_t& begin, std::size_t& end) const {
        // In "<a>\n  <b/>\n</a>" the element b is [6, 10). The scan back stops at 4, after the
        // newline, and the scan forward takes the newline at 10, so [4, 11) is removed and no
        // blank line remains. If either side holds something else, both offsets stay as given.
        // Neighbouring whole lines only touch, which spliced accepts.
        std::size_t first = begin;
        while (first > 0 && isLineBlank(text[first - 1]))
            --first;
        if (first == 0 || text[first - 1] != '\n') return;
        std::size_t last = end;
        while (last < text.size() && isLineBlank(text[last]))
            ++last;
        if (last + 1 < text.size() && text[last] == '\r' && text[last + 1] == '\n')
            last += 2;
        else if (last < text.size() && text[last] == '\n')
            last += 1;
        else
            return;
        begin = first;
        end = last;
    }

    // The blanks before the '<' at at when it is the first thing on its line.
    bool indentOf(std::size_t at, std::string& indent) const {
        std::size_t first = at;
        while (first > 0 && isLineBlank(text[first - 1]))
            --first;
        // The start of the text counts as the start of a line. indent is written only when the
        // answer is true.
        if (first > 0 && text[first - 1] != '\n') return false;
        indent.assign(text, first, at - first);
        return true;
    }

    // The indentation of a first child of node: node's own and one step more, the step node's
    // own indentation takes from its father's where both can be seen.
    std::string deeper(const NodeBytes& node) const {
        std::string own;
        if (!indentOf(node.begin, own)) return "  ";
        std::string up;
        // The step is what node's indentation adds to its father's: with 2 spaces for the father
        // and 4 for node, a child gets 6. It is used only when the father's indentation is a true
        // prefix of node's; mixed tabs and spaces may not be, and then one tab or two spaces are
        // added.
        if (node.father != kNone && indentOf(markup.nodes[node.father].begin, up) &&
            own.size() > up.size() && own.compare(0, up.size(), up) == 0)
            return own + own.substr(up.size());
        return own + (own.find('\t') != std::string::npos ? "\t" : "  ");
    }

    // A new last child: on a line of its own in the indentation of the child before it where
    // the end tag stands on a line of its own, else just before the end tag.
    void addElement(const std::string& name, const std::string& value) {
        requireName(name);
        const std::string element = value.empty()
                                        ? "<" + name + "/>"
                                        : "<" + name + ">" + escaped(value, 0) + "</" + name + ">";
        for (KespXMLNode* father : found) {
            const NodeBytes& node = bytesOf(father);
            if (node.emptyTag) {
                splices.push_back({node.close, node.startEnd,
                                   ">" + element + "</" + nameOf(text.data(), node) + ">"});
                continue;
            }
            std::size_t lineEnd = node.contentEnd;
            while (lineEnd > node.startEnd && isLineBlank(text[lineEnd - 1]))
                --lineEnd;
            // No line break just before the end tag's indentation, so the content is on one line
            // with the tag, as in <a>x</a>, and the element goes directly before it. The first
            // test also keeps the look back from reaching into the start tag.
            if (lineEnd == node.startEnd || text[lineEnd - 1] != '\n') {
                splices.push_back({node.contentEnd, node.contentEnd, element});
                continue;
            }
            // Steps back over the line break, so that the insertion falls at the end of the last
            // content line. In "<a>\n  <b/>\n</a>" lineEnd goes from 11 to 10, and "\n  <c/>" is
            // inserted there; the old newline and the end tag's indentation then follow the new
            // child.
            --lineEnd;
            if (lineEnd > node.startEnd && text[lineEnd - 1] == '\r') --lineEnd;
            // Copies the line break already in use here, two bytes for CR LF, so that line ends
            // stay uniform.
            const std::string newline = text.substr(lineEnd, text[lineEnd] == '\r' ? 2 : 1);
            std::string indent;
            if (node.lastChild == kNone || !indentOf(markup.nodes[node.lastChild].begin, indent)) {
                indent = deeper(node);
            }
            splices.push_back({lineEnd, lineEnd, newline + indent + element});
        }
    }

    std::string spliced() {
        // Splices are recorded in the order of found, while the copy below moves only forward
        // through the text.
        std::sort(splices.begin(), splices.end(),
                  [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
        std::string out;
        out.reserve(text.size());
        std::size_t at = 0;
        for (const Splice& splice : splices) {
            assert(splice.begin >= at && splice.end >= splice.begin);
            // Copies the untouched bytes up to the splice, then its replacement, then jumps past
            // what it replaced. For "<a>1</a>" and the splice {3, 4, "25"} that is "<a>", "25"
            // and, after the loop, the tail "</a>".
            out.append(text, at, splice.begin - at);
            out += splice.bytes;
            at = splice.end;
        }
        out.append(text, at, std::string::npos);
        return out;
    }

    // References, not copies: the caller's text and label must outlive the editor.
    const std::string& text;
    Encoding encoding;
    const std::string& label;
    // Owns the nodes that found and the keys of where point to, so it must live as long as they
    // are used.
    Tree tree;
    std::vector<KespXMLNode*> found;
    Markup markup;
    // From a node to its index in markup.nodes.
    std::unordered_map<const KespXMLNode*, std::size_t> where;
    std::vector<Splice> splices;
};

}  // namespace

std::string editBytes(const std::string& text, const EditRequest& edit, Encoding encoding,
                      const std::string& label, std::vector<std::string>& notes) {
    return ByteEditor(text, encoding, label).run(edit, notes);
}

// What is learnt about each ancestor on the way up is kept, so a deep chain of found elements
// costs its length, not its length squared.
std::vector<KespXMLNode*> outermost(const std::vector<KespXMLNode*>& found) {
    std::unordered_set<KespXMLNode*> all(found.begin(), found.end());
    std::unordered_map<KespXMLNode*, bool> within;  // lies inside a found element
    std::vector<KespXMLNode*> kept;
    std::vector<KespXMLNode*> chain;
    // With a over b over c, and a and c found: a has no found ancestor and is kept. From c the
    // climb notes b, then meets a, so b is recorded as inside and c is left out. Another found
    // node under b stops at b with the answer. Kept nodes stay in the order of found.
    for (KespXMLNode* node : found) {
        bool inside = false;
        chain.clear();
        for (KespXMLNode* up = node->getFather(); up; up = up->getFather()) {
            auto known = within.find(up);
            if (known != within.end()) {
                inside = known->second;
                break;
            }
            if (all.count(up)) {
                inside = true;
                break;
            }
            chain.push_back(up);
        }
        // The ancestors passed on this climb share its answer, since nothing found lies between
        // them and the place where it stopped.
        for (KespXMLNode* up : chain)
            within.emplace(up, inside);
        if (!inside) kept.push_back(node);
    }
    return kept;
}

}  // namespace kespxml::tool
