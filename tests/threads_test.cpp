#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using kespxml_test::NodeRef;
using kespxml_test::outline;
using kespxml_test::written;

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

// A document of its own for each thread and round: items with attributes, text and comments.
std::string documentFor(int thread, int round) {
    std::string text = "<?xml version=\"1.0\"?>\n<list owner=\"t" + std::to_string(thread) + "\">";
    for (int i = 0; i < 50 + round; ++i) {
        text += "<item id='" + std::to_string(i) + "' kind=\"" + (i % 3 ? "odd" : "three") +
                "\">text " + std::to_string(thread * 1000 + i) + "<!-- note --><sub/></item>\n";
    }
    return text + "</list>";
}

struct Outcome {
    bool sameAfterRoundTrip = true;
    bool sameFromFile = true;
    bool sameCopy = true;
    int found = 0;
    bool sameShared = true;
};

// Reads, searches, copies, writes to a string and to a file, and reads both back: everything a
// thread may do with trees that no other thread touches.
// The text is only read, so every thread may read the same one; each gets a tree of its own.
void work(int thread, const fs::path& file, const std::string& shared,
          const std::string& sharedOutline, Outcome& outcome) {
    for (int round = 0; round < kRounds; ++round) {
        NodeRef mine(KespXMLNode::CreateFromStream(shared.c_str()));
        if (outline(mine.get()) != sharedOutline) outcome.sameShared = false;

        NodeRef declaration(KespXMLNode::CreateFromStream(documentFor(thread, round).c_str()));
        void* position = declaration->getFirstNodePosition();
        KespXMLNode* list = declaration->getNextNode(position);

        KespXMLSearch threes("item", "kind", "three");
        for (void* match = threes.searchStart(list); match; threes.searchNext(match))
            ++outcome.found;
        KespXMLSearch copy(threes);
        if (copy.quickSearch(list) != threes.quickSearch(list)) outcome.sameCopy = false;

        // The clone writes what the tree writes, and both read back alike.
        const std::string text = written(list);
        NodeRef back(KespXMLNode::CreateFromStream(text.c_str()));
        NodeRef clone(new KespXMLNode(*list));
        NodeRef cloneBack(KespXMLNode::CreateFromStream(written(clone.get()).c_str()));
        if (written(clone.get()) != text || outline(cloneBack.get()) != outline(back.get()))
            outcome.sameAfterRoundTrip = false;

        if (list->writeInFile(file.string().c_str()) != 0) outcome.sameFromFile = false;
        NodeRef fromFile(KespXMLNode::CreateFromFile(file.string().c_str()));
        if (!fromFile || outline(fromFile.get()) != outline(back.get()))
            outcome.sameFromFile = false;
    }
}

// Eight threads read, write and search documents of their own at the same time, and read one
// shared text; each must get exactly what it gets alone.
TEST(Threads, EachThreadReadsWritesAndSearchesItsOwnDocuments) {
    const fs::path directory =
        fs::temp_directory_path() / ("kespxml_threads_" + std::to_string(std::random_device()()));
    fs::create_directories(directory);

    const std::string shared = documentFor(99, 0);
    const std::string sharedOutline =
        outline(NodeRef(KespXMLNode::CreateFromStream(shared.c_str())).get());

    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                go.wait(lock, [&] { return started; });
            }
            work(t, directory / ("t" + std::to_string(t) + ".xml"), shared, sharedOutline,
                 outcomes[static_cast<std::size_t>(t)]);
        });
    {
        std::lock_guard<std::mutex> lock(mutex);
        started = true;
    }
    go.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    fs::remove_all(directory);

    int threesPerThread = 0;
    for (int round = 0; round < kRounds; ++round)
        threesPerThread += (50 + round + 2) / 3;
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const Outcome& o = outcomes[static_cast<std::size_t>(t)];
        EXPECT_TRUE(o.sameAfterRoundTrip);
        EXPECT_TRUE(o.sameFromFile);
        EXPECT_TRUE(o.sameCopy);
        EXPECT_TRUE(o.sameShared);
        EXPECT_EQ(o.found, threesPerThread);
    }
}

