/*
 * Builds, copies and frees one attribute with heap strings of its own; later changes go through
 * the gates of AttributeAccess, which also note the edit.
 */
#include <cstdlib>

#include "KespXMLAttribute.h"
#include "model/AttributeAccess.h"
#include "platform/Platform.h"

using kespxml::detail::AttributeAccess;
using kespxml::platform::copyString;

KespXMLAttribute::KespXMLAttribute(const char* newName, const char* newValue)
    : next(nullptr),
      previous(nullptr),
      name(copyString(newName ? newName : "Unknown")),
      value(nullptr) {
    // No destructor runs for a constructor that throws, so name has to be freed here.
    try {
        value = copyString(newValue ? newValue : "");
    } catch (...) {
        std::free(name);
        throw;
    }
}

KespXMLAttribute::KespXMLAttribute(const KespXMLAttribute& other)
    : KespXMLAttribute(other.name, other.value) {}

KespXMLAttribute& KespXMLAttribute::operator=(const KespXMLAttribute& other) {
    // The links are not assigned, so the attribute keeps its place in its list.
    if (this != &other) AttributeAccess::assign(this, other);
    return *this;
}

KespXMLAttribute::~KespXMLAttribute() {
    std::free(name);
    std::free(value);
    next = nullptr;
    previous = nullptr;
    name = nullptr;
    value = nullptr;
}

const char* KespXMLAttribute::getName() {
    return name;
}

// The pointer is the field itself, which a later setValue or assignment may free.
const char* KespXMLAttribute::getValue() {
    return value;
}

void KespXMLAttribute::setName(const char* newName) {
    // Null keeps the old name, while setValue turns null into an empty string.
    if (newName) AttributeAccess::setText(this, AttributeAccess::kName, newName);
}

void KespXMLAttribute::setValue(const char* newValue) {
    AttributeAccess::setText(this, AttributeAccess::kValue, newValue ? newValue : "");
}
