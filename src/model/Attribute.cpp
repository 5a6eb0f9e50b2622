/*
 * Manages one name and value pair whose strings are heap copies, or lie in a document store when a
 * read made the attribute. An edit first makes its copies, then reports itself through
 * ReadAttribute::noteEdit, and lets ReadAttribute::replace decide whether the old string is freed.
 */
#include <cstdlib>

#include "KespXMLAttribute.h"
#include "model/ReadTypes.h"
#include "platform/Platform.h"

using kespxml::detail::ReadAttribute;
using kespxml::platform::copyString;

KespXMLAttribute::KespXMLAttribute()
    : next(nullptr), previous(nullptr), name(nullptr), value(nullptr) {}

KespXMLAttribute::KespXMLAttribute(const char* newName, const char* newValue)
    : next(nullptr),
      previous(nullptr),
      name(copyString(newName ? newName : "Unknown")),
      value(nullptr) {
    // No destructor runs for an object whose constructor throws, so the name is freed here.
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
    if (this == &other) return *this;
    // Both copies exist before either field changes, so a failed copy leaves this attribute as it
    // was.
    char* newName = copyString(other.name);
    char* newValue;
    try {
        newValue = copyString(other.value);
    } catch (...) {
        std::free(newName);
        throw;
    }
    ReadAttribute::noteEdit(this);
    ReadAttribute::replace(this, ReadAttribute::kName, newName);
    ReadAttribute::replace(this, ReadAttribute::kValue, newValue);
    return *this;
}

KespXMLAttribute::~KespXMLAttribute() {
    // In a read attribute, ~ReadAttribute has already nulled the stored strings, so free gets heap
    // strings or null.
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

const char* KespXMLAttribute::getValue() {
    return value;
}

void KespXMLAttribute::setName(const char* newName) {
    if (!newName) return;
    // newName may be the current name itself, so it is copied before replace can free it.
    char* copy = copyString(newName);
    ReadAttribute::noteEdit(this);
    ReadAttribute::replace(this, ReadAttribute::kName, copy);
}

void KespXMLAttribute::setValue(const char* newValue) {
    char* copy = copyString(newValue ? newValue : "");
    ReadAttribute::noteEdit(this);
    ReadAttribute::replace(this, ReadAttribute::kValue, copy);
}
