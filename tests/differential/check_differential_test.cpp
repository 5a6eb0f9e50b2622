// The check against expat and libxml2 over the real documents beside the project and over
// deterministic mutations of each: truncations, an end tag renamed, a quote or a ';' removed,
// a bit flipped, a markup character put in. Where the verdicts differ, the difference must be
// one of the rows of kExplained (CheckOracles.h); any other fails with the file, the mutation
// and what each reader said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CheckOracles.h"
#include "TestSupport.h"

namespace {

using kespxml_oracles::describe;
using kespxml_oracles::Explanation;
using kespxml_oracles::judge;
using kespxml_oracles::Said;
using kespxml_oracles::Sample;

struct CorpusFile {
    std::string label;
    std::string text;
};

// Every document of the corpus in path order; empty when the folder is absent.
std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    auto documents = kespxml_test::corpusDocuments();
    if (!documents) return files;
    std::sort(documents->begin(), documents->end());
    const std::filesystem::path folder = KESPXML_CORPUS;
    for (const std::filesystem::path& path : *documents)
        files.push_back(
            {path.lexically_relative(folder).generic_string(), kespxml_test::bytesOf(path)});
    return files;
}

// The same numbers on every machine: splitmix64, seeded from the file's name.
class Numbers {
public:
    explicit Numbers(const std::string& label) {
        for (char c : label)
            state = (state ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    size_t below(size_t bound) { return bound ? static_cast<size_t>(next() % bound) : 0; }

private:
    std::uint64_t state = 0xcbf29ce484222325ULL;
};

struct Mutant {
    std::string label;
    std::string text;
};

// Offsets of every byte for which at(text, i) holds.
template <typename Test>
std::vector<size_t> placesWhere(const std::string& text, Test at) {
    std::vector<size_t> places;
    for (size_t i = 0; i < text.size(); ++i)
        if (at(text, i)) places.push_back(i);
    return places;
}

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// The mutations of one document. `each` of every kind but the truncations, which get twice
// as many; a kind whose target the document lacks (no reference, say) gives none.
std::vector<Mutant> mutantsOf(const CorpusFile& file, size_t each) {
    const std::string& text = file.text;
    Numbers numbers(file.label);
    std::vector<Mutant> out;
    auto pick = [&](const std::vector<size_t>& places, size_t count, auto make) {
        for (size_t i = 0; i < count && !places.empty(); ++i)
            make(places[numbers.below(places.size())]);
    };

    // Cut after the first byte, at random places, and one byte short of the end.
    std::vector<size_t> cuts{1, text.size() > 0 ? text.size() - 1 : 0};
    for (size_t i = 2; i < 2 * each; ++i)
        cuts.push_back(numbers.below(text.size()));
    for (size_t cut : cuts)
        out.push_back({"truncated to " + std::to_string(cut) + " bytes", text.substr(0, cut)});

    // The first letter of an end tag's name changed for another name letter.
    pick(placesWhere(text,
                     [](const std::string& t, size_t i) {
                         return t[i] == '<' && i + 2 < t.size() && t[i + 1] == '/' &&
                                isNameByte(t[i + 2]);
                     }),
         each, [&](size_t at) {
             std::string changed = text;
             changed[at + 2] = changed[at + 2] == 'q' ? 'z' : 'q';
             out.push_back({"end tag at byte " + std::to_string(at) + " renamed", changed});
         });
    pick(placesWhere(text,
                     [](const std::string& t, size_t i) { return t[i] == '"' || t[i] == '\''; }),
         each, [&](size_t at) {
             std::string changed = text;
             changed.erase(at, 1);
             out.push_back({"quote at byte " + std::to_string(at) + " removed", changed});
         });
    // A ';' that ends a reference: the nearest '&' before it is at most 40 bytes away, with
    // name bytes or '#' between.
    pick(placesWhere(text,
                     [](const std::string& t, size_t i) {
                         if (t[i] != ';') return false;
                         for (size_t j = i; j > 0 && i - j < 40; --j) {
                             const char c = t[j - 1];
                             if (c == '&') return j < i;
                             if (!isNameByte(c) && c != '#') return false;
                         }
                         return false;
                     }),
         each, [&](size_t at) {
             std::string changed = text;
             changed.erase(at, 1);
             out.push_back({"';' at byte " + std::to_string(at) + " removed", changed});
         });
    for (size_t i = 0; i < each && !text.empty(); ++i) {
        const size_t at = numbers.below(text.size());
        const int bit = static_cast<int>(numbers.below(8));
        std::string changed = text;
        changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) ^ (1u << bit));
        out.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                       changed});
    }
    static const char kMarkup[] = "<>&\"']-?!/=;[#%";
    for (size_t i = 0; i < each && !text.empty(); ++i) {
        const size_t at = numbers.below(text.size());
        const char put = kMarkup[numbers.below(sizeof kMarkup - 1)];
        std::string changed = text;
        changed[at] = put;
        out.push_back({std::string("byte ") + std::to_string(at) + " made '" + put + "'", changed});
    }
    return out;
}

