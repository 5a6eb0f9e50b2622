/*
 * Turns a document's bytes into a library tree, evens out that tree's layout, and puts into words
 * what reading lost or changed. Text that is not UTF-8 goes through findEncoding and toUtf8 before
 * CreateFromStream, and the resulting Tree owns the one reference on the top node. normaliseLayout
 * edits such a tree in place. leftOut and keptDifferently set the tree beside a Census: the census
 * supplies counts and lines, and the shape of the tree's top decides which constructs count as
 * dropped. Top-level names are compared between the two, so both must come from the same text in
 * the same encoding.
 */
#include "document/Document.h"

#include <cstring>

#include "KespXMLAttribute.h"
#include "cli/Failure.h"
#include "document/Census.h"
#include "io/Input.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// Each call moves position on, so the second one asks for a second attribute, and it runs only
// when there was a first.
bool hasSeveralAttributes(KespXMLNode* node) {
    void* position = node->getFirstAttributePosition();
    return node->getNextAttribute(position) && node->getNextAttribute(position);
}

// Sets a text through setter when the tidy layout changes it: nothing for a blank text, else
// the text without the blanks at its ends. Most texts are tidy already, or blank, so a copy is
// made only for one that keeps bytes and loses blanks.
template <typename Setter>
void tidy(const char* text, Setter set) {
    if (!text || !*text) return;
    const char* begin = text;
    while (isXmlBlank(*begin))
        ++begin;
    // Nothing but blanks: the text is removed by passing null, not an empty string.
    if (!*begin) {
        set(nullptr);
        return;
    }
    const char* end = begin + std::strlen(begin);
    // Needs no lower bound, since *begin is known not to be blank and stops the loop there at the
    // latest.
    while (isXmlBlank(end[-1]))
        --end;
    // Nothing was cut at either end, so the setter is not called. Otherwise the kept part is
    // copied first, because begin and end point into the very text the setter replaces: "\n  hi "
    // becomes a separate "hi".
    if (begin == text && !*end) return;
    set(std::string(begin, end).c_str());
}

void tidyFirstContent(KespXMLNode* node, const char* text) {
    tidy(text, [node](const char* kept) { node->setFirstContent(kept); });
}

void tidyFatherNodeContent(KespXMLNode* node, const char* text) {
    tidy(text, [node](const char* kept) { node->setFatherNodeContent(kept); });
}

// "3 comments (first on line 4)", "1 comment (line 4)".
std::string counted(const Occurrences& kind, const std::string& one, const std::string& several) {
    return std::to_string(kind.count) + " " + (kind.count == 1 ? one : several) +
           (kind.count == 1 ? " (line " : " (first on line ") + std::to_string(kind.firstLine) +
           ")";
}

std::string doctypeLine(const Census& census) {
    return std::string(census.internalSubset ? "with its internal subset " : "") + "(line " +
           std::to_string(census.doctype.firstLine) + ")";
}

// The top-level elements of the text that the tree does not hold: the text's top-level
// names matched in order against the elements the tree kept at its top. first tells whether
// the first top-level element of the text is among them.
Occurrences droppedTopElements(const Census& census, KespXMLNode* top, bool& first) {
    std::vector<KespXMLNode*> kept;
    if (isElement(top)) {
        kept.push_back(top);
    } else {
        void* position = top->getFirstNodePosition();
        while (KespXMLNode* child = top->getNextNode(position))
            if (isElement(child)) kept.push_back(child);
    }
    Occurrences dropped;
    std::size_t next = 0;
    first = false;
    // One pass with two cursors: next moves on only when a name matches, so repeated names pair
    // off in order. With a, b, a in the text and one a in the tree, the first a matches, then b
    // and the second a are counted, giving 2 with the line of b.
    for (std::size_t i = 0; i < census.topElements.size(); ++i) {
        const TopElement& element = census.topElements[i];
        if (next < kept.size() && element.name == kept[next]->getTag()) {
            ++next;
            continue;
        }
        if (dropped.count++ == 0) dropped.firstLine = element.line;
        first = first || i == 0;
    }
    return dropped;
}

// A declaration or instruction first in the text holds everything after it, so nothing at the
// top level after it is dropped; otherwise the first element is all the tree holds.
bool holdsTheDocument(KespXMLNode* top) {
    return !isElement(top);
}

// A kind that never occurred has firstLine 0, which would win the minimum, so an empty side is
// passed over first. {0, 0} and {2, 7} give {2, 7}; {1, 9} and {2, 7} give {3, 7}.
Occurrences sum(const Occurrences& a, const Occurrences& b) {
    if (!a.count) return b;
    if (!b.count) return a;
    return Occurrences{a.count + b.count, a.firstLine < b.firstLine ? a.firstLine : b.firstLine};
}

}  // namespace

Tree readTree(const Input& input) {
    Tree tree(KespXMLNode::CreateFromStream(input.text.data()));
    // A tree can exist and still hold no element, for instance when the text is a lone
    // declaration, so both are tested. The throw releases such a tree through its Releaser.
    if (!tree || !documentElement(tree.get()))
        throw Failure{kFailure, input.label() + " holds no XML element"};
    return tree;
}

