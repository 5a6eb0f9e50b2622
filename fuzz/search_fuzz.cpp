// A criteria program and a tree, both from the input: the first bytes give the program's words
// (codes, in and out of the table, and operands taken from a few fixed strings, from the tree's
// own tags, attribute names and values, or null, which ends the program), the rest is read as
// XML. The program runs from every node of the tree, through quickSearch, searchStart and
// searchNext, on the object, on a copy and on an assigned object, and the matches must be
// exactly those of the plain recursive evaluation below, in document order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"

using kespxml_fuzz::require;

namespace {

using Word = const char*;

// Sets a program of any length directly, as a derived class may; the object frees it.
struct Search : KespXMLSearch {
    void setProgram(const std::vector<Word>& words) {
        Word* program = static_cast<Word*>(std::malloc((words.size() + 1) * sizeof(Word)));
        if (!words.empty()) std::memcpy(program, words.data(), words.size() * sizeof(Word));
        program[words.size()] = nullptr;
        std::free(criteria);
        criteria = program;
        std::free(results);
        results = nullptr;
        resultCount = 0;
        resultCapacity = 0;
    }
};

int codeOf(Word word) {
    return static_cast<int>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(word)));
}

bool same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The meaning of a program, one call per descend code: the tests before a descend apply to
// the node, the rest of the program to each of its children; a code outside the table, or one
// whose operands the terminator cuts short, drops the node.
void evaluate(KespXMLNode* node, const Word* p, std::vector<KespXMLNode*>& out) {
    for (;;) {
        if (!*p) {
            out.push_back(node);
            return;
        }
        switch (codeOf(*p)) {
            case KespXMLSearch::matchTag:
                if (!p[1] || !same(node->getTag(), p[1])) return;
                p += 2;
                break;
            case KespXMLSearch::matchAttribute:
                if (!p[1] || !node->getAttribute(p[1])) return;
                p += 2;
                break;
            case KespXMLSearch::matchAttributeValue: {
                if (!p[1] || !p[2]) return;
                KespXMLAttribute* a = node->getAttribute(p[1]);
                if (!a || !same(a->getValue(), p[2])) return;
                p += 3;
                break;
            }
            case KespXMLSearch::descend: {
                void* position = node->getFirstNodePosition();
                while (KespXMLNode* child = node->getNextNode(position))
                    evaluate(child, p + 1, out);
                return;
            }
            default:
                return;
        }
    }
}

std::vector<KespXMLNode*> walk(KespXMLSearch& search, KespXMLNode* start) {
    std::vector<KespXMLNode*> found;
    for (void* position = search.searchStart(start); position;)
        found.push_back(search.searchNext(position));
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t programBytes = data[0] % 48;
    if (size < 1 + programBytes) return 0;
    const std::string text = kespxml_fuzz::textOf(data + 1 + programBytes, size - 1 - programBytes);
    KespXMLNode* top = KespXMLNode::CreateFromStream(text.c_str());
    if (!top) return 0;
    const std::vector<KespXMLNode*> nodes = kespxml_fuzz::nodesOf(top);

    // Strings for operands: fixed ones, and the tags, names and values found in the tree.
    std::vector<std::string> strings{"", "a", "b", "x"};
    for (KespXMLNode* node : nodes) {
        strings.push_back(node->getTag());
        void* a = node->getFirstAttributePosition();
        while (KespXMLAttribute* attribute = node->getNextAttribute(a)) {
            strings.push_back(attribute->getName());
            strings.push_back(attribute->getValue());
        }
        if (strings.size() > 64) break;
    }

    // Each code is followed by the operands it takes; an operand byte of 0xFF is a null
    // operand, which ends the program at its place.
    std::vector<Word> program;
    const std::uint8_t* byte = data + 1;
    const std::uint8_t* const programEnd = byte + programBytes;
    auto operand = [&]() -> bool {
        if (byte == programEnd || *byte == 0xFF) return false;
        program.push_back(strings[*byte++ % strings.size()].c_str());
        return true;
    };
    while (byte < programEnd) {
        // Codes 1 to 5 mostly; now and then one outside the table, or one with its high bits
        // set, which only the low 32 bits decide.
        const std::uint8_t choice = *byte++;
        std::intptr_t code = choice % 8;
        if (code == 0) code = KespXMLSearch::descend;
        if (code == 7) code = static_cast<std::intptr_t>(0x100000000LL + choice % 6);
        program.push_back(reinterpret_cast<Word>(code));
        const int low = codeOf(program.back());
        const int operands =
            low == KespXMLSearch::matchAttributeValue                                ? 2
            : low == KespXMLSearch::matchTag || low == KespXMLSearch::matchAttribute ? 1
                                                                                     : 0;
        bool whole = true;
        for (int k = 0; k < operands && whole; ++k)
            whole = operand();
        if (!whole) break;
    }

    Search search;
    search.setProgram(program);
    KespXMLSearch copy(search);
    KespXMLSearch assigned("unused");
    assigned = search;
    program.push_back(nullptr);

    // A null start is its own match under the empty program and matches nothing otherwise.
    const std::vector<KespXMLNode*> fromNull =
        program.size() == 1 ? std::vector<KespXMLNode*>{nullptr} : std::vector<KespXMLNode*>{};
    require(walk(search, nullptr) == fromNull, "a null start matches only the empty program");
    require(search.quickSearch(nullptr) == nullptr, "quickSearch from null gives null");

    for (std::size_t i = 0; i < nodes.size() && i < 64; ++i) {
        std::vector<KespXMLNode*> expected;
        evaluate(nodes[i], program.data(), expected);
        const std::vector<KespXMLNode*> found = walk(search, nodes[i]);
        require(found == expected, "the matches are those of the recursive evaluation");
        require(search.quickSearch(nodes[i]) == (expected.empty() ? nullptr : expected[0]),
                "quickSearch gives the first match");
        require(walk(copy, nodes[i]) == expected, "a copy runs the same program");
        require(walk(assigned, nodes[i]) == expected, "an assigned object runs the same program");
    }
    top->Release();
    return 0;
}
