/*
 * Makes the texts that the benchmark feeds to each library: synthetic ones built to a requested
 * size, and files read from a corpus directory. shapes() holds a table that pairs each generator
 * function with its search tag and its large size; generate() runs one entry's generator over an
 * empty string and copies the entry's settings into the Document. Generators that need variety
 * draw it from a Random of their own, so the same shape, size and seed give the same bytes.
 * loadCorpus() builds the same kind of Document from disk and asks mostFrequentTag() for the tag
 * to search.
 */
#include "Documents.h"

#include <expat.h>

#include "HostileText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace kespxml::bench {
namespace {

// splitmix64: small, fast and the same everywhere, unlike the distributions of <random>.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    // The state advances by an odd step, so it passes through all 2^64 values before it repeats;
    // the shifts and multiplications mix a copy and leave the state alone. An extra draw anywhere
    // in a generator changes the text from that point on.
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [low, high].
    size_t between(size_t low, size_t high) {
        // low must not exceed high, and the full range of size_t would make the divisor zero.
        // between(8, 12) takes the remainder by 5 and adds 0 to 4 to 8.
        return low + static_cast<size_t>(next() % (high - low + 1));
    }
    // 0 never holds and 100 always does; either way one draw is used up.
    bool chance(unsigned percent) { return next() % 100 < percent; }

private:
    uint64_t state;
};

// Letters only, two or three to a syllable. Words made of them are valid XML names and hold no
// quote, hyphen or bracket, which the generators of unclosed constructs rely on.
const char* const kSyllables[] = {"ka",  "lo",  "mi", "ne", "su", "ta", "ri", "vo", "den", "mar",
                                  "pel", "qui", "st", "or", "an", "el", "is", "um", "ber", "go"};

// One to four syllables, so a word is 2 to 12 bytes long.
void appendWord(std::string& out, Random& random) {
    const size_t count = random.between(1, 4);
    for (size_t i = 0; i < count; ++i)
        out += kSyllables[random.next() % std::size(kSyllables)];
}

// Prose without markup bytes: words, commas, full stops and now and then a line end.
void appendProse(std::string& out, Random& random, size_t bytes) {
    const size_t end = out.size() + bytes;
    // The length is checked between words, so the text can run past the target by up to 13 bytes:
    // one byte short, then a 12-byte word and a two-byte separator. A request for 0 bytes appends
    // nothing.
    while (out.size() < end) {
        appendWord(out, random);
        // Of 100 words about 8 end in a full stop, 4 in a comma, 2 in a full stop and a line end,
        // and 86 in a plain space.
        const uint64_t r = random.next() % 100;
        if (r < 8) {
            out += ". ";
        } else if (r < 12) {
            out += ", ";
        } else if (r < 14) {
            out += ".\n";
        } else {
            out += ' ';
        }
    }
}

void appendIndent(std::string& out, size_t depth) {
    out.append(2 * depth, ' ');
}

void appendNumber(std::string& out, uint64_t value) {
    out += std::to_string(value);
}

// Records with eight to twelve attributes each and nothing else: the cost of names and values.
void generateAttributes(std::string& out, size_t size, uint64_t seed) {
    static const char* const kNames[] = {"id",   "name",  "kind",    "owner",  "created", "size",
                                         "lang", "score", "checked", "parent", "colour",  "note"};
    Random random(seed);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
    // The size is tested before a record starts, so the last record is always whole and the text
    // ends somewhat above the requested size.
    for (uint64_t id = 1; out.size() < size; ++id) {
        out += "  <record";
        // A record takes the first 8 to 12 names in order, never a random pick: a name repeated
        // within one element would make the text malformed.
        const size_t count = random.between(8, std::size(kNames));
        for (size_t i = 0; i < count; ++i) {
            out += ' ';
            out += kNames[i];
            out += "=\"";
            // Values rotate through a number, one word and two words. Only the first attribute
            // holds the running id; those at 3, 6 and 9 get a random number below 100,000.
            switch (i % 3) {
                case 0:
                    appendNumber(out, i == 0 ? id : random.next() % 100000);
                    break;
                case 1:
                    appendWord(out, random);
                    break;
                default:
                    appendWord(out, random);
                    out += ' ';
                    appendWord(out, random);
                    break;
            }
            out += '"';
        }
        out += "/>\n";
    }
    out += "</records>\n";
}

