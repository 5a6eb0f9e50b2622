#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Platform.h"

using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::written;

// Every allocation the library makes can be made to fail here, whichever way it takes: the
// objects it makes with new (nodes, attributes, the reader's and the search's work lists)
// through the replaced operator new below, and its strings and blocks (store chunks, texts,
// the search's arrays, file buffers) through the platform layer's allocation seam. Once
// allocationsLeft allocations have gone through, the next one throws std::bad_alloc, and so
// does every later one while the failure persists (memory that has run out) or none of them
// when it is transient (a passing shortage); -1 lets every allocation through. Each test
// checks that what a failure leaves behind is whole and that failing leaks nothing.
namespace {
std::atomic<long> allocationsLeft{-1};
std::atomic<bool> failurePersists{true};
std::atomic<long> allocationsMade{0};
std::atomic<long> platformFailures{0};

bool failsNow() {
    allocationsMade.fetch_add(1, std::memory_order_relaxed);
    long left = allocationsLeft.load(std::memory_order_relaxed);
    if (left == 0) {
        if (!failurePersists.load(std::memory_order_relaxed))
            allocationsLeft.store(-1, std::memory_order_relaxed);
        return true;
    }
    if (left > 0) allocationsLeft.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

bool platformAllocationFails() {
    if (!failsNow()) return false;
    platformFailures.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (failsNow()) throw std::bad_alloc();
    if (size == 0) size = 1;
    void* block =
        alignment ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}
void* allocateOrNull(std::size_t size, std::size_t alignment = 0) noexcept {
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
std::size_t bytes(std::align_val_t alignment) {
    return static_cast<std::size_t>(alignment);
}
}  // namespace

// Every form is replaced, so that no sanitizer runtime brings its own next to these.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, bytes(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, bytes(alignment));
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace {

namespace fs = std::filesystem;

const char* const kDocument =
    "<?xml version=\"1.0\"?>\n<list a=\"1\" b='2'>head<item id=\"1\">one</item>"
    "<item id=\"2\"><sub/>two<!-- c --></item><![CDATA[x]]><empty/>tail</list>\n";

// How often an action was made to fail before it ran through, and how many of the failed
// allocations were the platform layer's.
struct Failures {
    long runs;
    long platform;
};

// Runs action with allocation number failing failing, for good when persists is set, else
// alone; true when the failure ended the action, after check has looked at what is left.
template <typename Action, typename Check>
bool runFailing(Action& action, Check& check, long failing, bool persists) {
    failurePersists = persists;
    allocationsLeft = failing;
    bool failed = false;
    try {
        action();
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    allocationsLeft = -1;
    failurePersists = true;
    if (failed) check();
    return failed;
}

// Runs action with each allocation failing in turn, in two passes, as SQLite runs both for
// every fault, each run on the state that prepare makes with nothing failing:
// - the persistent pass fails every allocation from the chosen one on, until the action runs
//   through;
// - the transient pass fails the chosen one alone, once for each allocation that the action
//   makes, and then runs the action again where the failure left it: that run must go
//   through, and the action checks its result as it does when nothing failed.
// After each failure check looks at what is left; the failures, made again and again, must
// leave the heap as they found it; and the last run is one that went through. Returns the
// persistent pass's count.
template <typename Prepare, typename Action, typename Check>
Failures failEachAllocationIn(Prepare prepare, Action action, Check check) {
    kespxml::platform::allocationFails = platformAllocationFails;
    const long platformBefore = platformFailures;
    auto persistentRun = [&](long failing) {
        prepare();
        return runFailing(action, check, failing, true);
    };
    long persistent = 0;
    while (persistentRun(persistent))
        ++persistent;
    const Failures failures = {persistent, platformFailures - platformBefore};

    prepare();
    const long madeBefore = allocationsMade;
    action();
    const long made = allocationsMade - madeBefore;
    std::vector<long> transient;
    auto transientRun = [&](long failing) {
        prepare();
        if (!runFailing(action, check, failing, false)) return false;
        EXPECT_NO_THROW(action()) << "after allocation " << failing << " failed alone";
        return true;
    };
    for (long failing = 0; failing < made; ++failing)
        if (transientRun(failing)) transient.push_back(failing);
    EXPECT_FALSE(transient.empty());

    const double kept = kespxml_test::heapKeptPerRun([&] {
        for (long failing = 0; failing < persistent; ++failing)
            persistentRun(failing);
        for (long failing : transient)
            transientRun(failing);
    });
    EXPECT_LT(kept, 16.0) << "bytes that the failures leave behind, on average per round";
    prepare();
    action();
    return failures;
}

// The same for an action that needs no state made before it.
template <typename Action, typename Check>
Failures failEachAllocationIn(Action action, Check check) {
    return failEachAllocationIn([] {}, action, check);
}

// A file of the test's own, removed at the end.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& content) {
        std::random_device random;
        path = fs::temp_directory_path() /
               ("kespxml_exhaustion_" + std::to_string(random()) + std::to_string(random()));
        fill(content);
    }
    ~ScratchFile() { fs::remove(path); }
    void fill(const std::string& content) const {
        std::ofstream(path, std::ios::binary) << content;
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string content() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path path;
};

TEST(Exhaustion, ReadingThatFailsLeavesNothingBehind) {
    ScratchFile file(kDocument);
    const std::string path = file.path.string();
    struct Reader {
        const char* label;
        KespXMLNode* (*read)(const std::string& path);
    };
    const Reader kReaders[] = {
        {"text", [](const std::string&) { return KespXMLNode::CreateFromStream(kDocument); }},
        {"file", [](const std::string& at) { return KespXMLNode::CreateFromFile(at.c_str()); }},
    };
    const std::string whole = outline(kespxml_test::parse(kDocument).get());
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.label);
        // A failed read has nothing to look at: what it leaves shows in the heap, which the
        // failures must leave as they found it.
        const Failures failures = failEachAllocationIn(
            [&] {
                NodeRef read(reader.read(path));
                // Once reading runs through, the tree is the whole document.
                EXPECT_EQ(outline(read.get()), whole);
            },
            [] {});
        // The root, the document's store, its strings and the reader's work lists at least.
        EXPECT_GT(failures.runs, 3);
        EXPECT_GT(failures.platform, 0);
    }
}

// A node that is read into keeps a whole tree: what was there, and a part of the new text.
TEST(Exhaustion, ParseThatFailsLeavesAWholeTree) {
    NodeRef node;
    const std::string before = outline(kespxml_test::parse("<n>old<c/>after</n>").get());
    const Failures failures = failEachAllocationIn(
        [&] { node = kespxml_test::parse("<n>old<c/>after</n>"); }, [&] { node->parse(kDocument); },
        [&] {
            const std::string now = outline(node.get());
            // Up to the text after c, whose closing quote and parenthesis may now follow more
            // text.
            const std::size_t kept = before.size() - 2;
            EXPECT_EQ(now.compare(0, kept, before, 0, kept), 0) << now;
            (void)written(node.get());
        });
    EXPECT_NE(outline(node.get()), before);
    EXPECT_GT(failures.platform, 0);
}

TEST(Exhaustion, CopyThatFailsLeavesNothingAndAssignmentChangesNothing) {
    NodeRef source = kespxml_test::parse(kDocument);
    NodeRef target;
    const std::string kept = outline(kespxml_test::parse("<t x=\"1\">keep<k/></t>").get());
    const Failures copies =
        failEachAllocationIn([&] { NodeRef copy(new KespXMLNode(*source)); }, [] {});
    const Failures assignments = failEachAllocationIn(
        [&] { target = kespxml_test::parse("<t x=\"1\">keep<k/></t>"); },
        [&] { *target = *source; }, [&] { EXPECT_EQ(outline(target.get()), kept); });
    EXPECT_EQ(outline(target.get()), outline(source.get()));
    EXPECT_GT(copies.platform, 0);
    EXPECT_GT(assignments.platform, 0);
}

// A setter that fails leaves the node or attribute as it was: the new copy is made first.
TEST(Exhaustion, SettersThatFailChangeNothing) {
    struct Setter {
        const char* label;
        void (*set)(KespXMLNode* node);
    };
    const Setter kSetters[] = {
        {"new attribute", [](KespXMLNode* n) { n->setAttributeValue("new", "value"); }},
        {"attribute value", [](KespXMLNode* n) { n->setAttributeValue("id", "changed"); }},
        {"number value", [](KespXMLNode* n) { n->setAttributeValue("id", 42); }},
        {"attribute name", [](KespXMLNode* n) { n->getAttribute("id")->setName("key"); }},
        {"attribute copied over",
         [](KespXMLNode* n) { *n->getAttribute("id") = KespXMLAttribute("k", "v"); }},
        {"first text", [](KespXMLNode* n) { n->setFirstContent("other text"); }},
        {"text after", [](KespXMLNode* n) { n->setFatherNodeContent("other tail"); }},
        {"new child",
         [](KespXMLNode* n) {
             NodeRef child(KespXMLNode::CreateNode("child"));
             child->addAttribute(new KespXMLAttribute("a", "b"));
             n->insertNodeAtEnd(*child);
         }},
    };
    for (const Setter& setter : kSetters) {
        SCOPED_TRACE(setter.label);
        NodeRef list;
        KespXMLNode* node = nullptr;
        const std::string before = outline(kespxml_test::parse(kDocument).get());
        const Failures failures = failEachAllocationIn(
            [&] {
                list = kespxml_test::parse(kDocument);
                void* position = list->getFirstNodePosition();
                node = list->getNextNode(position);  // the list below the declaration
                position = node->getFirstNodePosition();
                node = node->getNextNode(position);  // its first item, which has a text after it
            },
            [&] { setter.set(node); }, [&] { EXPECT_EQ(outline(list.get()), before); });
        EXPECT_NE(outline(list.get()), before);
        EXPECT_GT(failures.platform, 0);
    }
}

// A read node builds its content on the first call: a call that fails leaves the node as it
// was, for the next call to build. Long texts need memory of their own in an untouched tree,
// and any texts do in a subtree kept from its tree.
TEST(Exhaustion, ContentThatFailsIsBuiltByTheNextCall) {
    const std::string run(2000, 'a');
    const std::string longTexts = "<m>" + run + "<b/>" + run + "</m>";
    struct Case {
        const char* label;
        std::string xml;
        bool kept;  // the first child's subtree, kept when its tree goes
        std::string content;
    };
    const Case kCases[] = {{"long texts", longTexts, false, run + run},
                           {"kept subtree", "<r><m>a<b/>b<c>x<d/>y</c>c</m></r>", true, "abc"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        NodeRef node;
        std::string before;
        const Failures failures = failEachAllocationIn(
            [&] {
                node = kespxml_test::parse(c.xml.c_str());
                if (c.kept) {
                    KespXMLNode* first = kespxml_test::NodeProbe::firstChildOf(node.get());
                    first->AddRef();
                    node = NodeRef(first);
                }
                before = outline(node.get());
            },
            [&] { EXPECT_EQ(node->getContent(), c.content); },
            [&] { EXPECT_EQ(outline(node.get()), before); });
        EXPECT_GT(failures.platform, 0);
    }
}

TEST(Exhaustion, SearchThatFailsCanRunAgain) {
    NodeRef top = kespxml_test::parse(kDocument);
    KespXMLSearch search;
    auto found = [&top](KespXMLSearch& s) {
        std::size_t count = 0;
        for (void* position = s.searchStart(top.get()); position; s.searchNext(position))
            ++count;
        return count;
    };
    const Failures programs = failEachAllocationIn(
        [&] { search.setSearch(KespXMLSearch::descend, KespXMLSearch::descend, nullptr); }, [] {});
    const Failures searches = failEachAllocationIn([&] { search.quickSearch(top.get()); }, [] {});
    EXPECT_EQ(found(search), 3u);  // below the declaration's list: item, item and empty
    failEachAllocationIn([&] { KespXMLSearch copy(search); }, [] {});
    KespXMLSearch other("list");
    failEachAllocationIn([&] { other = KespXMLSearch("list"); }, [&] { other = search; },
                         [&] { EXPECT_EQ(found(other), 1u); });
    EXPECT_EQ(found(other), 3u);
    EXPECT_GT(programs.platform, 0);
    EXPECT_GT(searches.platform, 0);
}

// The writer makes nothing of its own; a stream whose buffer cannot grow goes bad instead of
// throwing, and what it holds is the start of the whole output.
TEST(Exhaustion, WriterDoesNotThrowWhenTheStreamCannotGrow) {
    NodeRef top = kespxml_test::parse(kDocument);
    const std::string whole = written(top.get());
    for (long failing = 0; failing < 8; ++failing) {
        std::ostringstream out;
        allocationsLeft = failing;
        int result = top->write(out, 0);
        allocationsLeft = -1;
        EXPECT_EQ(result, 0);
        const std::string part = out.str();
        EXPECT_EQ(whole.compare(0, part.size(), part), 0);
        if (part.size() < whole.size()) {
            EXPECT_TRUE(out.bad());
        }
    }
}

// writeInFile takes its buffer before it opens the file: one it cannot have leaves the file
// as it was.
TEST(Exhaustion, WriteInFileThatFailsLeavesTheFileAsItWas) {
    NodeRef top = kespxml_test::parse(kDocument);
    ScratchFile file("old content");
    const std::string path = file.path.string();
    int result = -1;
    const Failures failures = failEachAllocationIn(
        [&] { file.fill("old content"); }, [&] { result = top->writeInFile(path.c_str()); },
        [&] { EXPECT_EQ(file.content(), "old content"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(file.content(), written(top.get()));
    EXPECT_GT(failures.platform, 0);
}

}  // namespace
