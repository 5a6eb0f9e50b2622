#include <cstdlib>

#include "KespXMLAttribute.h"
#include "model/DocumentStore.h"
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
    char* newName = copyString(other.name);
    char* newValue;
    try {
        newValue = copyString(other.value);
    } catch (...) {
        std::free(newName);
        throw;
    }
    // Strings of a read document's store stay with the store.
    if (!ReadAttribute::unmark(this, ReadAttribute::kName)) std::free(name);
    if (!ReadAttribute::unmark(this, ReadAttribute::kValue)) std::free(value);
    name = newName;
    value = newValue;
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

const char* KespXMLAttribute::getValue() {
    return value;
}

void KespXMLAttribute::setName(const char* newName) {
    if (!newName) return;
    char* copy = copyString(newName);
    if (!ReadAttribute::unmark(this, ReadAttribute::kName)) std::free(name);
    name = copy;
}

void KespXMLAttribute::setValue(const char* newValue) {
    char* copy = copyString(newValue ? newValue : "");
    if (!ReadAttribute::unmark(this, ReadAttribute::kValue)) std::free(value);
    value = copy;
}
