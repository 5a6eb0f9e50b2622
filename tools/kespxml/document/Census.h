#ifndef KESPXML_TOOL_CENSUS_H
#define KESPXML_TOOL_CENSUS_H

#include <cstddef>
#include <string>
#include <vector>

namespace kespxml::tool {

// How often one kind of construct occurs in a text, and the line of the first.
struct Occurrences {
    std::size_t count = 0;
    std::size_t firstLine = 0;
};

// An element at the top level of a text: its name and its line.
struct TopElement {
    std::string name;
    std::size_t line;
};

// The constructs of a text that the library reads differently from an XML parser, found in
// the text itself by XML's syntax, so that the counts hold whatever the library's reader
// makes of them. For a well-formed text they are exact; for another they follow XML's rules
// as far as the text lets them. The first top-level node is the first start tag or processing
// instruction (the XML declaration included) outside every element.
struct Census {
    Occurrences comments;
    Occurrences doctype;
    bool internalSubset = false;
    // Processing instructions, the XML declaration excluded: inside the document element, or
    // the first top-level node; and those at the top level after the first node.
    Occurrences instructions;
    Occurrences topInstructions;
    // Processing instructions whose data is not name="value" pairs, which the library, reading
    // an instruction as a start tag, cannot keep.
    Occurrences instructionData;
    Occurrences references;  // entity and character references, in texts and attribute values
    Occurrences cdata;
    // Runs of top-level text that are not blank, before and after the first top-level node.
    Occurrences textBeforeTop;
    Occurrences textAfterTop;
    std::vector<TopElement> topElements;
    bool instructionFirst = false;  // the first top-level node is an instruction or declaration
    // The library's reading ends at the first zero byte: the bytes from it on, and its line.
    std::size_t bytesFromZero = 0;
    std::size_t zeroLine = 0;
};

// The census of the size bytes at text, which hold a zero byte or have one after them.
Census takeCensus(const char* text, std::size_t size);

}  // namespace kespxml::tool

#endif
