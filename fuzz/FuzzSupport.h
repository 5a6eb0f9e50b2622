#ifndef KESPXML_FUZZ_FUZZSUPPORT_H
#define KESPXML_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FieldProbe.h"
#include "KespXMLParser.h"

namespace kespxml_fuzz {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Stops the run unless the property named by what holds.
inline void require(bool holds, const char* what) {
    if (!holds) fail(what);
}

using NodeFields = kespxml_probe::NodeProbe;
using AttributeFields = kespxml_probe::AttributeProbe;

// Every node of the subtree in document order, by an explicit stack.
inline std::vector<KespXMLNode*> nodesOf(KespXMLNode* top) {
    std::vector<KespXMLNode*> order;
    std::vector<KespXMLNode*> todo{top};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        order.push_back(node);
        for (KespXMLNode* c = NodeFields::lastChildOf(node); c; c = NodeFields::previousOf(c))
            todo.push_back(c);
    }
    return order;
}

// The links of one node agree with each other: both child ends set or both null, siblings
// linked both ways, every child's father this node, and the same for the attribute list.
// Every string is read to its end, so a dangling one shows under the sanitizers.
inline void checkLinks(KespXMLNode* node) {
    using F = NodeFields;
    require(node->getTag() != nullptr, "node->getTag() != nullptr");
    (void)std::string(node->getTag());
    if (const char* t = F::contentOf(node)) (void)std::string(t);
    if (const char* t = F::firstContentOf(node)) (void)std::string(t);
    if (const char* t = F::fatherNodeContentOf(node)) (void)std::string(t);

    KespXMLNode* first = F::firstChildOf(node);
    KespXMLNode* last = F::lastChildOf(node);
    require((first == nullptr) == (last == nullptr), "(first == nullptr) == (last == nullptr)");
    if (first) require(F::previousOf(first) == nullptr, "F::previousOf(first) == nullptr");
    KespXMLNode* before = nullptr;
    for (KespXMLNode* c = first; c; c = F::nextOf(c)) {
        require(F::fatherOf(c) == node, "F::fatherOf(c) == node");
        require(F::previousOf(c) == before, "F::previousOf(c) == before");
        before = c;
    }
    require(before == last, "before == last");

    KespXMLAttribute* a = F::firstAttributeOf(node);
    KespXMLAttribute* lastAttribute = F::lastAttributeOf(node);
    require((a == nullptr) == (lastAttribute == nullptr),
            "(a == nullptr) == (lastAttribute == nullptr)");
    KespXMLAttribute* previous = nullptr;
    for (; a; a = AttributeFields::nextOf(a)) {
        require(AttributeFields::previousOf(a) == previous,
                "AttributeFields::previousOf(a) == previous");
        require(a->getName() != nullptr && a->getValue() != nullptr,
                "a->getName() != nullptr && a->getValue() != nullptr");
        (void)std::string(a->getName());
        (void)std::string(a->getValue());
        previous = a;
    }
    require(previous == lastAttribute, "previous == lastAttribute");
}

// Every field of every node below top that the reader fills, in document order, each string
// with its length in front so that no two different trees give the same picture.
inline std::string describe(KespXMLNode* top) {
    std::string out;
    auto put = [&out](const char* field) {
        if (!field) {
            out += "-;";
            return;
        }
        out += std::to_string(std::strlen(field));
        out += ':';
        out += field;
        out += ';';
    };
    for (KespXMLNode* node : nodesOf(top)) {
        put(node->getTag());
        put(NodeFields::contentOf(node));
        put(NodeFields::firstContentOf(node));
        put(NodeFields::fatherNodeContentOf(node));
        out += std::to_string(NodeFields::countOf(node));
        for (KespXMLAttribute* a = NodeFields::firstAttributeOf(node); a;
             a = AttributeFields::nextOf(a)) {
            out += '@';
            put(a->getName());
            put(a->getValue());
        }
        std::size_t children = 0;
        for (KespXMLNode* c = NodeFields::firstChildOf(node); c; c = NodeFields::nextOf(c))
            ++children;
        out += '#' + std::to_string(children) + '\n';
    }
    return out;
}

// Builds a zero-terminated text from the fuzzer's bytes; the text ends at the first zero.
inline std::string textOf(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Takes bytes from the front of the input, one at a time, zero once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : at(data), end(data + size) {}
    bool empty() const { return at == end; }
    std::uint8_t next() { return at < end ? *at++ : 0; }
    // Up to max bytes, stopping after a zero byte or at the end.
    std::string word(std::size_t max) {
        std::string out;
        while (at < end && out.size() < max) {
            char byte = static_cast<char>(*at++);
            if (byte == '\0') break;
            out += byte;
        }
        return out;
    }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
};

}  // namespace kespxml_fuzz

#endif
