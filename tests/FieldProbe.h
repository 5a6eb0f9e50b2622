#ifndef KESPXML_TESTS_FIELDPROBE_H
#define KESPXML_TESTS_FIELDPROBE_H

#include "KespXMLParser.h"

// Reads the protected fields of any node or attribute, as a derived class may. The tests and
// the fuzz targets share it.
namespace kespxml_probe {

struct NodeProbe : KespXMLNode {
    static int countOf(KespXMLNode* n) { return n->*(&NodeProbe::refCount); }
    static KespXMLNode* fatherOf(KespXMLNode* n) { return n->*(&NodeProbe::father); }
    static KespXMLNode* nextOf(KespXMLNode* n) { return n->*(&NodeProbe::next); }
    static KespXMLNode* previousOf(KespXMLNode* n) { return n->*(&NodeProbe::previous); }
    static KespXMLNode* firstChildOf(KespXMLNode* n) { return n->*(&NodeProbe::firstChild); }
    static KespXMLNode* lastChildOf(KespXMLNode* n) { return n->*(&NodeProbe::lastChild); }
    static KespXMLAttribute* firstAttributeOf(KespXMLNode* n) {
        return n->*(&NodeProbe::firstAttribute);
    }
    static KespXMLAttribute* lastAttributeOf(KespXMLNode* n) {
        return n->*(&NodeProbe::lastAttribute);
    }
    static const char* firstContentOf(KespXMLNode* n) { return n->*(&NodeProbe::firstContent); }
    static const char* fatherNodeContentOf(KespXMLNode* n) {
        return n->*(&NodeProbe::fatherNodeContent);
    }
    // What getContent gives: the reader's own nodes, which no derived class can reach, build
    // the field on first use.
    static const char* contentOf(KespXMLNode* n) { return n->getContent(); }
};

// Attributes need their own probe, since protected members can be named only through a class
// derived from theirs.
struct AttributeProbe : KespXMLAttribute {
    static KespXMLAttribute* nextOf(KespXMLAttribute* a) { return a->*(&AttributeProbe::next); }
    static KespXMLAttribute* previousOf(KespXMLAttribute* a) {
        return a->*(&AttributeProbe::previous);
    }
};

}  // namespace kespxml_probe

#endif
