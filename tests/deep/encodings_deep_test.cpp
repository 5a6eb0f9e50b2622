#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "TestSupport.h"
#include "WideText.h"

using kespxml_test::encoded;
using kespxml_test::NodeRef;

namespace fs = std::filesystem;

// A UTF-16 file beyond 2 GiB, the size where 32-bit lengths and offsets wrap, read whole.
// It takes a few GiB of memory and disk and tens of seconds, so it runs only when asked
// (KESPXML_TEST_HUGE_FILES=1) and where the memory is free.
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Bytes of memory free now; 0 where the system does not tell.
std::uint64_t freeMemory() {
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
    return 0;
}

TEST(HugeFiles, Utf16FileBeyondTwoGibibytesReadsWhole) {
    const char* asked = std::getenv("KESPXML_TEST_HUGE_FILES");
    if (!asked || std::strcmp(asked, "1") != 0)
        GTEST_SKIP() << "set KESPXML_TEST_HUGE_FILES=1 to read a UTF-16 file of 2 GiB";
    // The converted text (half the file) and the tree's copy of it, with room to spare.
    const std::uint64_t memory = freeMemory();
    if (memory != 0 && memory < 4 * kGiB)
        GTEST_SKIP() << "needs 4 GiB of free memory, " << memory / (1024 * 1024) << " MiB free";

    // One child per block of text; each block holds characters of every UTF-8 length, a
    // surrogate pair among them, and a lone surrogate that reads as U+FFFD.
    std::string blockUtf8;
    while (blockUtf8.size() < 1000000)
        blockUtf8 += "plain words, é, 中文, 😀 and more. ";
    const std::string blockWide = encoded(blockUtf8, kespxml_test::kUtf16Le, false);
    std::string lone;
    kespxml_test::appendUnit(lone, kespxml_test::kUtf16Le, 0xDC00);
    const std::string contentUtf8 = blockUtf8 + kespxml_test::kReplacementUtf8;
    const std::string open = encoded("<s n=\"x\">", kespxml_test::kUtf16Le, false);
    const std::string close = encoded("</s>", kespxml_test::kUtf16Le, false);

    std::random_device random;
    const fs::path path =
        fs::temp_directory_path() / ("kespxml_huge_" + std::to_string(random()) + ".xml");
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::uint64_t bytes = 0;
    std::size_t children = 0;
    auto put = [&](const std::string& piece) {
        bytes += std::fwrite(piece.data(), 1, piece.size(), out);
    };
    put(encoded("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>", kespxml_test::kUtf16Le, true));
    while (bytes < 2 * kGiB + 4096) {
        put(open + blockWide + lone + close);
        ++children;
    }
    put(encoded("</r>", kespxml_test::kUtf16Le, false));
    const bool closed = std::fclose(out) == 0;
    struct Remover {
        fs::path path;
        ~Remover() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } remover{path};
    ASSERT_TRUE(closed && fs::file_size(path) == bytes) << "the disk took " << bytes << " bytes";

    NodeRef top(KespXMLNode::CreateFromFile(path.string().c_str()));
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getTag(), "?xml");
    EXPECT_STREQ(top->getAttributeValue("encoding"), "UTF-8");
    void* position = top->getFirstNodePosition();
    KespXMLNode* r = top->getNextNode(position);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->getTag(), "r");
    std::size_t read = 0;
    position = r->getFirstNodePosition();
    while (KespXMLNode* s = r->getNextNode(position)) {
        ASSERT_STREQ(s->getTag(), "s");
        ASSERT_STREQ(s->getAttributeValue("n"), "x");
        ASSERT_NE(s->getContent(), nullptr);
        ASSERT_TRUE(contentUtf8 == s->getContent()) << "child " << read;
        ++read;
    }
    EXPECT_EQ(read, children);
}

}  // namespace