// Chapters of long paragraphs with a little inline markup: the cost of character data.
void generateText(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<?xml version=\"1.0\"?>\n<book>\n";
    for (uint64_t chapter = 1; out.size() < size; ++chapter) {
        out += "  <chapter n=\"";
        appendNumber(out, chapter);
        out += "\">\n    <title>";
        appendProse(out, random, 30);
        out += "</title>\n";
        const size_t paragraphs = random.between(10, 30);
        // The size is tested here too, so a chapter stops early once the text is long enough and
        // the overshoot stays near one paragraph instead of thirty.
        for (size_t p = 0; p < paragraphs && out.size() < size; ++p) {
            out += "    <para>";
            const size_t pieces = random.between(1, 4);
            for (size_t i = 0; i < pieces; ++i) {
                appendProse(out, random, random.between(100, 1000));
                // Inline elements stand only between pieces: four pieces give three of them, and a
                // single piece gives a paragraph of text alone.
                if (i + 1 < pieces) {
                    out += " <em>";
                    appendWord(out, random);
                    out += "</em> ";
                }
            }
            out += "</para>\n";
        }
        out += "  </chapter>\n";
    }
    out += "</book>\n";
}

// Chains 88 elements deep under the root: deep, yet within every peer's default depth limit
// (tinyxml2 stops at 100 levels, libxml2 at 256).
void generateNested(std::string& out, size_t size, uint64_t seed) {
    static const char* const kTags[] = {"section", "div", "item"};
    const size_t kDepth = 88;
    Random random(seed);
    out += "<tree>\n";
    while (out.size() < size) {
        // A chain is always finished once begun, so the text can exceed the requested size by
        // nearly a whole chain, whose tags alone take 1,865 bytes.
        for (size_t d = 1; d <= kDepth; ++d) {
            out += '<';
            out += kTags[d % 3];
            out += " d=\"";
            appendNumber(out, d);
            out += "\">";
            if (random.chance(30)) appendWord(out, random);
        }
        appendProse(out, random, 20);
        // Counts down over the same d, so kTags[d % 3] picks the tag that was opened at that
        // depth: 88 gives "div" both times. The loop ends at 0, before the unsigned counter could
        // wrap.
        for (size_t d = kDepth; d >= 1; --d) {
            out += "</";
            out += kTags[d % 3];
            out += '>';
            if (random.chance(20)) appendWord(out, random);
        }
        out += '\n';
    }
    out += "</tree>\n";
}

// One root with a long run of small siblings: the cost per node.
void generateFlat(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<rows>\n";
    for (uint64_t id = 1; out.size() < size; ++id) {
        out += "  <row id=\"";
        appendNumber(out, id);
        out += "\">";
        appendWord(out, random);
        out += ' ';
        appendWord(out, random);
        out += "</row>\n";
        // Every fiftieth row is followed by an empty element, so the siblings are not all of one
        // name.
        if (id % 50 == 0) out += "  <sep/>\n";
    }
    out += "</rows>\n";
}

