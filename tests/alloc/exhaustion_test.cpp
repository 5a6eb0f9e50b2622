#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "TestSupport.h"

using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::written;

// Every object the library makes with new (nodes, attributes, the reader's and the search's
// work lists) can be made to fail here: the allocation after the next allocationsLeft ones
// throws std::bad_alloc. -1 lets every allocation through. The sanitizer run shows whether a
// failure leaks, and each test checks that what the failure leaves behind is still whole.
namespace {
std::atomic<long> allocationsLeft{-1};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    long left = allocationsLeft.load(std::memory_order_relaxed);
    if (left == 0) throw std::bad_alloc();
    if (left > 0) allocationsLeft.fetch_sub(1, std::memory_order_relaxed);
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

const char* const kDocument =
    "<?xml version=\"1.0\"?>\n<list a=\"1\" b='2'>head<item id=\"1\">one</item>"
    "<item id=\"2\"><sub/>two<!-- c --></item><![CDATA[x]]><empty/>tail</list>\n";

// Runs action with the first, the second, ... allocation failing until it runs through;
// after each failure, check looks at what is left. Returns the number of failures.
template <typename Action, typename Check>
long failEachAllocationIn(Action action, Check check) {
    for (long failing = 0;; ++failing) {
        bool failed = false;
        allocationsLeft = failing;
        try {
            action();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationsLeft = -1;
        if (!failed) return failing;
        check();
    }
}

TEST(Exhaustion, ReadingThatFailsLeavesNothingBehind) {
    long failures =
        failEachAllocationIn([] { NodeRef read(KespXMLNode::CreateFromStream(kDocument)); }, [] {});
    EXPECT_GT(failures, 10);
}

// A node that is read into keeps a whole tree: what was there, and a part of the new text.
TEST(Exhaustion, ParseThatFailsLeavesAWholeTree) {
    NodeRef node;
    std::string before;
    auto fresh = [&] {
        node = kespxml_test::parse("<n>old<c/>after</n>");
        before = outline(node.get());
    };
    fresh();
    failEachAllocationIn([&] { node->parse(kDocument); },
                         [&] {
                             const std::string now = outline(node.get());
                             // Up to the text after c, whose closing quote and parenthesis
                             // may now follow more text.
                             const std::size_t kept = before.size() - 2;
                             EXPECT_EQ(now.compare(0, kept, before, 0, kept), 0) << now;
                             (void)written(node.get());
                             fresh();
                         });
    EXPECT_NE(outline(node.get()), before);
}

TEST(Exhaustion, CopyThatFailsLeavesNothingAndAssignmentChangesNothing) {
    NodeRef source = kespxml_test::parse(kDocument);
    NodeRef target = kespxml_test::parse("<t x=\"1\">keep<k/></t>");
    const std::string kept = outline(target.get());
    failEachAllocationIn([&] { NodeRef copy(new KespXMLNode(*source)); }, [] {});
    failEachAllocationIn([&] { *target = *source; },
                         [&] { EXPECT_EQ(outline(target.get()), kept); });
    EXPECT_EQ(outline(target.get()), outline(source.get()));
}

TEST(Exhaustion, SearchThatFailsCanRunAgain) {
    NodeRef top = kespxml_test::parse(kDocument);
    KespXMLSearch search;
    search.setSearch(KespXMLSearch::descend, KespXMLSearch::descend, nullptr);
    failEachAllocationIn([&] { search.quickSearch(top.get()); }, [] {});
    std::size_t found = 0;
    for (void* position = search.searchStart(top.get()); position; search.searchNext(position))
        ++found;
    EXPECT_EQ(found, 3u);  // below the declaration's list: item, item and empty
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

}  // namespace
