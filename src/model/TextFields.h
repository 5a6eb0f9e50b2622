#ifndef KESPXML_MODEL_TEXTFIELDS_H
#define KESPXML_MODEL_TEXTFIELDS_H

#include <cstddef>

class KespXMLNode;

// The heap strings of a node's three text fields (firstContent, fatherNodeContent, content).
// The library gives each such string the capacity that its length implies, one of 8, 9, ...,
// 15, 16, 18, ..., 30, 32, 36, ... (eight steps per doubling, at most an eighth unused), and
// keeps every byte from the terminator to the end of that capacity zero. Its length is then
// found from a few probes instead of a scan: parse, which appends to the fields of the node it
// reads into, costs what it reads, however often it is called on one node.
namespace kespxml {
namespace detail {

// The capacity of a text field of length bytes.
std::size_t fieldCapacity(std::size_t length);
// A text field holding a copy of text (null for null): the one way to make a text field's
// string, since a plain string copy has no zero tail.
char* copyTextField(const char* text);
char* copyTextField(const char* bytes, std::size_t length);
// The length of field, a text field of node or null. Fields of a derived type's nodes may come
// from the derived code, so they are measured byte by byte. Under assert, the zero tail of the
// library's own fields is checked.
std::size_t fieldLength(const KespXMLNode* node, const char* field);
// Makes field, of node, a field as above (a derived type's may hold any heap string); returns
// its length.
std::size_t adoptField(const KespXMLNode* node, char*& field);
// Appends count bytes to field, which holds length bytes; a null field is made here unless
// count is 0. The field grows at most once per call and stays terminated, so a failed growth
// leaves it whole.
void appendToField(char*& field, std::size_t& length, const char* bytes, std::size_t count);

}  // namespace detail
}  // namespace kespxml

#endif
