#ifndef KESPXML_TOOL_DOCUMENT_H
#define KESPXML_TOOL_DOCUMENT_H

#include <memory>
#include <string>
#include <vector>

#include "KespXMLModern.h"
#include "KespXMLNode.h"
#include "text/Encoding.h"

namespace kespxml::tool {

struct Census;
struct Input;

struct Releaser {
    void operator()(KespXMLNode* node) const { node->Release(); }
};
// The caller's one reference on the node a factory returned.
using Tree = std::unique_ptr<KespXMLNode, Releaser>;

// The text of input read by CreateFromStream. Throws a Failure when it holds no element.
Tree readTree(const Input& input);

// The text of input in UTF-8, which is what the library reads, searches and keeps, with the
// encoding the text was in: UTF-8, a declared ISO-8859-1 or US-ASCII, UTF-16 with a byte-order
// mark. Throws a Failure, with the iconv command that converts it, for any other declared
// encoding.
std::string textInUtf8(const Input& input, Encoding& encoding);

// The tree of textInUtf8(input), for commands that read and print: names, values and texts
// are UTF-8 whatever the document's encoding. Throws as readTree and textInUtf8 do.
Tree readTreeInUtf8(const Input& input);

// The document element of a tree as CreateFromStream returns it: the node itself, or, when a
// declaration (or another processing instruction) comes first and holds the document, its
// first element child. Null when there is none.
using kespxml::documentElement;

// Makes the layout the writer adds the only layout there is. In every element that has
// children, blank texts are dropped and the blanks at both ends of the others trimmed; the
// text of a leaf stays as it is, except that a leaf with two or more attributes, which the
// writer spreads over several lines, loses the blanks at its ends. Written and read again, the
// tree then gives the same texts, so formatting twice gives the same bytes.
void normaliseLayout(KespXMLNode* top);

// What reading a text into top left out, one phrase a kind with its count and line: comments,
// the DOCTYPE, top-level elements and processing instructions dropped, the data of processing
// instructions, top-level text, the bytes from a zero byte on. Empty when nothing was.
std::vector<std::string> leftOut(const Census& census, KespXMLNode* top);

// What the library keeps differently from an XML parser in a well-formed text read into top,
// one phrase a kind: comments and the DOCTYPE dropped, processing instructions read as
// elements or dropped, references kept as written, CDATA sections kept with their markers.
std::vector<std::string> keptDifferently(const Census& census, KespXMLNode* top);

}  // namespace kespxml::tool

#endif
