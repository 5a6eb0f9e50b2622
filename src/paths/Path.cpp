/*
 * Compiles the text of a path and answers queries with the result. Compile builds a path object
 * only when compilePath accepts the text, and otherwise reports position and reason. Each query
 * passes the unchanged program to walkPath, and the finds go to the caller's visitor or, when one
 * is enough, to takeFirst.
 */
#include <cstring>
#include <memory>
#include <string>

#include "KespXMLAttribute.h"
#include "KespXMLPath.h"
#include "paths/PathProgram.h"

using kespxml::detail::PathFault;
using kespxml::detail::PathProgram;

namespace {

// The character at byte index at of text, counted from 1 in characters of UTF-8: every byte
// that does not continue a sequence begins a character.
std::size_t characterPosition(const std::string& text, std::size_t at) {
    // In "/é[" a fault at byte 3 gives position 3: the slash and the first byte of é count, its
    // second byte (0xA9) does not.
    std::size_t position = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
    return position;
}

void copyMessage(const std::string& what, char* message, std::size_t size) {
    if (!message || size == 0) return;
    // One byte is kept for the terminator, so with size 8 a longer message is cut to seven bytes.
    const std::size_t length = what.size() < size - 1 ? what.size() : size - 1;
    std::memcpy(message, what.data(), length);
    message[length] = '\0';
}

struct FirstMatch {
    KespXMLNode* element = nullptr;
    KespXMLAttribute* attribute = nullptr;
};

int takeFirst(void* context, KespXMLNode* element, KespXMLAttribute* attribute) {
    auto* first = static_cast<FirstMatch*>(context);
    first->element = element;
    first->attribute = attribute;
    // Nonzero stops the walk at its first find.
    return 1;
}

}  // namespace

KespXMLPath* KespXMLPath::Compile(const char* text, std::size_t* errorPosition, char* message,
                                  std::size_t size) {
    const std::string source = text ? text : "";
    std::unique_ptr<PathProgram> program(new PathProgram);
    PathFault fault;
    if (!kespxml::detail::compilePath(source, *program, fault)) {
        // A fault's position is at least 1, so the 0 stored on success cannot be mistaken for one.
        if (errorPosition) *errorPosition = characterPosition(source, fault.at);
        copyMessage(fault.what, message, size);
        return nullptr;
    }
    if (errorPosition) *errorPosition = 0;
    copyMessage("", message, size);
    // The unique_ptr keeps the program until the path exists, so it is freed if this allocation
    // throws.
    KespXMLPath* compiled = new KespXMLPath(program.get());
    program.release();  // the path owns its program from here on
    return compiled;
}

KespXMLPath::KespXMLPath(PathProgram* compiled) : program(compiled) {}

KespXMLPath::~KespXMLPath() {
    delete program;
}

const char* KespXMLPath::getText() {
    return program->text.c_str();
}

const char* KespXMLPath::getAttributeName() {
    return program->attribute.empty() ? nullptr : program->attribute.c_str();
}

bool KespXMLPath::isAttributeAtAnyDepth() {
    return program->attributeAnyDepth;
}

std::size_t KespXMLPath::forEachMatch(KespXMLNode* top, KespXMLPathVisitor visit, void* context) {
    return kespxml::detail::walkPath(*program, top, false, visit, context);
}

// Elements without the last step's attribute are visited too, with a null attribute.
std::size_t KespXMLPath::forEachTarget(KespXMLNode* top, KespXMLPathVisitor visit, void* context) {
    return kespxml::detail::walkPath(*program, top, true, visit, context);
}

KespXMLNode* KespXMLPath::findFirst(KespXMLNode* top) {
    FirstMatch first;
    kespxml::detail::walkPath(*program, top, false, takeFirst, &first);
    return first.element;
}

const char* KespXMLPath::getFirstValue(KespXMLNode* top, const char* defaultValue) {
    FirstMatch first;
    kespxml::detail::walkPath(*program, top, false, takeFirst, &first);
    // A path without a last step @name leaves attribute null, so it gives defaultValue even when
    // an element matches.
    return first.attribute ? first.attribute->getValue() : defaultValue;
}