// Mutations per kind: fewer for the few large files, so that the run stays short, and fewer
// again in a sanitizer's build.
size_t mutationsPerKind(const std::string& text) {
#if defined(KESPXML_FEWER_MUTATIONS)
    return text.size() > 256 * 1024 ? 1 : 2;
#else
    return text.size() > 256 * 1024 ? 2 : 6;
#endif
}

class Tally {
public:
    void add(const std::string& file, const std::string& mutation, const Sample& sample) {
        ++compared;
        if (kespxml_oracles::agree(sample)) return;
        if (const Explanation* why = kespxml_oracles::explanationOf(sample)) {
            ++explained[why->label];
            return;
        }
        if (unexplained.size() < 25)
            unexplained.push_back(file + ", " + mutation + ": " + describe(sample));
        ++unexplainedCount;
    }

    // Fails with the first unexplained differences; prints how often each explained one came.
    void report() const {
        std::ostringstream summary;
        summary << compared << " texts compared";
        for (const auto& row : explained)
            summary << "; " << row.second << " differ by " << row.first;
        std::cout << summary.str() << '\n';
        std::string list;
        for (const std::string& line : unexplained)
            list += "  " + line + '\n';
        EXPECT_EQ(unexplainedCount, 0u) << "differences no row of kExplained explains:\n" << list;
    }

private:
    size_t compared = 0;
    size_t unexplainedCount = 0;
    std::map<std::string, size_t> explained;
    std::vector<std::string> unexplained;
};

TEST(CheckDifferential, AcceptsEveryCorpusDocument) {
    const std::vector<CorpusFile> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    Tally tally;
    for (const CorpusFile& file : files) {
        const Sample sample = judge(file.text);
        EXPECT_EQ(sample.check.said, Said::wellFormed) << file.label << ": " << describe(sample);
        tally.add(file.label, "as it is", sample);
    }
    tally.report();
}

TEST(CheckDifferential, AgreesWithExpatAndLibxml2OnMutations) {
    const std::vector<CorpusFile> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << KESPXML_CORPUS;
    Tally tally;
    for (const CorpusFile& file : files)
        for (const Mutant& mutant : mutantsOf(file, mutationsPerKind(file.text)))
            tally.add(file.label, mutant.label, judge(mutant.text));
    tally.report();
}

// Each row of kExplained stands for a real difference: a text that shows it is recognised
// by that row and no other. The names row also says which edition the check follows.
TEST(CheckDifferential, EachExplainedDifferenceIsReal) {
    using namespace std::string_literals;  // texts that hold zero bytes
    struct Case {
        const char* row;
        std::string xml;
    };
    const Case kCases[] = {
        {"an encoding the check does not read",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>"},
        // U+2070, SUPERSCRIPT ZERO, is a name character in the fifth edition only.
        {"expat's older name characters", "<a\xE2\x81\xB0/>"},
        {"libxml2 ends the text at a zero after the document element",
         "\xFF\xFE<\0a\0/\0>\0\0\0x\0"s},
        {"a guess at an encoding without a byte-order mark", "<\0a\0/\0>\0"s},
        {"a version of \"1.\" without digits", "<?xml version=\"1.\"?><a/>"},
        {"libxml2 needs no blank after <!DOCTYPE", "<!DOCTYPEa><a/>"},
        {"libxml2 refuses the first undeclared parameter entity", "<!DOCTYPE a [%p;]><a>&x;</a>"},
        {"libxml2 misses ']]>' from an entity first referenced in a value",
         "<!DOCTYPE a [<!ENTITY e \"x]]>y\">]><a b=\"&e;\">&e;</a>"},
        {"libxml2 refuses a fragment in an entity's system identifier",
         "<!DOCTYPE a [<!ENTITY e SYSTEM \"x#y\">]><a/>"},
        // A general entity left undeclared where a parameter entity is read.
        {"libxml2 refuses the first undeclared parameter entity",
         "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY q '&r;'>\">%p;]><a>&q;</a>"},
        // An undeclared parameter entity, with a reference whose name expat's older tables
        // refuse (U+0787).
        {"libxml2 refuses the first undeclared parameter entity",
         "<!DOCTYPE a [%p;]><a>&\xDE\x87x;</a>"},
        {"libxml2 reads a '[' after the DOCTYPE's '>' as its internal subset",
         "<!DOCTYPE a SYSTEM \"a.dtd\">[<!ENTITY e \"x\">]><a>&e;</a>"},
        {"libxml2 ends its text at a unit it cannot convert", "\xFF\xFE<\0a\0/\0>\0\x32"s},
        {"libxml2 ends its text at a unit it cannot convert", "\xFE\xFF\0<\0a\0/\0>\xDA\0\0 "s},
        {"a guess at an encoding without a byte-order mark", "\0<\0\0<\0"s},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.row);
        const std::string& text = c.xml;
        const Sample sample = judge(text);
        const Explanation* why = kespxml_oracles::explanationOf(sample);
        ASSERT_NE(why, nullptr) << describe(sample);
        EXPECT_STREQ(why->label, c.row);
    }
    for (const Explanation& row : kespxml_oracles::kExplained)
        EXPECT_TRUE(std::any_of(std::begin(kCases), std::end(kCases),
                                [&row](const Case& c) { return c.row == std::string(row.label); }))
            << "no text shows \"" << row.label << '"';
}

}  // namespace