// A catalogue of the shape real documents have: a declaration, comments, nesting to eight
// levels, elements with and without attributes, empty-element tags, text with entity
// references and now and then a CDATA section.
void generateMixed(std::string& out, size_t size, uint64_t seed) {
    static const char* const kTags[] = {"entry", "name",   "value", "group", "note", "entry",
                                        "param", "option", "entry", "desc",  "meta", "field"};
    static const char* const kAttributes[] = {"id", "type", "ref", "lang", "version"};
    Random random(seed);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated catalogue -->\n<catalog>";
    // The tags still open, innermost last. The pointers refer to string literals, so they stay
    // valid without copies.
    std::vector<const char*> open;
    const size_t kMaxDepth = 8;
    // Once the size is reached the loop goes on only to close what is open, which keeps the text
    // well formed.
    while (out.size() < size || !open.empty()) {
        const uint64_t r = random.next() % 100;
        // open.back() below needs an open element. The second condition checks for one; in the
        // first, the loop condition has already ensured it, since the size is reached and the loop
        // still runs.
        const bool closing = out.size() >= size || (!open.empty() && r >= 70);
        out += '\n';
        appendIndent(out, open.size() + 1);
        if (closing) {
            out += "</";
            out += open.back();
            out += '>';
            open.pop_back();
            continue;
        }
        // At the depth limit a draw below 38 falls through to the link branch, which then takes 52
        // draws in 100 instead of 14. With nothing open, draws from 70 up cannot close and end in
        // the last branch.
        if (r < 38 && open.size() < kMaxDepth) {
            const char* tag = kTags[random.next() % std::size(kTags)];
            out += '<';
            out += tag;
            const size_t attributes = random.between(0, 3);
            for (size_t i = 0; i < attributes; ++i) {
                out += ' ';
                out += kAttributes[i];
                out += "=\"";
                appendWord(out, random);
                out += '"';
            }
            out += '>';
            if (random.chance(60)) appendProse(out, random, random.between(5, 60));
            open.push_back(tag);
        } else if (r < 52) {
            out += "<link href=\"#";
            appendWord(out, random);
            out += "\"/>";
        } else if (r < 62) {
            appendProse(out, random, random.between(20, 200));
            out += " &amp; ";
            appendWord(out, random);
        } else if (r < 66) {
            out += "<!-- ";
            // Prose has no hyphen and no "]]>", so it can end neither this comment nor the CDATA
            // section below early.
            appendProse(out, random, random.between(10, 60));
            out += " -->";
        } else if (r < 68) {
            out += "<![CDATA[";
            appendProse(out, random, random.between(10, 80));
            out += "]]>";
        } else {
            out += "<entry id=\"";
            appendNumber(out, random.next() % 100000);
            out += "\">";
            appendWord(out, random);
            out += "</entry>";
        }
    }
    out += "\n</catalog>\n";
}

// The space is reserved in one step, so a million pieces are appended without the string growing
// on the way.
void appendRepeated(std::string& out, const char* piece, size_t count) {
    const std::string text(piece);
    out.reserve(out.size() + count * text.size());
    for (size_t i = 0; i < count; ++i)
        out += text;
}

// Division rounded up, so the pieces cover at least the size: 1 MiB in pieces of 7 bytes gives
// 149,797 pieces, or 1,048,579 bytes. pieceBytes must not be 0.
size_t piecesFor(size_t size, size_t pieceBytes) {
    return (size + pieceBytes - 1) / pieceBytes;
}

// A level costs 7 bytes, 3 for the start tag and 4 for the end tag, so 7,000,000 bytes give
// 1,000,000 levels.
void generateDeepNesting(std::string& out, size_t size, uint64_t) {
    const size_t levels = piecesFor(size, 7);
    appendRepeated(out, "<a>", levels);
    appendRepeated(out, "</a>", levels);
}

void generateSiblings(std::string& out, size_t size, uint64_t) {
    out += "<r>";
    appendRepeated(out, "<a/>", piecesFor(size, 4));
    out += "</r>";
}

// size counts the name alone; the markup around it adds 4 bytes.
void generateLongTagName(std::string& out, size_t size, uint64_t) {
    out += '<';
    out.append(size, 'n');
    out += " />";
}

void generateLongAttributeValue(std::string& out, size_t size, uint64_t) {
    out += "<a v=\"";
    out.append(size, 'v');
    out += "\" />";
}

// Names are "a" and a counter in base 36, which keeps them all different, as attributes of one
// element must be.
void generateManyAttributes(std::string& out, size_t size, uint64_t) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    out += "<a";
    for (uint64_t i = 0; out.size() < size; ++i) {
        out += " a";
        // A 64-bit value has at most 13 digits in base 36, so 16 places are enough.
        char name[16];
        size_t length = 0;
        uint64_t rest = i;
        // The digits come out lowest first and are appended in reverse: 46 leaves "a" and then "1"
        // in the buffer and becomes the name a1a. The test stands at the end so that 0 still
        // yields a digit.
        do {
            name[length++] = kDigits[rest % 36];
            rest /= 36;
        } while (rest != 0);
        out.append(std::make_reverse_iterator(name + length), std::make_reverse_iterator(name));
        out += "=\"1\"";
    }
    out += " />";
}

