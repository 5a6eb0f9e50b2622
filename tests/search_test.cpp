/*
 * Runs search programs over small trees and checks which nodes come back, in what order, and what
 * the search object holds afterwards. The main tests write a tree as a one-line picture, which
 * build turns into nodes; walk drains a run into a vector, and pictures turns the matches back
 * into the same notation, so results compare as strings. Later tests look through SearchProbe at
 * the result list itself: how it grows, how it ends, when it is dropped and what a copy takes
 * over. Matches point into the tree, so the tree has to outlive the reading of them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::NodeRef;
using kespxml_test::outline;

namespace {

// Short names for the program codes. They are ints, so a setSearch call passes a code as an int,
// while the operands and the closing nullptr are pointers.
const int kTag = KespXMLSearch::matchTag;
const int kAttribute = KespXMLSearch::matchAttribute;
const int kValue = KespXMLSearch::matchAttributeValue;
const int kDescend = KespXMLSearch::descend;

// Reads the protected fields of a search object, as a derived class may.
struct SearchProbe : KespXMLSearch {
    // &SearchProbe::results has the type of a pointer to a member of KespXMLSearch, where the
    // field is declared. That lets a derived class read a protected field of an object that is not
    // a SearchProbe; plain s.results would not compile here.
    static KespXMLNode** resultsOf(KespXMLSearch& s) { return s.*(&SearchProbe::results); }
    static int countOf(KespXMLSearch& s) { return s.*(&SearchProbe::resultCount); }
    static int capacityOf(KespXMLSearch& s) { return s.*(&SearchProbe::resultCapacity); }
    // Asks for no list, count 0 and capacity 0 together, so a list that is emptied but kept
    // allocated does not pass.
    static bool holdsNoResults(KespXMLSearch& s) {
        return !resultsOf(s) && countOf(s) == 0 && capacityOf(s) == 0;
    }
};

// Builds a tree from its outline without texts: tag[name="value" ...](child child ...).
// Attributes are appended as they come, so one name may appear twice.
NodeRef build(const char* picture) {
    NodeRef root;
    // fathers is the stack of open parentheses and last is the node made most recently. In r(a
    // b(c) d) the first '(' pushes r and the second pushes b, so c goes under b; the ')' pops b,
    // and d goes under r again.
    std::vector<KespXMLNode*> fathers;
    KespXMLNode* last = nullptr;
    for (const char* p = picture; *p;) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '(') {
            fathers.push_back(last);
            ++p;
        } else if (*p == ')') {
            // last stays on the child made last, so attributes have to stand directly behind their
            // tag, before its children.
            fathers.pop_back();
            ++p;
        } else if (*p == '[') {
            // p moves from name to name until it meets ']'. A value is jumped over whole, so it
            // may hold blanks or brackets, as in lang="en ", but no double quote.
            for (++p; *p != ']';) {
                if (*p == ' ') {
                    ++p;
                    continue;
                }
                const char* equals = std::strchr(p, '=');
                // Steps over the '=' and the opening quote. For k="1", equals points at '=', value
                // at the 1 and close at the second quote, which gives the strings k and 1.
                const char* value = equals + 2;
                const char* close = std::strchr(value, '"');
                last->addAttribute(new KespXMLAttribute(std::string(p, equals).c_str(),
                                                        std::string(value, close).c_str()));
                p = close + 1;
            }
            ++p;
        } else {
            // A tag runs to the next bracket, parenthesis or blank, or to the end of the picture,
            // so it can hold none of these characters.
            std::string tag(p, std::strcspn(p, "[( )"));
            p += tag.size();
            // The first tag finds the stack empty and becomes the root. A picture has one tag
            // outside the parentheses; a second one there would replace the root.
            if (fathers.empty()) {
                root.reset(KespXMLNode::CreateNode(tag.c_str()));
                last = root.get();
            } else {
                last = addChild(fathers.back(), tag.c_str());
            }
        }
    }
    return root;
}

// Every match of a run from start, as searchNext hands them out.
std::vector<KespXMLNode*> walk(KespXMLSearch& search, KespXMLNode* start) {
    std::vector<KespXMLNode*> found;
    // searchStart gives a null position when nothing matches, and searchNext sets it to null along
    // with the last match, so the loop needs no separate test for the end.
    for (void* position = search.searchStart(start); position;)
        found.push_back(search.searchNext(position));
    return found;
}

// Joins the outlines with one blank, the form used by Case::found; no matches give an empty
// string. A match is drawn with its subtree, so "x y(deep) z" stands for three matches, not four.
std::string pictures(const std::vector<KespXMLNode*>& nodes) {
    std::string out;
    for (KespXMLNode* node : nodes)
        out += (out.empty() ? "" : " ") + outline(node);
    return out;
}

// The children as the node itself hands them out, the reference order for a run of descend alone.
std::vector<KespXMLNode*> childrenOf(KespXMLNode* node) {
    std::vector<KespXMLNode*> children;
    for (void* position = node->getFirstNodePosition(); position;)
        children.push_back(node->getNextNode(position));
    return children;
}

// make is a function, so a search is built when its case runs. The lambdas in the table capture
// nothing, which lets them convert to this plain function pointer.
struct Case {
    const char* label;
    KespXMLSearch (*make)();
    const char* tree;
    const char* found;  // the matches' outlines in document order
};
// Many trees hold near misses beside the matches: another case, a longer tag, a deeper level, a
// second attribute. A program that lets too much through fails like one that misses a node.
const Case kCases[] = {
    {"no program finds the start node", [] { return KespXMLSearch(); }, "r(a b)", "r(a b)"},
    {"a first code of 0 is the empty program, whatever follows",
     [] {
         // The start node is tagged r, so a test for x that did run after the 0 would leave no
         // match.
         KespXMLSearch s;
         s.setSearch(0, kTag, "x", nullptr);
         return s;
     },
     "r(a)", "r(a)"},
    {"descend alone finds every child in order",
     [] {
         // With no test behind it, descend accepts the children as they are. b(c) is one match; c
         // is a grandchild and is not reached.
         KespXMLSearch s;
         s.setSearch(kDescend, nullptr);
         return s;
     },
     "r(a b(c) d)", "a b(c) d"},
    {"descend from a childless start finds nothing",
     [] {
         KespXMLSearch s;
         s.setSearch(kDescend, nullptr);
         return s;
     },
     "r", ""},
    {"descend twice finds the grandchildren in document order",
     [] {
         // The first descend reaches a, b and c, the second x, y and z. b adds nothing, and deep
         // lies one level too low.
         KespXMLSearch s;
         s.setSearch(kDescend, kDescend, nullptr);
         return s;
     },
     "r(a(x y(deep)) b c(z))", "x y(deep) z"},
    {"one tag tests the children only, case counting", [] { return KespXMLSearch("T"); },
     R"(T(T[id="1"](T) t[id="2"](T) T[id="3"](T)))", R"(T[id="1"](T) T[id="3"](T))"},
    {"a tag equals only the same bytes", [] { return KespXMLSearch("ab"); }, "r(a ab abc aB)",
     "ab"},
    {"the start is tested before its children",
     [] {
         // The first kTag stands before the descend and so tests the start node. T passes, and its
         // children U and U(U) match; the innermost U is a grandchild.
         KespXMLSearch s;
         s.setSearch(kTag, "T", kDescend, kTag, "U", nullptr);
         return s;
     },
     "T(U a U(U))", "U U(U)"},
    {"a start with another tag drops the whole run",
     [] {
         KespXMLSearch s;
         s.setSearch(kTag, "T", kDescend, kTag, "U", nullptr);
         return s;
     },
     "S(U)", ""},
    {"code 4 has no meaning",
     [] {
         // descend reaches a and b, then the 4 rejects both. If unknown codes were skipped, both
         // would be found.
         KespXMLSearch s;
         s.setSearch(kDescend, 4, nullptr);
         return s;
     },
     "r(a b)", ""},
    {"a negative code has no meaning",
     [] {
         KespXMLSearch s;
         s.setSearch(-1, kDescend, nullptr);
         return s;
     },
     "r(a b)", ""},
    {"an attribute of the name is present",
     [] {
         // Presence depends on the name alone: c counts though its value is empty, while the value
         // k in b and the name K in d do not.
         KespXMLSearch s;
         s.setSearch(kDescend, kAttribute, "k", nullptr);
         return s;
     },
     R"(r(a[k="1"] b[j="k"] c[k=""] d[K="1"]))", R"(a[k="1"] c[k=""])"},
    {"a repeated name is present",
     [] {
         KespXMLSearch s;
         s.setSearch(kDescend, kAttribute, "k", nullptr);
         return s;
     },
     R"(r(a[k="1" k="2"]))", R"(a[k="1" k="2"])"},
    {"only the first attribute of a name has its value compared",
     [] {
         // In a the first k is 1, so the later 2 does not count; b has the 2 first.
         KespXMLSearch s;
         s.setSearch(kDescend, kValue, "k", "2", nullptr);
         return s;
     },
     R"(r(a[k="1" k="2"] b[k="2" k="1"]))", R"(b[k="2" k="1"])"},
    {"an empty value matches an empty attribute",
     [] {
         // The operand is a pointer to an empty string, not null, so it does not end the program.
         // c has no k and is not found: a missing attribute differs from an empty one.
         KespXMLSearch s;
         s.setSearch(kDescend, kValue, "k", "", nullptr);
         return s;
     },
     R"(r(a[k=""] b[k="x"] c))", R"(a[k=""])"},
    {"tag and attribute value", [] { return KespXMLSearch("b", "lang", "en"); },
     R"(r(b[lang="en"] b[lang="fr"] c[lang="en"] b[lang="EN"] b(b[lang="en"]) b[lang="en "]))",
     R"(b[lang="en"])"},
    {"every test of a node must hold",
     [] {
         // The three tests apply to the same child. The second n lacks x, m has another tag and
         // the last n has y="3", which leaves one of four.
         KespXMLSearch s;
         s.setSearch(kDescend, kAttribute, "x", kValue, "y", "2", kTag, "n", nullptr);
         return s;
     },
     R"(r(n[x="1" y="2"] n[y="2"] m[x="" y="2"] n[x="" y="3"]))", R"(n[x="1" y="2"])"},
    // A null string ends the program where it stands, leaving its code without operands.
    {"one tag, null", [] { return KespXMLSearch(nullptr); }, "r(Unknown a)", ""},
    {"tag and attribute value, null tag", [] { return KespXMLSearch(nullptr, "k", "v"); },
     R"(r(Unknown[k="v"]))", ""},
    {"tag and attribute value, null name", [] { return KespXMLSearch("b", nullptr, "v"); },
     R"(r(b[k="v"] b[Unknown="v"]))", ""},
    {"tag and attribute value, null value", [] { return KespXMLSearch("b", "k", nullptr); },
     R"(r(b[k=""] b[k="v"]))", ""},
    {"matchTag without its operand on the start node",
     [] {
         // No descend comes first, so the start node itself is what the incomplete test has to
         // reject.
         KespXMLSearch s;
         s.setSearch(kTag, nullptr);
         return s;
     },
     "r(a)", ""},
    {"matchAttribute without its operand",
     [] {
         KespXMLSearch s;
         s.setSearch(kDescend, kAttribute, nullptr);
         return s;
     },
     R"(r(a[k="1"]))", ""},
    {"matchAttributeValue without its operands",
     [] {
         KespXMLSearch s;
         s.setSearch(kDescend, kValue, nullptr);
         return s;
     },
     R"(r(a[k=""]))", ""},
    {"matchAttributeValue without its value",
     [] {
         // a holds k with an empty value, so a missing operand read as an empty string would find
         // it.
         KespXMLSearch s;
         s.setSearch(kDescend, kValue, "k", nullptr);
         return s;
     },
     R"(r(a[k=""]))", ""},
};

// The other tests use the names, so a renumbering could pass unnoticed there. The table also
// relies on 4 being no code.
TEST(Search, CodesKeepTheirValues) {
    EXPECT_EQ(KespXMLSearch::matchTag, 1);
    EXPECT_EQ(KespXMLSearch::matchAttribute, 2);
    EXPECT_EQ(KespXMLSearch::matchAttributeValue, 3);
    EXPECT_EQ(KespXMLSearch::descend, 5);
}

TEST(Search, FindsTheMatchesOfEachProgramInDocumentOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef tree = build(c.tree);
        KespXMLSearch search = c.make();
        std::vector<KespXMLNode*> found = walk(search, tree.get());
        EXPECT_EQ(pictures(found), c.found);
        // A second run on the same object has to give the first match by identity, where the line
        // above compares outlines.
        EXPECT_EQ(search.quickSearch(tree.get()), found.empty() ? nullptr : found[0]);
        // quickSearch builds a list as well, so this looks at the list of the second run.
        EXPECT_EQ(SearchProbe::holdsNoResults(search), found.empty());
    }
}

// Repeats kDescend once for each index; the index value itself is discarded. With 150 indices the
// call passes 150 descends and five more words, 155 before the closing null.
template <std::size_t... I>
void setDeepProgram(KespXMLSearch& search, std::index_sequence<I...>) {
    search.setSearch(((void)I, kDescend)..., kTag, "leaf", kValue, "k", "v", nullptr);
}

// Most of these words reach setSearch on the stack, where an int fills only half of its slot.
TEST(Search, ProgramsLongerThanAHundredWordsRunWhole) {
    // The chain fills levels 0 to 149, so the nodes added below its bottom lie on level 150, where
    // 150 descends arrive.
    constexpr int kLevels = 150;
    NodeRef top(KespXMLNode::CreateNode("n"));
    KespXMLNode* bottom = top.get();
    for (int i = 1; i < kLevels; ++i)
        bottom = addChild(bottom, "n");
    // One node fails on the value, one matches and one fails on the tag, so the words at the far
    // end of the program must have been read correctly.
    addChild(bottom, "leaf")->setAttributeValue("k", "w");
    addChild(bottom, "leaf")->setAttributeValue("k", "v");
    addChild(bottom, "n")->setAttributeValue("k", "v");

    KespXMLSearch search;
    setDeepProgram(search, std::make_index_sequence<kLevels>());
    EXPECT_EQ(pictures(walk(search, top.get())), R"(leaf[k="v"])");
    // With 149 descends the run stops at the bottom of the chain, whose tag is n and not leaf.
    setDeepProgram(search, std::make_index_sequence<kLevels - 1>());
    EXPECT_EQ(search.quickSearch(top.get()), nullptr);
}

TEST(Search, ResultListGrowsByHalfAndKeepsANullEnd) {
    struct Growth {
        int matches;
        int capacity;
    };
    // Capacity counts the slot for the null end: 9 matches fill 10 slots, and the tenth makes the
    // list grow to 10 + 5 = 15. Halves are rounded down, so 15 + 7 gives 22 and 33 + 16 gives 49.
    const Growth kGrowths[] = {{1, 10},  {9, 10},  {10, 15}, {14, 15},
                               {15, 22}, {22, 33}, {33, 49}, {49, 73}};
    for (const Growth& g : kGrowths) {
        SCOPED_TRACE(g.matches);
        NodeRef root(KespXMLNode::CreateNode("r"));
        for (int i = 0; i < g.matches; ++i)
            addChild(root.get(), ("c" + std::to_string(i)).c_str());
        KespXMLSearch search;
        search.setSearch(kDescend, nullptr);
        // Compares pointers, so the matches have to be the children themselves and keep their
        // order when the list grows.
        EXPECT_EQ(walk(search, root.get()), childrenOf(root.get()));
        EXPECT_EQ(SearchProbe::countOf(search), g.matches);
        EXPECT_EQ(SearchProbe::capacityOf(search), g.capacity);
        EXPECT_EQ(SearchProbe::resultsOf(search)[g.matches], nullptr);
    }
}

TEST(Search, PositionsWalkTheListAloneAndEndAtTheLastMatch) {
    NodeRef tree = build("r(a b)");
    KespXMLSearch search;
    search.setSearch(kDescend, nullptr);
    void* position = search.searchStart(tree.get());
    ASSERT_NE(position, nullptr);
    KespXMLSearch other;  // searchNext reads only the position, whichever object it is given to
    // The first call moves position on to b; the second returns b and already sets position to
    // null.
    EXPECT_STREQ(other.searchNext(position)->getTag(), "a");
    EXPECT_STREQ(other.searchNext(position)->getTag(), "b");
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(search.searchNext(position), nullptr);
    EXPECT_EQ(position, nullptr);
}

TEST(Search, RunsSetSearchAndAssignmentDropTheResults) {
    NodeRef tree = build("r(a b a)");
    NodeRef small = build("s(a)");
    KespXMLSearch search("a");
    // Makes sure that there are results to drop; without them the check after setSearch would
    // prove nothing.
    ASSERT_EQ(walk(search, tree.get()).size(), 2u);
    search.setSearch(kDescend, kTag, "a", nullptr);
    EXPECT_TRUE(SearchProbe::holdsNoResults(search));

    search.quickSearch(tree.get());
    EXPECT_EQ(SearchProbe::countOf(search), 2);
    EXPECT_NE(search.searchStart(small.get()), nullptr);
    EXPECT_EQ(SearchProbe::countOf(search), 1);  // the new run's list only
    // The temporary tree is gone after this statement, but the run found nothing, so no pointer
    // into it stays in the list.
    search.quickSearch(build("s(b)").get());
    EXPECT_TRUE(SearchProbe::holdsNoResults(search));  // a run that finds nothing keeps no list

    search.quickSearch(tree.get());
    // Assigning a search to itself leaves it as it is, list included, whereas assignment from
    // another search drops the list.
    KespXMLSearch& same = search;
    search = same;
    EXPECT_EQ(SearchProbe::countOf(search), 2);
    // The source is a temporary, so the run below depends on the target having its own copy of the
    // program.
    search = KespXMLSearch("b");
    EXPECT_TRUE(SearchProbe::holdsNoResults(search));
    EXPECT_EQ(pictures(walk(search, tree.get())), "b");
}

TEST(Search, NullStartIsItsOwnMatchUnderTheEmptyProgramOnly) {
    struct NullCase {
        const char* label;
        KespXMLSearch (*make)();
        bool matches;
    };
    // An empty program asks nothing of the node, so even null passes. The other programs have a
    // step or a test that null cannot meet.
    const NullCase kNullCases[] = {
        {"no program", [] { return KespXMLSearch(); }, true},
        {"first code 0",
         [] {
             KespXMLSearch s;
             s.setSearch(0, nullptr);
             return s;
         },
         true},
        {"descend",
         [] {
             KespXMLSearch s;
             s.setSearch(kDescend, nullptr);
             return s;
         },
         false},
        {"one tag", [] { return KespXMLSearch("a"); }, false},
        {"matchAttribute",
         [] {
             KespXMLSearch s;
             s.setSearch(kAttribute, "k", nullptr);
             return s;
         },
         false},
    };
    for (const NullCase& c : kNullCases) {
        SCOPED_TRACE(c.label);
        KespXMLSearch search = c.make();
        // The result is null whether or not there is a match, because the match itself is null.
        // Position and count tell the two apart.
        EXPECT_EQ(search.quickSearch(nullptr), nullptr);
        void* position = search.searchStart(nullptr);
        EXPECT_EQ(position != nullptr, c.matches);
        EXPECT_EQ(SearchProbe::countOf(search), c.matches ? 1 : 0);
        EXPECT_EQ(search.searchNext(position), nullptr);
        EXPECT_EQ(position, nullptr);
    }
}

TEST(Search, CopiesOwnTheirProgramAndOutliveTheSource) {
    NodeRef tree = build(R"(r(b[k="1"] b[k="2"] c[k="1"]))");
    // Kept on the heap so that it can be destroyed before its copies run.
    KespXMLSearch* source = new KespXMLSearch("b", "k", "1");
    source->quickSearch(tree.get());
    KespXMLSearch copy(*source);
    EXPECT_TRUE(SearchProbe::holdsNoResults(copy));
    KespXMLSearch assigned;
    // Gives the target a program and results of its own, both of which the assignment has to
    // replace.
    assigned.setSearch(kDescend, nullptr);
    assigned.quickSearch(tree.get());
    assigned = *source;
    EXPECT_TRUE(SearchProbe::holdsNoResults(assigned));
    // A copy that shared its program with the source would read freed memory in the runs below.
    delete source;
    EXPECT_EQ(pictures(walk(copy, tree.get())), R"(b[k="1"])");
    EXPECT_EQ(pictures(walk(assigned, tree.get())), R"(b[k="1"])");

    // A source without a program gives the copy none: both find the start node.
    KespXMLSearch empty;
    KespXMLSearch emptyCopy(empty);
    // copy still holds the program for b, so the assignment has to clear it; otherwise the run
    // would return the first b instead of the root.
    copy = empty;
    EXPECT_EQ(emptyCopy.quickSearch(tree.get()), tree.get());
    EXPECT_EQ(copy.quickSearch(tree.get()), tree.get());
}

}  // namespace
