// kespxml with no command: what the commands do, shown on a sample document held in memory.
// It walks the library's whole road: CreateFromStream, positions, a path search, write.

#include <ostream>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/TreePrinter.h"
#include "document/Document.h"
#include "io/Output.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"

namespace kespxml::tool {

namespace {

// The searches below count on this content: three titles, lang "en" on b1 and m1 alone, and at
// least one magazine directly under catalog. Change it and the printed answers change with it.
const char kSample[] =
    "<?xml version=\"1.0\"?>\n"
    "<catalog>\n"
    "  <book id=\"b1\" lang=\"en\">\n"
    "    <title>A Walk Through Quiet Woods</title>\n"
    "    <price currency=\"EUR\">12.50</price>\n"
    "  </book>\n"
    "  <book id=\"b2\" lang=\"fr\">\n"
    "    <title>Le Jardin des Heures</title>\n"
    "    <price currency=\"EUR\">9.90</price>\n"
    "  </book>\n"
    "  <magazine id=\"m1\" lang=\"en\"><title>Monthly Circuits</title></magazine>\n"
    "</catalog>\n";

// The nodes returned point into the sample tree, so they are good only while that tree lives.
std::vector<KespXMLNode*> found(KespXMLNode* catalog, const char* path) {
    return findElements(catalog, parsePath(path));
}

}  // namespace

int showcase(Output& out) {
    std::ostream& stream = out.stream();
    // The XML declaration comes first in the sample, so it becomes the top node and catalog its
    // child. That is why the tree is printed from sample but searched from catalog, a plain
    // pointer that sample keeps alive.
    Tree sample(KespXMLNode::CreateFromStream(kSample));
    KespXMLNode* catalog = documentElement(sample.get());
    stream << "kespxml reads XML into a tree, walks, searches, edits and writes it. What some "
              "commands\ndo with a built-in sample document:\n\n$ kespxml tree sample.xml\n";
    printTree(stream, sample.get());

    const char* title = "catalog/book[@lang='en']/title";
    stream << "\n$ kespxml find sample.xml \"" << title << "\"\n";
    for (KespXMLNode* match : found(catalog, title))
        match->write(stream, 0);

    stream << "\n$ kespxml find sample.xml \"//title\" --count\n"
           << found(catalog, "//title").size()
           << "\n\n$ kespxml find sample.xml \"//*[@lang='en']/@id\"\n";
    // The search yields elements, so the /@id step of the command shown is done by hand here: b1
    // and m1 match, and their id values are printed.
    for (KespXMLNode* match : found(catalog, "//*[@lang='en']"))
        stream << match->getAttributeValue("id", "") << '\n';

    stream << "\n$ kespxml find sample.xml \"catalog/magazine\"\n";
    // Taking the first match unchecked relies on the sample holding a magazine.
    found(catalog, "catalog/magazine")[0]->write(stream, 0);
    stream << "(written in the library's layout)\n\n"
              "Run them on your own files; kespxml check tells whether a file is well-formed,\n"
              "set and delete edit it, and kespxml --help lists it all.\n";
    return kSuccess;
}

}  // namespace kespxml::tool