void generateOneText(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<a>";
    appendProse(out, random, size);
    out += "</a>";
}

void generateLessThanBytes(std::string& out, size_t size, uint64_t) {
    out.append(size, '<');
}

// With no hyphen in the prose the comment cannot end, so a reader looking for its end has to scan
// to the last byte.
void generateOpenComment(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<a><!-- ";
    appendProse(out, random, size);
}

// The prose holds no double quote, so the value runs to the end of the text.
void generateOpenAttributeValue(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<a><b c=\"";
    appendProse(out, random, size);
}

// The prose holds neither '=' nor '>': its words stand where attribute names belong, but none gets
// a value and the tag does not end.
void generateOpenStartTag(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<a><b ";
    appendProse(out, random, size);
}

// Everything is well formed up to the last tag, which lacks only its '>', so the error shows after
// all the text has been read.
void generateOpenEndTag(std::string& out, size_t size, uint64_t seed) {
    Random random(seed);
    out += "<a><b>";
    appendProse(out, random, size);
    out += "</b></a";
}

void generateCollidingNames(std::string& out, size_t size, uint64_t) {
    out += "<r>";
    kespxml_hostile::appendCollidingElements(out, piecesFor(size, 19));
    out += "</r>";
}

void generateEndTagPrefixes(std::string& out, size_t size, uint64_t) {
    kespxml_hostile::appendEndTagPrefixes(out, piecesFor(size, 6));
}

