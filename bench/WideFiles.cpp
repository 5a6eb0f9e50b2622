/*
 * Times how long each library takes to read the same document from a UTF-8 file and from a UTF-16
 * file, and returns the results as one Markdown section. Each document is decoded to code points
 * and encoded again, both texts go to temporary files, and each reader is run on both paths. A
 * reader is a pair of closures over one shared handle, so a read has to be followed by its release
 * before the next read. A refused file is carried as NaN through the arithmetic and becomes a word
 * only when the cell is printed.
 */
#include "WideFiles.h"

#include <libxml/parser.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include <pugixml.hpp>

#include "KespXMLParser.h"
#include "Measure.h"
#include "WideText.h"

namespace kespxml::bench {
namespace {

// A library's own call for reading a file, and the release of what it read. tinyxml2 and
// rapidxml are left out: the one reads no UTF-16, the other reads no files.
struct FileReader {
    const char* name;
    std::function<bool(const char*)> read;
    std::function<void()> release;
};

// Each handle sits behind a shared_ptr because read and release are separate closures that must
// see the same tree. It also keeps the closures copyable, which std::function demands and a
// captured unique_ptr would prevent.
std::vector<FileReader> fileReaders() {
    std::vector<FileReader> readers;
    auto top = std::make_shared<KespXMLNode*>(nullptr);
    readers.push_back({"KespXMLParser",
                       [top](const char* path) {
                           *top = KespXMLNode::CreateFromFile(path);
                           return *top != nullptr;
                       },
                       [top] {
                           if (*top) (*top)->Release();
                           *top = nullptr;
                       }});
    auto document = std::make_shared<std::unique_ptr<pugi::xml_document>>();
    readers.push_back({"pugixml",
                       [document](const char* path) {
                           // The document object exists even when the load fails, so release is
                           // needed after a refused file too.
                           document->reset(new pugi::xml_document);
                           return static_cast<bool>((*document)->load_file(path));
                       },
                       [document] { document->reset(); }});
    auto tree = std::make_shared<xmlDoc*>(nullptr);
    readers.push_back({"libxml2",
                       [tree](const char* path) {
                           *tree = xmlReadFile(path, nullptr, 0);
                           return *tree != nullptr;
                       },
                       [tree] {
                           if (*tree) xmlFreeDoc(*tree);
                           *tree = nullptr;
                       }});
    return readers;
}

// Median read time and the heap the first read left in use; NaN for a file the library
// refused.
struct FileFigures {
    double seconds = std::nan("");
    double heap = std::nan("");
};

// Only the read lies between the two clock calls; the heap query and the release stay outside the
// timed span. The heap is taken in the first round, while the tree is still held, since after the
// release the difference would no longer show it.
FileFigures measureFile(const FileReader& reader, const std::string& path, int rounds) {
    FileFigures figures;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const double heapBefore = heapInUse();
        const double start = nowSeconds();
        const bool read = reader.read(path.c_str());
        times.push_back(nowSeconds() - start);
        if (round == 0) figures.heap = heapInUse() - heapBefore;
        reader.release();
        // Comes after the release, so a refusal leaves nothing behind, and returns fresh figures
        // to drop the heap already noted.
        if (!read) return FileFigures();
    }
    figures.seconds = median(times);
    return figures;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that appear only when the buffer is flushed.
    return std::fclose(file) == 0 && whole;
}

// Three significant digits: 12.345 gives 12.3. A quotient with NaN on either side is NaN as well,
// so ratios need no check of their own.
std::string figure(double value) {
    if (std::isnan(value)) return "rejects";
    std::ostringstream out;
    out.precision(3);
    out << value;
    return out.str();
}

}  // namespace

std::string measureWideFiles(const std::vector<Document>& documents, int rounds) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The process id keeps two runs at the same time from overwriting each other's files.
    const std::string stem = "kespxml_bench_wide_" + std::to_string(getpid());
    const std::string narrowPath = (folder / (stem + "_utf8.xml")).string();
    const std::string widePath = (folder / (stem + "_utf16.xml")).string();
    std::ostringstream out;
    out << "## Reading UTF-16 files\n\nEach document read from its file by the library's own "
           "call for files (`CreateFromFile`, pugixml's `load_file`, libxml2's `xmlReadFile`), "
           "once as UTF-8 and once as its UTF-16 LE twin with a byte-order mark: median "
           "milliseconds of the read (the system's read of the file included, from its cache), "
           "the ratio in brackets to pugixml's; then the UTF-16 file's time and heap divided by "
           "its twin's, where 1 means that reading UTF-16 costs nothing more. tinyxml2 reads no "
           "UTF-16 and rapidxml no files.\n\n"
        << "| document | library | UTF-8 file, ms | UTF-16 file, ms | time, UTF-16 ÷ UTF-8 | "
           "heap, UTF-16 ÷ UTF-8 |\n|---|---|---:|---:|---:|---:|\n";
    const std::vector<FileReader> readers = fileReaders();
    for (const Document& document : documents) {
        std::u32string points;
        if (!kespxml_test::decodeUtf8(document.text, points)) {
            out << "| " << document.label << " | not UTF-8, so no UTF-16 twin | | | | |\n";
            continue;
        }
        const std::string wide = kespxml_test::encoded(points, kespxml_test::kUtf16Le, true);
        // Both paths are reused for every document, as opening with "wb" empties the previous
        // content.
        if (!writeFile(narrowPath, document.text) || !writeFile(widePath, wide)) {
            out << "| " << document.label << " | the files could not be written | | | | |\n";
            continue;
        }
        // Both lists run parallel to readers, so one index picks the library and its two
        // measurements.
        std::vector<FileFigures> narrow, widened;
        for (const FileReader& reader : readers) {
            narrow.push_back(measureFile(reader, narrowPath, rounds));
            widened.push_back(measureFile(reader, widePath, rounds));
        }
        // pugixml, the reference of the other tables, comes right after our library.
        const size_t reference = readers.size() > 2 ? 1 : 0;
        // With 0.004 s against 0.002 s for the reference, the cell reads "4 (2×)"; the reference
        // itself gets no bracket.
        auto withRatio = [&](const std::vector<FileFigures>& figures, size_t i) {
            const std::string ms = figure(1e3 * figures[i].seconds);
            if (i == reference || std::isnan(figures[i].seconds)) return ms;
            return ms + " (" + figure(figures[i].seconds / figures[reference].seconds) + "×)";
        };
        for (size_t i = 0; i < readers.size(); ++i) {
            out << "| " << document.label << ", "
                << figure(static_cast<double>(document.text.size()) / 1e6) << " MB → "
                << figure(static_cast<double>(wide.size()) / 1e6) << " MB | " << readers[i].name
                << " | " << withRatio(narrow, i) << " | " << withRatio(widened, i) << " | "
                << figure(widened[i].seconds / narrow[i].seconds) << " | "
                << figure(widened[i].heap / narrow[i].heap) << " |\n";
        }
    }
    std::remove(narrowPath.c_str());
    std::remove(widePath.c_str());
    out << '\n';
    return out.str();
}

}  // namespace kespxml::bench
