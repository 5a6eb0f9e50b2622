#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "KespXMLSearch.h"
#include "platform/Platform.h"

using kespxml::platform::allocate;
using kespxml::platform::reallocate;

const int KespXMLSearch::matchTag;
const int KespXMLSearch::matchAttribute;
const int KespXMLSearch::matchAttributeValue;
const int KespXMLSearch::descend;

namespace {

using Word = const char*;

// A later code travels through the argument list as an int, so only the low 32 bits of its
// word carry it; the rest may be anything the caller's stack slot held.
int codeOf(Word word) {
    return static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(word)));
}

Word wordOf(int code) {
    return reinterpret_cast<Word>(static_cast<std::intptr_t>(code));
}

// A heap copy of a program: its words up to and including the first null word.
Word* copyProgram(const Word* program) {
    if (!program) return nullptr;
    std::size_t length = 1;
    while (program[length - 1])
        ++length;
    Word* copy = static_cast<Word*>(allocate(length * sizeof(Word)));
    std::memcpy(copy, program, length * sizeof(Word));
    return copy;
}

void dropResults(KespXMLNode**& results, int& count, int& capacity) {
    std::free(results);
    results = nullptr;
    count = 0;
    capacity = 0;
}

enum class Verdict { record, drop, descend };

// Applies the tests of the program at p to node, up to the program's end or its next descend
// code, where p is left. An operand word is read only once the words before it are known not
// to be the terminator, so a code cut short by it drops the node and nothing past the
// terminator is ever read.
Verdict test(KespXMLNode* node, Word*& p) {
    if (!p) return Verdict::record;
    for (;;) {
        if (!*p) return Verdict::record;
        if (!node) return Verdict::drop;
        switch (codeOf(*p)) {
            case KespXMLSearch::matchTag:
                if (!p[1] || std::strcmp(node->getTag(), p[1]) != 0) return Verdict::drop;
                p += 2;
                break;
            case KespXMLSearch::matchAttribute:
                if (!p[1] || !node->getAttribute(p[1])) return Verdict::drop;
                p += 2;
                break;
            case KespXMLSearch::matchAttributeValue: {
                if (!p[1] || !p[2]) return Verdict::drop;
                KespXMLAttribute* attribute = node->getAttribute(p[1]);
                if (!attribute || std::strcmp(attribute->getValue(), p[2]) != 0)
                    return Verdict::drop;
                p += 3;
                break;
            }
            case KespXMLSearch::descend:
                return Verdict::descend;
            default:
                return Verdict::drop;
        }
    }
}

}  // namespace

KespXMLSearch::KespXMLSearch()
    : criteria(nullptr), results(nullptr), resultCount(0), resultCapacity(0) {}

KespXMLSearch::KespXMLSearch(const char* tag) : KespXMLSearch() {
    setSearch(descend, matchTag, tag, nullptr);
}

KespXMLSearch::KespXMLSearch(const char* tag, const char* attributeName, const char* attributeValue)
    : KespXMLSearch() {
    setSearch(descend, matchTag, tag, matchAttributeValue, attributeName, attributeValue, nullptr);
}

KespXMLSearch::KespXMLSearch(const KespXMLSearch& other) : KespXMLSearch() {
    criteria = copyProgram(other.criteria);
}

KespXMLSearch& KespXMLSearch::operator=(const KespXMLSearch& other) {
    if (this == &other) return *this;
    Word* copy = copyProgram(other.criteria);
    std::free(criteria);
    criteria = copy;
    dropResults(results, resultCount, resultCapacity);
    return *this;
}

KespXMLSearch::~KespXMLSearch() {
    std::free(criteria);
    std::free(results);
}

// The words are gathered into a buffer that doubles as it fills, so a program has no length
// limit, and then trimmed to the words and their terminator. The old program goes only once
// the new one is complete.
void KespXMLSearch::setSearch(int code, ...) {
    std::size_t capacity = 16;
    Word* program = static_cast<Word*>(allocate(capacity * sizeof(Word)));
    program[0] = wordOf(code);
    std::size_t length = 1;
    std::va_list words;
    va_start(words, code);
    try {
        for (Word word = code != 0 ? va_arg(words, Word) : nullptr; word;
             word = va_arg(words, Word)) {
            if (length + 1 == capacity) {
                capacity *= 2;
                program = static_cast<Word*>(reallocate(program, capacity * sizeof(Word)));
            }
            program[length++] = word;
        }
        program[length] = nullptr;
        program = static_cast<Word*>(reallocate(program, (length + 1) * sizeof(Word)));
    } catch (...) {
        va_end(words);
        std::free(program);
        throw;
    }
    va_end(words);

    std::free(criteria);
    criteria = program;
    dropResults(results, resultCount, resultCapacity);
}

KespXMLNode* KespXMLSearch::quickSearch(KespXMLNode* start) {
    dropResults(results, resultCount, resultCapacity);
    executeSearch(start, criteria);
    return resultCount != 0 && results ? results[0] : nullptr;
}

void* KespXMLSearch::searchStart(KespXMLNode* start) {
    dropResults(results, resultCount, resultCapacity);
    executeSearch(start, criteria);
    return resultCount != 0 ? results : nullptr;
}

// The entry after every match is either the next match or the list's null end; the one null
// match (a null start node under the empty program) is always the last.
KespXMLNode* KespXMLSearch::searchNext(void*& position) {
    if (!position) return nullptr;
    KespXMLNode** slot = static_cast<KespXMLNode**>(position);
    position = slot[1] ? slot + 1 : nullptr;
    return slot[0];
}

// Children still to be tried wait on an explicit stack, one entry per father whose children
// are not all taken yet, each with the part of the program they run; a father leaves the stack
// as its last child is taken. Neither a deep tree nor a long program costs call depth, and a
// single chain needs one entry however deep it is. Taking the latest entry first keeps the
// matches under one child ahead of those under its next sibling: document order.
void KespXMLSearch::executeSearch(KespXMLNode* node, const char** program) {
    auto record = [this](KespXMLNode* match) {
        if (!results) {
            results = static_cast<KespXMLNode**>(allocate(10 * sizeof(KespXMLNode*)));
            resultCapacity = 10;
        }
        if (resultCount + 1 >= resultCapacity) {
            int capacity = resultCapacity + resultCapacity / 2;
            results = static_cast<KespXMLNode**>(
                reallocate(results, static_cast<std::size_t>(capacity) * sizeof(KespXMLNode*)));
            resultCapacity = capacity;
        }
        results[resultCount++] = match;
        results[resultCount] = nullptr;
    };

    struct Pending {
        KespXMLNode* father;
        void* position;  // the next child to try, never null while on the stack
        Word* program;
    };
    std::vector<Pending> pending;
    for (;;) {
        Word* p = program;
        switch (test(node, p)) {
            case Verdict::record:
                record(node);
                break;
            case Verdict::descend:
                if (void* position = node->getFirstNodePosition(nullptr))
                    pending.push_back({node, position, p + 1});
                break;
            case Verdict::drop:
                break;
        }
        if (pending.empty()) return;
        Pending& top = pending.back();
        node = top.father->getNextNode(top.position, nullptr);
        program = top.program;
        if (!top.position) pending.pop_back();
    }
}
