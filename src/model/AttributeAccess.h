#ifndef KESPXML_MODEL_ATTRIBUTEACCESS_H
#define KESPXML_MODEL_ATTRIBUTEACCESS_H

#include "KespXMLAttribute.h"

namespace kespxml {
namespace detail {

// The library's one way into the fields of an attribute: its links for the code that builds
// lists, its strings for the code that reads them, and the gates through which a string of an
// attribute that exists changes. Each gate makes the new copy first (the argument may be the
// field itself), then notes the edit (an edited read tree is no longer released whole), then
// replaces the field, giving back the old string unless a document's store holds it. No other
// code replaces an attribute's string.
class AttributeAccess {
public:
    enum Text : unsigned { kName = 1, kValue = 2 };
    class Read;  // the reader's attribute (model/ReadTypes.h)

    static const char* name(const KespXMLAttribute* attribute) { return attribute->name; }
    static const char* value(const KespXMLAttribute* attribute) { return attribute->value; }
    static KespXMLAttribute* next(const KespXMLAttribute* attribute) { return attribute->next; }
    static KespXMLAttribute* previous(const KespXMLAttribute* attribute) {
        return attribute->previous;
    }
    // Links attribute, in no list, after last (null when it is the first) as the end of a list.
    static void linkAfter(KespXMLAttribute* last, KespXMLAttribute* attribute) {
        attribute->previous = last;
        attribute->next = nullptr;
        if (last) last->next = attribute;
    }

    // The gate of a name or a value: field becomes a copy of text, which is not null.
    static void setText(KespXMLAttribute* attribute, Text field, const char* text);
    // The gate of assignment: both strings become copies of the source's.
    static void assign(KespXMLAttribute* attribute, const KespXMLAttribute& source);

private:
    static char*& fieldOf(KespXMLAttribute* attribute, Text field) {
        return field == kName ? attribute->name : attribute->value;
    }
    static void replace(KespXMLAttribute* attribute, Text field, char* copy);
};

}  // namespace detail
}  // namespace kespxml

#endif