std::string textInUtf8(const Input& input, Encoding& encoding) {
    const EncodingFound found = findEncoding(input.text.data(), input.text.size());
    if (!found.unsupported.empty()) {
        // With standard input there is no name to repeat, so the suggested iconv command names no
        // file and reads its own standard input.
        const std::string source = input.name == "-" ? "" : " " + input.name;
        throw Failure{kFailure, input.label() + " is declared " + found.unsupported +
                                    ", which kespxml does not read. Convert it to UTF-8 first: "
                                    "iconv -f " +
                                    found.unsupported + " -t UTF-8" + source + " > converted.xml"};
    }
    // Set only once the encoding is known to be supported; when this function throws, the caller's
    // variable is unchanged.
    encoding = found.encoding;
    return toUtf8(input.text.data(), input.text.size(), encoding);
}

// A UTF-8 document is read from its own bytes, without a copy.
Tree readTreeInUtf8(const Input& input) {
    const EncodingFound found = findEncoding(input.text.data(), input.text.size());
    // An unsupported declaration also takes the longer way, where textInUtf8 throws the Failure
    // that names the encoding.
    if (found.encoding == Encoding::utf8 && found.unsupported.empty()) return readTree(input);
    Encoding encoding = Encoding::utf8;
    const std::string text = textInUtf8(input, encoding);
    Tree tree(KespXMLNode::CreateFromStream(text.c_str()));
    if (!tree || !documentElement(tree.get()))
        throw Failure{kFailure, input.label() + " holds no XML element"};
    return tree;
}

// Children pushed on a list of their own, so the walk takes no frame per level.
void normaliseLayout(KespXMLNode* top) {
    std::vector<KespXMLNode*> todo{top};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        const char* text = nullptr;
        // The position call also hands back the text before the first child, and getNextNode below
        // the text that follows the child it returns. Between them they reach each text of an
        // element that has children. A null position means a leaf.
        void* position = node->getFirstNodePosition(&text);
        if (!position) {
            if (text && *text && hasSeveralAttributes(node)) tidyFirstContent(node, text);
            continue;
        }
        tidyFirstContent(node, text);
        while (KespXMLNode* child = node->getNextNode(position, &text)) {
            tidyFatherNodeContent(child, text);
            // The text after a child is stored on the child but belongs to the father's layout, so
            // it is tidied here; the child's own inner texts wait until it is popped. Children
            // come off last first, which makes no difference, as no element's result depends on
            // another's.
            todo.push_back(child);
        }
    }
}

std::vector<std::string> leftOut(const Census& census, KespXMLNode* top) {
    std::vector<std::string> found;
    const bool held = holdsTheDocument(top);
    if (census.comments.count) found.push_back(counted(census.comments, "comment", "comments"));
    if (census.doctype.count) found.push_back("the DOCTYPE " + doctypeLine(census));
    bool first = false;
    Occurrences elements = droppedTopElements(census, top, first);
    // The words "after the first" hold only while the first top-level element was kept, so they
    // are left out when it is among the dropped.
    const std::string which = first ? "" : " after the first";
    if (elements.count)
        found.push_back(
            counted(elements, "top-level element" + which, "top-level elements" + which));
    if (census.topInstructions.count && !held)
        found.push_back(counted(census.topInstructions,
                                "processing instruction after the document element",
                                "processing instructions after the document element"));
    if (census.instructionData.count)
        found.push_back("the data of " +
                        counted(census.instructionData,
                                "processing instruction, which is not name=\"value\" pairs",
                                "processing instructions, which is not name=\"value\" pairs"));
    // When a leading instruction holds the document, text after it is inside the tree, so only
    // text before it was lost. Otherwise both sides of the document element count.
    Occurrences text = held ? census.textBeforeTop : sum(census.textBeforeTop, census.textAfterTop);
    if (text.count)
        found.push_back(counted(text, "run of text outside the document element",
                                "runs of text outside the document element"));
    if (census.bytesFromZero)
        found.push_back(std::to_string(census.bytesFromZero) +
                        (census.bytesFromZero == 1 ? " byte" : " bytes") +
                        " from a zero byte on (line " + std::to_string(census.zeroLine) + ")");
    return found;
}

std::vector<std::string> keptDifferently(const Census& census, KespXMLNode* top) {
    std::vector<std::string> found;
    const bool held = holdsTheDocument(top);
    if (census.comments.count)
        found.push_back(counted(census.comments, "comment dropped", "comments dropped"));
    if (census.doctype.count) found.push_back("DOCTYPE dropped " + doctypeLine(census));
    // When the tree's top is an instruction, later top-level ones became its children and are
    // counted here as read. Otherwise they are reported as dropped below, so none is counted in
    // both phrases.
    Occurrences read =
        held ? sum(census.instructions, census.topInstructions) : census.instructions;
    if (read.count)
        found.push_back(counted(read, "processing instruction read as an element named ?target",
                                "processing instructions read as elements named ?target"));
    if (census.topInstructions.count && !held)
        found.push_back(counted(census.topInstructions,
                                "processing instruction after the document element dropped",
                                "processing instructions after the document element dropped"));
    bool first = false;
    Occurrences elements = droppedTopElements(census, top, first);
    const std::string which = first ? " dropped" : " after the first dropped";
    if (elements.count)
        found.push_back(
            counted(elements, "top-level element" + which, "top-level elements" + which));
    if (census.references.count)
        found.push_back(counted(census.references, "entity or character reference kept as written",
                                "entity and character references kept as written"));
    if (census.cdata.count)
        found.push_back(counted(census.cdata, "CDATA section kept with its markers",
                                "CDATA sections kept with their markers"));
    return found;
}

}  // namespace kespxml::tool