// Two subtrees kept from one document are two trees, though they share the document's
// memory: each may be used on a thread of its own. Each thread edits its subtree, takes and
// gives back references, copies and writes it, and releases it, and must get what the same
// work gives on one thread.
struct KeptPair {
    KespXMLNode* first;
    KespXMLNode* second;
};

const char* const kKeptDocument = "<r><a k=\"1\">x<b/>y</a>between<c k=\"2\"><d>z</d></c>after</r>";

// The two children of a document read by CreateFromStream, or by parse into a created node,
// each kept with a reference of its own before the root is released.
KeptPair keepBothChildren(bool byParse) {
    KespXMLNode* root =
        byParse ? KespXMLNode::CreateNode("root") : KespXMLNode::CreateFromStream(kKeptDocument);
    if (byParse) root->parse(kKeptDocument);
    KespXMLNode* top = byParse ? kespxml_test::NodeProbe::firstChildOf(root) : root;
    void* position = top->getFirstNodePosition();
    KespXMLNode* first = top->getNextNode(position);
    KespXMLNode* second = top->getNextNode(position);
    first->AddRef();
    second->AddRef();
    root->Release();
    return {first, second};
}

// What one thread does with its subtree; returns the copy's output and the subtree's.
std::string useKept(KespXMLNode* kept, const char* text) {
    kept->setFirstContent(text);
    kept->setAttributeValue("k", text);
    for (int i = 0; i < 100; ++i) {
        kept->AddRef();
        kept->Release();
    }
    NodeRef copy(new KespXMLNode(*kept));
    std::string out = written(copy.get()) + written(kept);
    kept->Release();
    return out;
}

TEST(Threads, SubtreesKeptFromOneDocumentAreUsedOnTwoThreads) {
    for (bool byParse : {false, true}) {
        SCOPED_TRACE(byParse ? "read by parse into a created node" : "read by CreateFromStream");
        const KeptPair alone = keepBothChildren(byParse);
        const std::string firstAlone = useKept(alone.first, "one");
        const std::string secondAlone = useKept(alone.second, "two");
        for (int round = 0; round < 20; ++round) {
            const KeptPair kept = keepBothChildren(byParse);
            std::string second;
            std::thread other([&] { second = useKept(kept.second, "two"); });
            const std::string first = useKept(kept.first, "one");
            other.join();
            EXPECT_EQ(first, firstAlone);
            EXPECT_EQ(second, secondAlone);
        }
    }
}

// Kept subtrees build their contents in the memory they share, on two threads at once, and
// get what one thread gets.
std::string contentsOf(KespXMLNode* kept) {
    std::string out;
    std::vector<KespXMLNode*> todo{kept};
    while (!todo.empty()) {
        KespXMLNode* node = todo.back();
        todo.pop_back();
        const char* content = node->getContent();
        out += content ? content : "(null)";
        out += '|';
        for (KespXMLNode* c = kespxml_test::NodeProbe::lastChildOf(node); c;
             c = kespxml_test::NodeProbe::previousOf(c))
            todo.push_back(c);
    }
    kept->Release();
    return out;
}

TEST(Threads, SubtreesKeptFromOneDocumentBuildTheirContentsOnTwoThreads) {
    std::string half;
    for (int i = 0; i < 200; ++i)
        half += "<p>x" + std::to_string(i) + "<b/>y<i>z</i>w</p>";
    const std::string document = "<r><a>" + half + "</a>between<c>" + half + "</c></r>";
    auto keep = [&document] {
        KespXMLNode* root = KespXMLNode::CreateFromStream(document.c_str());
        KeptPair kept{kespxml_test::NodeProbe::firstChildOf(root),
                      kespxml_test::NodeProbe::lastChildOf(root)};
        kept.first->AddRef();
        kept.second->AddRef();
        root->Release();
        return kept;
    };
    const KeptPair alone = keep();
    const std::string expected = contentsOf(alone.first);
    EXPECT_EQ(contentsOf(alone.second), expected);
    for (int round = 0; round < 20; ++round) {
        const KeptPair kept = keep();
        std::string second;
        std::thread other([&] { second = contentsOf(kept.second); });
        const std::string first = contentsOf(kept.first);
        other.join();
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
    }
}

}  // namespace
