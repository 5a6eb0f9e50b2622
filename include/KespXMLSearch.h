#ifndef KESPXML_KESPXMLSEARCH_H
#define KESPXML_KESPXMLSEARCH_H

#include "KespXMLExport.h"

class KespXMLNode;

/// A criteria program and the matches of its last run over a subtree. The program is a list
/// of codes with their operand strings, which stay the caller's and must outlive every run of
/// this object and of its copies. The object owns its program and its result list, never the
/// nodes found: the results are plain pointers into the caller's tree, valid while the tree is
/// unchanged and until the next run. One thread at a time.
///
/// A program is set with the codes as int and the operands as const char*, ended by nullptr
/// (never an int 0):
///
///     KespXMLSearch search;
///     search.setSearch(KespXMLSearch::descend, KespXMLSearch::matchTag, "book",
///                      KespXMLSearch::matchAttributeValue, "lang", "en", nullptr);
///     for (void* p = search.searchStart(catalog); p;) use(search.searchNext(p));
///
/// The program is applied to the start node first; each descend moves the rest of it on to
/// the children, so every match lies as many levels below the start as the program has descend
/// codes. Strings are compared byte for byte, case included. A code with no meaning, or one
/// whose operands are cut short by the terminator (as when a null string is given), matches
/// nothing.
class KESPXML_API KespXMLSearch {
public:
    /// The node passes when its tag equals the operand.
    static const int matchTag = 1;
    /// The node passes when it has an attribute called the operand.
    static const int matchAttribute = 2;
    /// The node passes when its first attribute called the first operand has the second
    /// operand as its value.
    static const int matchAttributeValue = 3;
    /// The rest of the program runs on each child; the node itself is never a match.
    static const int descend = 5;

    /// No program: a run finds the start node itself, even a null one.
    KespXMLSearch();
    /// The program descend, matchTag tag: the children of the start node tagged tag. A null
    /// tag matches nothing.
    explicit KespXMLSearch(const char* tag);
    /// The program descend, matchTag tag, matchAttributeValue attributeName attributeValue:
    /// the children tagged tag whose first attribute called attributeName has the value
    /// attributeValue. A null string matches nothing.
    KespXMLSearch(const char* tag, const char* attributeName, const char* attributeValue);
    /// Its own copy of the source's program (the operand strings stay shared), no results.
    KespXMLSearch(const KespXMLSearch& other);
    /// Takes a copy of the source's program and drops every result; self-assignment changes
    /// nothing.
    KespXMLSearch& operator=(const KespXMLSearch& other);
    /// Frees the program and the results; touches no node.
    virtual ~KespXMLSearch();

    /// Replaces the program with code and the words that follow, of any number, up to a null
    /// pointer, and drops the results. A first code of 0 sets the empty program, whatever
    /// follows it.
    void setSearch(int code, ...);
    /// Runs the whole program from start and returns the first match in document order, or
    /// null; every match stays in the result list. A null start matches nothing, except
    /// under the empty program, where it is its own (null) match.
    KespXMLNode* quickSearch(KespXMLNode* start);
    /// Runs the program as quickSearch does and returns a position on the first match, or
    /// null when nothing matched. Positions last until the next run, setSearch, an assignment
    /// to this object or its destruction.
    void* searchStart(KespXMLNode* start);
    /// The match at position, moving position on (null after the last); null for a null
    /// position, which stays null. Reads the position alone, not this object.
    KespXMLNode* searchNext(void*& position);

protected:
    /// Runs the program that begins at program on node, appending its matches to the results
    /// in document order without dropping those already held; positions into the list end
    /// if it has to grow. A null program matches node.
    void executeSearch(KespXMLNode* node, const char** program);

    /// The program: codes and operand pointers ended by a null word, or null for no program.
    /// The array is the object's own; the operand strings stay the caller's.
    const char** criteria;
    /// The matches of the last run, in document order; the array is the object's own, the
    /// nodes are not.
    KespXMLNode** results;
    /// The number of matches in results.
    int resultCount;
    /// The number of entries that results has room for.
    int resultCapacity;
};

#endif
