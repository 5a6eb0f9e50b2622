#ifndef KESPXML_KESPXMLATTRIBUTE_H
#define KESPXML_KESPXMLATTRIBUTE_H

#include "KespXMLExport.h"

namespace kespxml {
namespace detail {
class AttributeAccess;
}  // namespace detail
}  // namespace kespxml

/// One name/value pair of an element: a record in its node's doubly linked attribute list.
/// The attribute owns copies of its name and value. Once it is linked into a node's list (by
/// the reader, setAttributeValue or addAttribute) that node owns and destroys it. Used by one
/// thread at a time, like the tree it belongs to.
class KESPXML_API KespXMLAttribute {
public:
    /// Copies name ("Unknown" when null) and value ("" when null); the attribute is in no list.
    KespXMLAttribute(const char* name, const char* value);
    /// Takes copies of the source's name and value; the copy is in no list.
    KespXMLAttribute(const KespXMLAttribute& other);
    /// Replaces name and value with copies of the source's and keeps its own list links.
    /// Assigning an attribute to itself changes nothing.
    KespXMLAttribute& operator=(const KespXMLAttribute& other);
    /// Frees name and value. Does not unlink the attribute: one that belongs to a node is
    /// destroyed by that node, never by the caller.
    virtual ~KespXMLAttribute();

    /// The attribute's own copy of its name, never null; valid until setName or destruction.
    const char* getName();
    /// The attribute's own copy of its value, never null; valid until setValue or destruction.
    const char* getValue();
    /// Stores a copy of name; null keeps the current name. name may be getName()'s own result.
    void setName(const char* name);
    /// Stores a copy of value, or "" when it is null. value may be getValue()'s own result.
    void setValue(const char* value);

protected:
    /// The next attribute of the owning node's list; null for the last and for one in no list.
    KespXMLAttribute* next;
    /// The previous attribute of the list; null for the first and for one in no list.
    KespXMLAttribute* previous;
    /// The name, never null; the attribute's own, what getName returns.
    char* name;
    /// The value, never null; the attribute's own, what getValue returns.
    char* value;

private:
    /// An attribute in no list with null name and value, for the reader's own attribute type,
    /// which supplies the strings' storage itself. Defined here, so that the reader makes its
    /// attributes without a call.
    KespXMLAttribute() : next(nullptr), previous(nullptr), name(nullptr), value(nullptr) {}
    /// The library's one way into the fields, for its nodes, reader and writer.
    friend class kespxml::detail::AttributeAccess;
};

#endif
