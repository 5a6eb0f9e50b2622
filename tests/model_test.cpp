/*
 * Builds small trees by hand, edits them and compares the result with a one-line outline text,
 * while the probes read the links and reference counts that the public calls do not show. The
 * counts follow one pattern: a created node starts at one, insertion adds one for the tree, and
 * removal or the end of the father gives that one back. A NodeRef returns the test's own reference
 * at the end of its scope, and addChild leaves the new child held by the tree alone. Tests about
 * destruction use CountedNode, whose count of living nodes has to be back at zero when they
 * finish.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "TestSupport.h"

using kespxml_test::addChild;
using kespxml_test::AttributeProbe;
using kespxml_test::CountedNode;
using kespxml_test::NodeProbe;
using kespxml_test::NodeRef;
using kespxml_test::outline;

namespace {

TEST(Module, MarkerReturnsOne) {
    EXPECT_EQ(ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser(), 1);
}

// The constructor and the setters treat null differently. A null name gives "Unknown" at
// construction but leaves the old name when set later, while a null value becomes the empty string
// in both.
TEST(Attribute, NullArgumentsAreMapped) {
    KespXMLAttribute attribute(nullptr, nullptr);
    EXPECT_STREQ(attribute.getName(), "Unknown");
    EXPECT_STREQ(attribute.getValue(), "");
    attribute.setName("n");
    attribute.setValue("v");
    attribute.setName(nullptr);
    attribute.setValue(nullptr);
    EXPECT_STREQ(attribute.getName(), "n");
    ASSERT_NE(attribute.getValue(), nullptr);
    EXPECT_STREQ(attribute.getValue(), "");
}

// Each setter receives a pointer to the very string it is about to replace. A setter that freed
// the old string before copying the new one would read freed memory here.
TEST(Attribute, SettersAcceptTheirOwnCurrentText) {
    KespXMLAttribute attribute("name", "value");
    attribute.setName(attribute.getName());
    attribute.setValue(attribute.getValue());
    EXPECT_STREQ(attribute.getName(), "name");
    EXPECT_STREQ(attribute.getValue(), "value");
}

TEST(Attribute, CopiesOwnTheirStringsAndStartInNoList) {
    KespXMLNode* node = KespXMLNode::CreateNode("n");
    node->setAttributeValue("a", "1");
    node->setAttributeValue("b", "2");
    // b stands last in the list, so its previous link leads to a while its next link is null. Only
    // the previous link can therefore show that a copy picked up the source's links.
    KespXMLAttribute* linked = node->getAttribute("b");
    KespXMLAttribute* copy = new KespXMLAttribute(*linked);
    EXPECT_EQ(AttributeProbe::previousOf(copy), nullptr);
    EXPECT_EQ(AttributeProbe::nextOf(copy), nullptr);

    KespXMLAttribute assigned("x", "y");
    assigned = *linked;
    // The reference turns the next assignment into one from the object to itself, which has to
    // leave "b" and "2" in place.
    KespXMLAttribute& same = assigned;
    assigned = same;
    node->Release();  // destroys the source; both copies keep their own strings
    EXPECT_STREQ(copy->getName(), "b");
    EXPECT_STREQ(copy->getValue(), "2");
    EXPECT_STREQ(assigned.getName(), "b");
    EXPECT_STREQ(assigned.getValue(), "2");
    // The copy was never added to a node, so no node deletes it and the test has to.
    delete copy;
}

TEST(Attribute, AssignmentKeepsTheDestinationsListLinks) {
    NodeRef node(KespXMLNode::CreateNode("n"));
    node->setAttributeValue("a", "1");
    node->setAttributeValue("b", "2");
    node->setAttributeValue("c", "3");
    // This attribute stands in no list, so its links are null. If assignment copied them along
    // with the strings, the list would end at z and c would be lost from the outline.
    KespXMLAttribute source("z", "26");
    *node->getAttribute("b") = source;
    EXPECT_EQ(outline(node.get()), "n[a=\"1\" z=\"26\" c=\"3\"]");
}

TEST(Node, CreateNodeWithNullTagIsEmptyUnknown) {
    NodeRef node(KespXMLNode::CreateNode(nullptr));
    EXPECT_STREQ(node->getTag(), "Unknown");
    EXPECT_EQ(NodeProbe::countOf(node.get()), 1);
    EXPECT_EQ(node->getFather(), nullptr);
    EXPECT_EQ(node->getContent(), nullptr);
    EXPECT_EQ(node->getFirstAttributePosition(), nullptr);
    // A value other than null is needed here, so that null afterwards proves the call wrote to the
    // pointer even for a node without text or children.
    const char* text = "untouched";
    EXPECT_EQ(node->getFirstNodePosition(&text), nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(NodeProbe::fatherNodeContentOf(node.get()), nullptr);
}

// The first call gives the text before the first child. Each later call returns the child at the
// position, moves the position on and gives the text that follows that child, so T0, C1, T1, C2,
// C3, T3 come out in the order they would be written.
TEST(Node, WalkGivesMixedContentInDocumentOrder) {
    NodeRef node(KespXMLNode::CreateNode("p"));
    node->setFirstContent("T0");
    KespXMLNode* c1 = addChild(node.get(), "C1");
    c1->setFatherNodeContent("T1");
    KespXMLNode* c2 = addChild(node.get(), "C2");
    KespXMLNode* c3 = addChild(node.get(), "C3");
    c3->setFatherNodeContent("T3");

    const char* text = nullptr;
    void* position = node->getFirstNodePosition(&text);
    EXPECT_STREQ(text, "T0");
    EXPECT_EQ(node->getNextNode(position, &text), c1);
    EXPECT_STREQ(text, "T1");
    EXPECT_EQ(node->getNextNode(position, &text), c2);
    EXPECT_EQ(text, nullptr);  // two children side by side: no text, not an empty one
    EXPECT_EQ(node->getNextNode(position, &text), c3);
    EXPECT_STREQ(text, "T3");
    // The position turns null as soon as the last child is handed out, and one more call with it
    // returns null. A loop can therefore run until getNextNode gives null.
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(node->getNextNode(position, &text), nullptr);
    EXPECT_STREQ(text, "T3");  // a null position writes nothing
    EXPECT_EQ(c2->getFather(), node.get());
}

TEST(Node, AttributeLookupIsExactAndFindsTheFirst) {
    NodeRef node(KespXMLNode::CreateNode("n"));
    node->setAttributeValue("Name", "upper");
    // addAttribute takes over the attribute and appends it even when the name is in use, whereas
    // setAttributeValue changes the first match. That is how two attributes called name can stand
    // side by side.
    node->addAttribute(new KespXMLAttribute("name", "first"));
    node->addAttribute(new KespXMLAttribute("name", "second"));
    node->addAttribute(nullptr);

    EXPECT_STREQ(node->getAttributeValue("name", nullptr), "first");
    EXPECT_EQ(node->getAttribute("nam"), nullptr);
    EXPECT_EQ(node->getAttribute("NAME"), nullptr);
    EXPECT_EQ(node->getAttribute(nullptr), nullptr);
    const char* fallback = "fallback";
    // The comparison is between pointers: a missing name gives back the caller's own fallback
    // pointer, not a copy of its text.
    EXPECT_EQ(node->getAttributeValue("missing", fallback), fallback);
    EXPECT_EQ(node->getAttributeValue("missing", nullptr), nullptr);

    node->setAttributeValue("name", "changed");
    EXPECT_EQ(outline(node.get()), "n[Name=\"upper\" name=\"changed\" name=\"second\"]");
    // Changing the first match must leave the end of the list alone, or the next attribute added
    // would be linked in at the wrong place.
    EXPECT_STREQ(NodeProbe::lastAttributeOf(node.get())->getValue(), "second");
}

TEST(Node, SetAttributeValueMapsNullsAndFormatsIntegers) {
    struct Case {
        const char* label;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*set)(KespXMLNode*);
        const char* outline;
    };
    // A literal 0 could also serve as a null pointer, but the integer overload is the exact match,
    // so "zero" expects the text 0. The smallest int has its own row because negating it before
    // formatting would overflow: 2147483648 does not fit in an int.
    const Case cases[] = {
        {"null value on an existing name",
         [](KespXMLNode* n) {
             n->setAttributeValue("a", "1");
             n->setAttributeValue("a", static_cast<const char*>(nullptr));
         },
         "n[a=\"\"]"},
        {"null value on a new name",
         [](KespXMLNode* n) { n->setAttributeValue("a", static_cast<const char*>(nullptr)); },
         "n[a=\"\"]"},
        {"null name does nothing", [](KespXMLNode* n) { n->setAttributeValue(nullptr, "v"); }, "n"},
        {"zero", [](KespXMLNode* n) { n->setAttributeValue("a", 0); }, "n[a=\"0\"]"},
        {"negative", [](KespXMLNode* n) { n->setAttributeValue("a", -42); }, "n[a=\"-42\"]"},
        {"smallest", [](KespXMLNode* n) { n->setAttributeValue("a", INT_MIN); },
         "n[a=\"-2147483648\"]"},
        {"largest", [](KespXMLNode* n) { n->setAttributeValue("a", INT_MAX); },
         "n[a=\"2147483647\"]"},
        {"own value",
         [](KespXMLNode* n) {
             n->setAttributeValue("a", "self");
             // The value passed in is the attribute's own string, so it has to be copied before
             // the old one goes.
             n->setAttributeValue("a", n->getAttributeValue("a", nullptr));
         },
         "n[a=\"self\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NodeRef node(KespXMLNode::CreateNode("n"));
        c.set(node.get());
        EXPECT_EQ(outline(node.get()), c.outline);
    }
}

// The text before the first child and the text after the node are two separate fields. Null clears
// either of them back to null, not to an empty string.
TEST(Node, TextSettersCopyClearAndAcceptTheirOwnText) {
    NodeRef node(KespXMLNode::CreateNode("n"));
    node->setFirstContent(nullptr);
    EXPECT_EQ(NodeProbe::firstContentOf(node.get()), nullptr);
    node->setFatherNodeContent("after");  // no father: stored all the same
    EXPECT_STREQ(NodeProbe::fatherNodeContentOf(node.get()), "after");
    node->setFatherNodeContent(NodeProbe::fatherNodeContentOf(node.get()));
    EXPECT_STREQ(NodeProbe::fatherNodeContentOf(node.get()), "after");

    char text[] = "first";
    node->setFirstContent(text);
    text[0] = 'F';  // the node keeps its own copy
    const char* stored = nullptr;
    node->getFirstNodePosition(&stored);
    EXPECT_STREQ(stored, "first");
    node->setFirstContent(stored);
    // The setter may have replaced the storage that stored pointed to, so the pointer is fetched
    // again before it is read.
    node->getFirstNodePosition(&stored);
    EXPECT_STREQ(stored, "first");
    node->setFirstContent(nullptr);
    EXPECT_EQ(NodeProbe::firstContentOf(node.get()), nullptr);
    EXPECT_EQ(node->getContent(), nullptr);  // the setters never touch content
}

TEST(Node, ReleaseDestroysWhatNobodyElseHolds) {
    // The count is shared by the tests that use CountedNode, so a node left over from an earlier
    // one shows here and not as a puzzling number further down.
    ASSERT_EQ(CountedNode::alive(), 0);
    KespXMLNode* top = CountedNode::Create("top");
    KespXMLNode* kept = CountedNode::Create("kept");
    KespXMLNode* middle = CountedNode::Create("middle");
    top->insertNodeAtEnd(*CountedNode::Create("first"));
    top->insertNodeAtEnd(*kept);
    top->insertNodeAtEnd(*middle);
    middle->insertNodeAtEnd(*CountedNode::Create("grandchild"));
    // The factory references of first and grandchild were handed to the tree above.
    NodeProbe::firstChildOf(top)->Release();
    // Once the creation references are given back, first, middle and grandchild live only through
    // the tree, while kept is held by the tree and by the test.
    NodeProbe::firstChildOf(middle)->Release();
    middle->Release();
    EXPECT_EQ(CountedNode::alive(), 5);

    top->AddRef();
    top->Release();
    EXPECT_EQ(CountedNode::alive(), 5);
    // This is the last reference to top. Its end takes first, middle and grandchild with it, and
    // kept drops from two references to one, so one of five nodes is left.
    top->Release();
    EXPECT_EQ(CountedNode::alive(), 1);
    EXPECT_EQ(NodeProbe::countOf(kept), 1);
    // The survivor is cut loose from the tree that went away.
    EXPECT_EQ(kept->getFather(), nullptr);
    EXPECT_EQ(NodeProbe::nextOf(kept), nullptr);
    EXPECT_EQ(NodeProbe::previousOf(kept), nullptr);
    kept->Release();
    EXPECT_EQ(CountedNode::alive(), 0);
}

TEST(Node, SurvivorOfItsTreeCanBeInsertedElsewhere) {
    KespXMLNode* top = KespXMLNode::CreateNode("top");
    addChild(top, "a");
    KespXMLNode* b = addChild(top, "b");
    addChild(top, "c");
    // b sits between a and c, so it has a father and two neighbours to be cut from. The extra
    // reference carries it past the release of top; a father link left behind would make the later
    // insertion a refused one.
    b->AddRef();
    top->Release();
    NodeRef other(KespXMLNode::CreateNode("other"));
    other->insertNodeAtEnd(*b);
    b->Release();
    // b can still be read after the test's release because the new father now holds it.
    EXPECT_EQ(NodeProbe::countOf(b), 1);
    EXPECT_EQ(outline(other.get()), "other(b)");
}

// A father with the children k1, k2, k3 built through insertNodeAtEnd; the test keeps one
// reference on each child besides the tree's.
struct Family {
    // Members are destroyed in reverse order, so the test's references on k3, k2 and k1 go back
    // first and the father, which then holds the last ones, goes after them.
    NodeRef father{KespXMLNode::CreateNode("f")};
    NodeRef k1{KespXMLNode::CreateNode("k1")};
    NodeRef k2{KespXMLNode::CreateNode("k2")};
    NodeRef k3{KespXMLNode::CreateNode("k3")};
    Family() {
        father->insertNodeAtEnd(*k1);
        father->insertNodeAtEnd(*k2);
        father->insertNodeAtEnd(*k3);
    }
};

// With no child present, either insertion has to set both the first and the last link of the
// father, and the new node gets no neighbours.
TEST(TreeEditing, InsertIntoAChildlessNodeMakesTheOnlyChild) {
    for (bool atBegin : {true, false}) {
        SCOPED_TRACE(atBegin ? "at begin" : "at end");
        NodeRef father(KespXMLNode::CreateNode("f"));
        NodeRef node(KespXMLNode::CreateNode("n"));
        if (atBegin)
            father->insertNodeAtBegin(*node);
        else
            father->insertNodeAtEnd(*node);
        EXPECT_EQ(NodeProbe::firstChildOf(father.get()), node.get());
        EXPECT_EQ(NodeProbe::lastChildOf(father.get()), node.get());
        EXPECT_EQ(NodeProbe::nextOf(node.get()), nullptr);
        EXPECT_EQ(NodeProbe::previousOf(node.get()), nullptr);
        EXPECT_EQ(node->getFather(), father.get());
        EXPECT_EQ(NodeProbe::countOf(node.get()), 2);
    }
}

TEST(TreeEditing, InsertsLinkNeighboursAndKeepTheirCounts) {
    Family family;
    NodeRef k0(KespXMLNode::CreateNode("k0"));
    NodeRef k4(KespXMLNode::CreateNode("k4"));
    family.father->insertNodeAtBegin(*k0);
    family.father->insertNodeAtEnd(*k4);
    EXPECT_EQ(outline(family.father.get()), "f(k0 k1 k2 k3 k4)");
    EXPECT_EQ(NodeProbe::previousOf(family.k1.get()), k0.get());
    EXPECT_EQ(NodeProbe::nextOf(k0.get()), family.k1.get());
    EXPECT_EQ(NodeProbe::nextOf(family.k3.get()), k4.get());
    EXPECT_EQ(NodeProbe::previousOf(k4.get()), family.k3.get());
    EXPECT_EQ(NodeProbe::lastChildOf(family.father.get()), k4.get());
    // Only the inserted node gains a reference. A sibling link that took one as well would show as
    // 3 on k1 or k3, which stand next to the new nodes.
    for (KespXMLNode* n : {k0.get(), family.k1.get(), family.k2.get(), family.k3.get(), k4.get()})
        EXPECT_EQ(NodeProbe::countOf(n), 2) << n->getTag();
}

TEST(TreeEditing, ReleasingTheFatherDestroysInsertedNodes) {
    KespXMLNode* father = CountedNode::Create("f");
    for (const char* tag : {"k1", "k2", "k3"}) {
        KespXMLNode* k = CountedNode::Create(tag);
        father->insertNodeAtEnd(*k);
        EXPECT_EQ(NodeProbe::countOf(k), 2);
        // Insertion comes before this release. In the other order the count would reach zero and
        // the father would be given a destroyed node.
        k->Release();
        EXPECT_EQ(NodeProbe::countOf(k), 1);
    }
    KespXMLNode* k0 = CountedNode::Create("k0");
    father->insertNodeAtBegin(*k0);
    k0->Release();
    EXPECT_EQ(outline(father), "f(k0 k1 k2 k3)");
    EXPECT_EQ(CountedNode::alive(), 5);
    father->Release();
    EXPECT_EQ(CountedNode::alive(), 0);
}

TEST(TreeEditing, RemoveRelinksTheRestAndCutsTheNodeLoose) {
    struct Case {
        const char* label;
        const char* removed;
        const char* remaining;
    };
    const Case cases[] = {
        {"first", "k1", "f(k2 k3)"}, {"middle", "k2", "f(k1 k3)"}, {"last", "k3", "f(k1 k2)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Family family;
        KespXMLNode* kids[] = {family.k1.get(), family.k2.get(), family.k3.get()};
        KespXMLNode* removed = nullptr;
        // Each round has a fresh Family with new addresses, so the table names the node by its tag
        // and the pointer is looked up here.
        for (KespXMLNode* k : kids)
            if (std::strcmp(k->getTag(), c.removed) == 0) removed = k;
        family.father->removeNode(*removed);
        EXPECT_EQ(outline(family.father.get()), c.remaining);
        EXPECT_EQ(removed->getFather(), nullptr);
        EXPECT_EQ(NodeProbe::nextOf(removed), nullptr);
        EXPECT_EQ(NodeProbe::previousOf(removed), nullptr);
        // Every node is left with exactly the test's reference and, in the tree, the tree's.
        for (KespXMLNode* k : kids)
            EXPECT_EQ(NodeProbe::countOf(k), k == removed ? 1 : 2);
        // Two children remain in each case, so each must be the other's only neighbour. After k2
        // is removed, for example, k1 and k3 have to point at each other.
        KespXMLNode* first = NodeProbe::firstChildOf(family.father.get());
        KespXMLNode* last = NodeProbe::lastChildOf(family.father.get());
        EXPECT_EQ(NodeProbe::previousOf(first), nullptr);
        EXPECT_EQ(NodeProbe::nextOf(last), nullptr);
        EXPECT_EQ(NodeProbe::nextOf(first), last);
        EXPECT_EQ(NodeProbe::previousOf(last), first);
    }
}

TEST(TreeEditing, RemoveTheOnlyChildEmptiesTheFather) {
    NodeRef father(KespXMLNode::CreateNode("f"));
    KespXMLNode* only = addChild(father.get(), "only");
    addChild(only, "grandchild");
    // removeNode gives back the tree's reference. Without this extra one the node would be
    // destroyed and the lines below would read freed memory.
    only->AddRef();
    father->removeNode(*only);
    EXPECT_EQ(NodeProbe::firstChildOf(father.get()), nullptr);
    EXPECT_EQ(NodeProbe::lastChildOf(father.get()), nullptr);
    EXPECT_EQ(NodeProbe::countOf(only), 1);
    EXPECT_EQ(outline(only), "only(grandchild)");
    only->Release();
}

TEST(TreeEditing, RemovedNodesAreDestroyedUnlessHeldAndLeakNothing) {
    KespXMLNode* father = CountedNode::Create("f");
    KespXMLNode* nodes[4];
    for (KespXMLNode*& n : nodes) {
        n = CountedNode::Create("k");
        father->insertNodeAtEnd(*n);
        n->Release();
    }
    // This makes six living nodes: the father, its four children and sub below the second.
    // Removing the second later takes two away, and removing and releasing the third takes one
    // more, which leaves three.
    nodes[1]->insertNodeAtEnd(*CountedNode::Create("sub"));
    NodeProbe::firstChildOf(nodes[1])->Release();
    EXPECT_EQ(CountedNode::alive(), 6);

    father->removeNode(*nodes[1]);  // nobody holds it: gone with its subtree
    EXPECT_EQ(CountedNode::alive(), 4);
    nodes[2]->AddRef();
    father->removeNode(*nodes[2]);  // held: alive, and destroyed later without reinsertion
    EXPECT_EQ(NodeProbe::countOf(nodes[2]), 1);
    nodes[2]->Release();
    EXPECT_EQ(CountedNode::alive(), 3);
    EXPECT_EQ(NodeProbe::countOf(nodes[0]), 1);  // the removals left its count as it was
    father->Release();
    EXPECT_EQ(CountedNode::alive(), 0);
}

TEST(TreeEditing, MovingANodeReleasesNothingTwice) {
    Family family;
    NodeRef other(KespXMLNode::CreateNode("other"));
    // A node that still has a father is refused by insertion, so removal comes first. The count of
    // k2 goes from 2 to 1 and back to 2 on the way.
    family.father->removeNode(*family.k2);
    other->insertNodeAtBegin(*family.k2);
    family.father->removeNode(*family.k3);
    other->insertNodeAtEnd(*family.k3);
    EXPECT_EQ(outline(family.father.get()), "f(k1)");
    EXPECT_EQ(outline(other.get()), "other(k2 k3)");
    for (KespXMLNode* k : {family.k1.get(), family.k2.get(), family.k3.get()})
        EXPECT_EQ(NodeProbe::countOf(k), 2) << k->getTag();
}

// Each of these calls is dropped without a sign to the caller, so the outlines and counts
// afterwards are the only evidence. A cycle would be the worst outcome: nodes holding each other
// never reach a count of zero, and a walk over them never ends.
TEST(TreeEditing, CallsOutsideTheRulesChangeNothing) {
    Family family;
    NodeRef stranger(KespXMLNode::CreateNode("stranger"));
    family.father->removeNode(*stranger);    // not a child
    stranger->insertNodeAtEnd(*family.k1);   // still a child of f
    stranger->insertNodeAtBegin(*stranger);  // itself
    family.k1->removeNode(*family.k2);       // a sibling, not a child
    KespXMLNode* grandchild = addChild(family.k1.get(), "g");
    grandchild->insertNodeAtEnd(*family.father);   // its own grandfather: a cycle
    family.k1->insertNodeAtBegin(*family.father);  // its own father
    EXPECT_EQ(outline(family.father.get()), "f(k1(g) k2 k3)");
    EXPECT_EQ(NodeProbe::countOf(family.father.get()), 1);
    EXPECT_EQ(outline(stranger.get()), "stranger");
    // A refused insertion that had already taken its reference would leave a 2 here or on the
    // father.
    EXPECT_EQ(NodeProbe::countOf(stranger.get()), 1);
}

// A small tree with every kind of field filled: f[a="1" b="2"]('head' c1[x="y"]('in') 'mid' c2).
NodeRef sampleTree() {
    NodeRef f(KespXMLNode::CreateNode("f"));
    f->setAttributeValue("a", "1");
    f->setAttributeValue("b", "2");
    f->setFirstContent("head");
    // The outline leaves out the text that follows its top node, so a test that cares about this
    // field has to read it through NodeProbe.
    f->setFatherNodeContent("after f");
    KespXMLNode* c1 = addChild(f.get(), "c1");
    c1->setAttributeValue("x", "y");
    c1->setFirstContent("in");
    c1->setFatherNodeContent("mid");
    // c2 also gets a child g of its own, which gives copies a second level to follow.
    addChild(addChild(f.get(), "c2"), "g");
    return f;
}

TEST(NodeCopy, CopyConstructorMakesAnIndependentDeepClone) {
    NodeRef source = sampleTree();
    KespXMLNode* c1 = NodeProbe::firstChildOf(source.get());
    NodeRef clone(new KespXMLNode(*c1));  // a copy of a child: no place in any tree
    NodeRef whole(new KespXMLNode(*source));
    EXPECT_EQ(outline(whole.get()), outline(source.get()));
    EXPECT_STREQ(NodeProbe::fatherNodeContentOf(whole.get()), "after f");
    EXPECT_EQ(NodeProbe::countOf(whole.get()), 1);
    EXPECT_EQ(outline(clone.get()), "c1[x=\"y\"]('in')");
    EXPECT_EQ(clone->getFather(), nullptr);
    EXPECT_EQ(NodeProbe::nextOf(clone.get()), nullptr);
    EXPECT_EQ(NodeProbe::previousOf(clone.get()), nullptr);

    // The source is first changed and then destroyed, so strings shared with it would show up
    // either as "changed" or as a read of freed memory.
    source->setAttributeValue("a", "changed");
    c1->setFirstContent("changed");
    source.reset();  // the clones own everything they show
    EXPECT_EQ(outline(whole.get()), "f[a=\"1\" b=\"2\"]('head' c1[x=\"y\"]('in') 'mid' c2(g))");
    KespXMLNode* copiedChild = NodeProbe::lastChildOf(whole.get());
    // A copied child must point to the copied father. If it kept the link of the original, it
    // would now lead to a destroyed node.
    EXPECT_EQ(copiedChild->getFather(), whole.get());
    EXPECT_EQ(NodeProbe::countOf(copiedChild), 1);
}

TEST(NodeCopy, AssignmentReplacesContentsAndKeepsCountAndPlace) {
    NodeRef tree = sampleTree();
    KespXMLNode* c1 = NodeProbe::firstChildOf(tree.get());
    KespXMLNode* c2 = NodeProbe::lastChildOf(tree.get());
    NodeRef other(KespXMLNode::CreateNode("o"));
    addChild(other.get(), "p");
    *c1 = *other;
    // The text 'mid' is gone because the text after a node is assigned too, and the source had
    // none. Father, neighbours and count belong to the destination's place and stay.
    EXPECT_EQ(outline(tree.get()), "f[a=\"1\" b=\"2\"]('head' o(p) c2(g))");
    EXPECT_EQ(c1->getFather(), tree.get());
    EXPECT_EQ(NodeProbe::nextOf(c1), c2);
    EXPECT_EQ(NodeProbe::countOf(c1), 1);
    EXPECT_EQ(NodeProbe::firstChildOf(c1)->getFather(), c1);

    *c1 = *c1;
    // An assignment that cleared the destination before copying would have emptied its own source.
    EXPECT_EQ(outline(c1), "o(p)");
}

TEST(NodeCopy, AssignmentFromAnAncestorOrADescendant) {
    NodeRef tree = sampleTree();
    KespXMLNode* c2 = NodeProbe::lastChildOf(tree.get());
    *c2 = *tree;  // c2 becomes a copy of the whole tree as it stood, itself included
    EXPECT_EQ(outline(c2), "f[a=\"1\" b=\"2\"]('head' c1[x=\"y\"]('in') 'mid' c2(g))");

    // The source is a child of the destination. The copy has to be complete before the old
    // children are dropped, because middle goes with them.
    NodeRef chain(KespXMLNode::CreateNode("top"));
    KespXMLNode* middle = addChild(chain.get(), "middle");
    addChild(addChild(middle, "bottom"), "leaf");
    *chain = *middle;  // the source is destroyed along the way
    EXPECT_EQ(outline(chain.get()), "middle(bottom(leaf))");
}

}  // namespace