// "<a/>" and "x" in turn, each a piece of its own: parse after parse into one node.
void generateParseAgain(std::string& out, size_t size, uint64_t) {
    // A pair is 7 bytes: "<a/>", a null byte, "x" and another null byte. The length is passed to
    // append because the text would otherwise end at the first null.
    const size_t pairs = piecesFor(size, 7);
    out.reserve(out.size() + 7 * pairs);
    for (size_t i = 0; i < pairs; ++i)
        out.append("<a/>\0x\0", 7);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries. Names must differ: the benchmark matches a shape's earlier failures
// by name.
const std::vector<Shape>& shapes() {
    const size_t kMiB = size_t{1} << 20;
    // Ordinary shapes leave the large size at 0 and its label empty, since they are sized by the
    // plan alone. Only the last entry sets the final flag, which has its text handed over in
    // pieces.
    static const std::vector<Shape> kShapes = {
        {"attributes", "records of 8 to 12 attributes, nothing else", "record", false,
         generateAttributes, 0, "", true},
        {"text", "chapters of long paragraphs with a little inline markup", "para", false,
         generateText, 0, "", true},
        {"nested", "chains of elements 88 deep", "item", false, generateNested, 0, "", true},
        {"flat", "one root, a long run of small siblings", "row", false, generateFlat, 0, "", true},
        {"mixed", "comments, CDATA, entities, attributes, nesting to 8 levels", "entry", false,
         generateMixed, 0, "", true},
        {"deep-nesting", "<a> nested in itself, then all the end tags", "a", true,
         generateDeepNesting, 7 * 1000000, "1,000,000 levels", false},
        {"siblings", "one root holding <a/> after <a/>", "a", true, generateSiblings, 4 * 1000000,
         "1,000,000 siblings", true},
        {"long-tag-name", "one empty element whose name is the whole document", "a", true,
         generateLongTagName, 16 * kMiB, "a 16 MiB name", true},
        {"long-attribute-value", "one element with one attribute holding the whole document", "a",
         true, generateLongAttributeValue, 16 * kMiB, "a 16 MiB value", true},
        // 9,952,014 bytes hold exactly a million attributes, a0 to alfls.
        {"many-attributes", "one element with an attribute for every 10 bytes", "a", true,
         generateManyAttributes, 9952014, "1,000,000 attributes", true},
        {"one-text", "one element holding one text", "a", true, generateOneText, 64 * kMiB,
         "a 64 MiB text", true},
        {"less-than-bytes", "nothing but '<'", "a", true, generateLessThanBytes, 10 * 1000000,
         "10,000,000 '<'", true},
        {"open-comment", "a comment that is never closed, holding the rest of the text", "a", true,
         generateOpenComment, 64 * kMiB, "64 MiB", true},
        {"open-start-tag", "a start tag that is never closed, holding the rest of the text", "a",
         true, generateOpenStartTag, 64 * kMiB, "64 MiB", true},
        {"open-attribute-value", "an attribute value that is never closed", "a", true,
         generateOpenAttributeValue, 64 * kMiB, "64 MiB", true},
        {"open-end-tag", "a long text whose closing end tag is cut short", "a", true,
         generateOpenEndTag, 64 * kMiB, "64 MiB", true},
        {"colliding-names", "<r> holding elements whose names share one value of a word hash", "a",
         true, generateCollidingNames, 19 * 1000000, "1,000,000 names", true},
        {"end-tag-prefixes", "a tag of \"</\" repeated, then \"</\" repeated once more and text",
         "a", true, generateEndTagPrefixes, 6 * 400000, "K = 400,000", true},
        {"parse-again", "parse(\"<a/>\") and parse(\"x\") in turn into one node", "a", true,
         generateParseAgain, 7 * 1000000, "1,000,000 calls of each", true, true},
    };
    return kShapes;
}

Document generate(const Shape& shape, size_t size, uint64_t seed) {
    Document document;
    // The extra eighth and 64 bytes leave room for generators that run past the size, so the
    // string seldom has to grow: 1 MiB reserves 1,179,712 bytes. The label stays empty here.
    document.text.reserve(size + size / 8 + 64);
    shape.generate(document.text, size, seed);
    document.searchTag = shape.searchTag;
    document.inPieces = shape.inPieces;
    return document;
}

std::vector<Document> loadCorpus(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<Document> documents;
    std::error_code error;
    // A missing directory gives an empty list, not an exception; the caller reports that as an
    // absent corpus.
    if (!fs::is_directory(directory, error)) return documents;
    std::vector<fs::path> paths;
    // The overloads with an error code keep the walk from throwing. If a step fails, the walk ends
    // and the paths found so far are still used.
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const fs::path relative = it->path().lexically_relative(directory);
        // The path is compared relative to the corpus root, so only the two files at the top are
        // passed over; a README.md in a subdirectory counts as a document.
        if (relative == "README.md" || relative == "SOURCES.tsv") continue;
        paths.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same order of documents in every run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        // Binary mode and a copy of the whole buffer keep the bytes as they are on disk. A file
        // that cannot be opened yields an empty text and stays in the list.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        Document document;
        document.label = path.lexically_relative(directory).generic_string();
        document.text = bytes.str();
        document.searchTag = mostFrequentTag(document.text);
        documents.push_back(std::move(document));
    }
    return documents;
}

// Counts start tags with expat and returns the name seen most often, or an empty string when there
// is none.
std::string mostFrequentTag(const std::string& text) {
    using Counts = std::map<std::string, size_t>;
    Counts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    // The handler has to be a plain function pointer, so the lambda captures nothing and reaches
    // the counts through the user data. The map key copies the name, which expat guarantees only
    // during the call.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        ++(*static_cast<Counts*>(data))[name];
    });
    // The result is not looked at: for a text that expat rejects, the tags counted before the
    // error still decide.
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1);
    XML_ParserFree(parser);
    std::string best;
    size_t bestCount = 0;
    for (const auto& entry : counts) {
        // The map is sorted and the comparison is strict, so a tie goes to the name that sorts
        // first: with "item" and "link" at 5 each, "item" is returned.
        if (entry.second > bestCount) {
            best = entry.first;
            bestCount = entry.second;
        }
    }
    return best;
}

}  // namespace kespxml::bench
