// Reads a document, walks it, edits it, searches it and writes it back.
#include <iostream>

#include "KespXMLParser.h"

int main() {
    KespXMLNode* catalog = KespXMLNode::CreateFromStream(
        "<catalog><book lang=\"en\">Quiet Woods</book><book lang=\"fr\">Jardin</book>"
        "<book lang=\"de\"/></catalog>");
    if (!catalog) return 1;  // null: the text held no element

    void* position = catalog->getFirstNodePosition();  // walk: no references are taken
    while (KespXMLNode* book = catalog->getNextNode(position)) {
        const char* title = book->getContent();  // null for an empty element: <book/>
        std::cout << book->getAttributeValue("lang", "?") << ": " << (title ? title : "(empty)")
                  << '\n';
    }

    KespXMLNode* added = KespXMLNode::CreateNode("book");  // edit: the tree takes its own
    added->setAttributeValue("lang", "en");                // reference, so give ours back
    added->setFirstContent("Monthly Circuits");
    catalog->insertNodeAtEnd(*added);
    added->Release();

    KespXMLSearch english("book", "lang", "en");  // search: every English book
    int found = 0;
    for (void* match = english.searchStart(catalog); english.searchNext(match);)
        ++found;
    std::cout << found << " in English\n";

    catalog->write(std::cout);  // write the whole tree back, indented
    catalog->Release();         // the tree goes with the last reference
    return 0;
}
