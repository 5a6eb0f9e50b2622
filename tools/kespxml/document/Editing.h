#ifndef KESPXML_TOOL_EDITING_H
#define KESPXML_TOOL_EDITING_H

#include <string>
#include <vector>

#include "text/Encoding.h"

class KespXMLNode;

namespace kespxml::tool {

struct EditRequest;

// text, a well-formed document in UTF-8, with edit made on its bytes alone: every byte that
// the edit does not name stays as it is, comments, the DOCTYPE, references, quotes and
// layout included. The elements are those that edit's path finds in the library's tree of
// text; each is found in the text by the markup map. Values and names are UTF-8, and a
// character that encoding, the document's own, cannot hold is written as a character
// reference. label names the document in messages; what was left alone is appended to notes.
// Throws a Failure when the path finds nothing to edit, or names what cannot be edited.
std::string editBytes(const std::string& text, const EditRequest& edit, Encoding encoding,
                      const std::string& label, std::vector<std::string>& notes);

// The found elements that lie inside no other found element: removing those removes the rest.
std::vector<KespXMLNode*> outermost(const std::vector<KespXMLNode*>& found);

}  // namespace kespxml::tool

#endif
