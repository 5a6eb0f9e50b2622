// Reads a document, walks it, edits it, searches it and writes it back.
#include <iostream>

#include "KespXMLParser.h"

int main() {
    KespXMLNode* catalog = KespXMLNode::CreateFromStream(
        "<catalog><book lang=\"en\">Quiet Woods</book><book lang=\"fr\">Jardin</book></catalog>");
    if (!catalog) return 1;

    void* position = catalog->getFirstNodePosition();  // walk the children
    while (KespXMLNode* book = catalog->getNextNode(position))
        std::cout << book->getAttributeValue("lang", "?") << ": " << book->getContent() << '\n';

    KespXMLNode* added = KespXMLNode::CreateNode("book");  // edit: the tree takes a reference
    added->setAttributeValue("lang", "en");
    added->setFirstContent("Monthly Circuits");
    catalog->insertNodeAtEnd(*added);
    added->Release();

    KespXMLSearch english("book", "lang", "en");  // search: the English books
    for (void* match = english.searchStart(catalog); match;)
        std::cout << "found: " << english.searchNext(match)->getContent() << '\n';

    catalog->write(std::cout);  // write the whole tree back
    catalog->Release();
    return 0;
}
