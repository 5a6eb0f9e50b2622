// kespxml: try the library on your own files. Everything here goes through the library's
// public interface, so the program doubles as a tour of it: reading (CreateFromFile,
// CreateFromStream), walking (positions), searching (criteria programs), writing (write,
// writeInFile) and reference counting (Release).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KespXMLParser.h"

#ifndef KESPXML_VERSION
#define KESPXML_VERSION "unknown"
#endif

namespace {

const char kUsage[] =
    "usage: kespxml                            show what each command does with a sample\n"
    "       kespxml tree [FILE|-]              the element tree, one element a line\n"
    "       kespxml format [FILE|-] [-o OUT]   read and write back in the library's layout\n"
    "       kespxml find FILE PATH [--count]   the elements a path finds, as XML\n"
    "       kespxml --help | --version\n"
    "PATH is steps separated by '/', each a tag or '*' followed by any number of [@name] or\n"
    "[@name='value'], as in catalog/book[@lang='en']/title. The first step tests the document\n"
    "element, each further step its children. FILE '-' or none reads standard input.\n";

const char kSample[] =
    "<?xml version=\"1.0\"?>\n"
    "<catalog>\n"
    "  <book id=\"b1\" lang=\"en\">\n"
    "    <title>A Walk Through Quiet Woods</title>\n"
    "    <price currency=\"EUR\">12.50</price>\n"
    "  </book>\n"
    "  <book id=\"b2\" lang=\"fr\">\n"
    "    <title>Le Jardin des Heures</title>\n"
    "    <price currency=\"EUR\">9.90</price>\n"
    "  </book>\n"
    "  <magazine id=\"m1\" lang=\"en\"><title>Monthly Circuits</title></magazine>\n"
    "</catalog>\n";

const char kSamplePath[] = "catalog/book[@lang='en']/title";

// Exit codes: 1 for input that cannot be read or holds no element, 2 for a bad command line.
constexpr int kReadFailure = 1;
constexpr int kUsageFailure = 2;

struct Releaser {
    void operator()(KespXMLNode* node) const { node->Release(); }
};
// The caller's one reference on the node a factory returned.
using Document = std::unique_ptr<KespXMLNode, Releaser>;

struct Failure {
    int code;
    std::string message;
};

// --- reading ------------------------------------------------------------------------------------

std::string readAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The library answers a failed read with null alone; the reason is found out here.
Failure whyUnreadable(const std::string& file) {
    // Opening a directory fails on Windows with "Permission denied": the reason is told here.
    std::error_code unknown;
    if (std::filesystem::is_directory(file, unknown))
        return {kReadFailure, "cannot read " + file + ": " + std::strerror(EISDIR)};
    errno = 0;
    std::FILE* f = std::fopen(file.c_str(), "r");
    int reason = errno;
    if (f) {
        char byte;
        bool unreadable = std::fread(&byte, 1, 1, f) == 0 && std::ferror(f);
        reason = errno;
        std::fclose(f);
        if (!unreadable) return {kReadFailure, file + " holds no XML element"};
    }
    return {kReadFailure, "cannot read " + file + ": " + std::strerror(reason)};
}

Document load(const std::string& file) {
    if (file == "-") {
        std::string text = readAll(std::cin);
        Document document(KespXMLNode::CreateFromStream(text.c_str()));
        if (!document) throw Failure{kReadFailure, "standard input holds no XML element"};
        return document;
    }
    Document document(KespXMLNode::CreateFromFile(file.c_str()));
    if (!document) throw whyUnreadable(file);
    return document;
}

bool isMarkupNode(KespXMLNode* node) {
    const char* tag = node->getTag();
    return tag[0] == '?' || tag[0] == '!';
}

// A document that begins with a declaration comes back as the declaration's node, holding the
// document element among its children.
KespXMLNode* documentElement(KespXMLNode* top) {
    if (!isMarkupNode(top)) return top;
    void* position = top->getFirstNodePosition(nullptr);
    while (KespXMLNode* child = top->getNextNode(position, nullptr))
        if (!isMarkupNode(child)) return child;
    return top;
}

// --- tree ---------------------------------------------------------------------------------------

// The text with blank runs folded to one space, trimmed, quotes and control bytes escaped, cut
// to about limit bytes.
std::string preview(const char* text, std::size_t limit = 48) {
    std::string out;
    bool blank = false;
    for (const char* p = text; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        if (byte <= ' ') {
            blank = !out.empty();
            continue;
        }
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        if (blank) out += ' ';
        blank = false;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *p;
        } else if (byte == 0x7F) {
            out += "\\x7F";
        } else {
            out += *p;
        }
    }
    return out;
}

void describe(std::ostream& out, KespXMLNode* node, std::size_t depth) {
    out << std::string(2 * depth, ' ') << node->getTag();
    void* position = node->getFirstAttributePosition();
    while (KespXMLAttribute* attribute = node->getNextAttribute(position))
        out << ' ' << attribute->getName() << "=\"" << preview(attribute->getValue()) << '"';
    if (const char* text = node->getContent()) {
        std::string shown = preview(text);
        if (!shown.empty()) out << "  \"" << shown << '"';
    }
    out << '\n';
}

// Depth-first over positions, one frame per open element, so any depth can be shown.
void printTree(std::ostream& out, KespXMLNode* top) {
    std::vector<std::pair<KespXMLNode*, void*>> open;
    describe(out, top, 0);
    open.emplace_back(top, top->getFirstNodePosition(nullptr));
    while (!open.empty()) {
        KespXMLNode* child = open.back().first->getNextNode(open.back().second, nullptr);
        if (!child) {
            open.pop_back();
            continue;
        }
        describe(out, child, open.size());
        open.emplace_back(child, child->getFirstNodePosition(nullptr));
    }
}

// --- find ---------------------------------------------------------------------------------------

// A criteria program built from a path at run time. setSearch takes its words as a variable
// argument list, which suits programs known when the code is written; a program assembled
// from user input is handed to executeSearch, which a derived class may call.
class PathSearch : public KespXMLSearch {
public:
    explicit PathSearch(const std::string& path) : path_(path) { compile(); }

    std::vector<KespXMLNode*> run(KespXMLNode* start) {
        setSearch(0, nullptr);  // drops the results of any earlier run
        executeSearch(start, words_.data());
        return std::vector<KespXMLNode*>(results, results + resultCount);
    }

private:
    [[noreturn]] void fail(std::size_t at, const char* what) const {
        throw Failure{kUsageFailure, "bad path '" + path_ + "': " + what + " at character " +
                                         std::to_string(at + 1)};
    }

    static bool isNameByte(char c) {
        return static_cast<unsigned char>(c) > ' ' && !std::strchr("/[]@='\"", c);
    }

    std::size_t name(std::size_t at, const char* what) {
        std::size_t end = at;
        while (end < path_.size() && isNameByte(path_[end]))
            ++end;
        if (end == at) fail(at, what);
        operands_.push_back(path_.substr(at, end - at));
        return end;
    }

    void code(int value) { words_.push_back(reinterpret_cast<const char*>(std::intptr_t{value})); }

    void compile() {
        std::size_t at = (!path_.empty() && path_[0] == '/') ? 1 : 0;
        struct Word {
            int code;
            std::size_t operand;  // index into operands_, or npos for a code alone
        };
        std::vector<Word> program;
        const std::size_t none = std::string::npos;
        for (bool first = true;; first = false) {
            if (!first) program.push_back({descend, none});
            if (at < path_.size() && path_[at] == '*') {
                ++at;
            } else {
                at = name(at, "expected a tag or '*'");
                program.push_back({matchTag, operands_.size() - 1});
            }
            while (at < path_.size() && path_[at] == '[') {
                if (++at >= path_.size() || path_[at] != '@') fail(at, "expected '@'");
                at = name(at + 1, "expected an attribute name");
                std::size_t attribute = operands_.size() - 1;
                if (at < path_.size() && path_[at] == '=') {
                    char quote = ++at < path_.size() ? path_[at] : '\0';
                    if (quote != '\'' && quote != '"') fail(at, "expected a quoted value");
                    std::size_t close = path_.find(quote, at + 1);
                    if (close == std::string::npos) fail(at, "unclosed quoted value");
                    operands_.push_back(path_.substr(at + 1, close - at - 1));
                    program.push_back({matchAttributeValue, attribute});
                    at = close + 1;
                } else {
                    program.push_back({matchAttribute, attribute});
                }
                if (at >= path_.size() || path_[at] != ']') fail(at, "expected ']'");
                ++at;
            }
            if (at == path_.size()) break;
            if (path_[at] != '/') fail(at, "expected '/' or '['");
            ++at;
        }
        // The operand strings are complete now, so pointers into them stay put.
        for (const Word& w : program) {
            code(w.code);
            if (w.operand == none) continue;
            words_.push_back(operands_[w.operand].c_str());
            if (w.code == matchAttributeValue) words_.push_back(operands_[w.operand + 1].c_str());
        }
        words_.push_back(nullptr);
    }

    std::string path_;
    std::vector<std::string> operands_;
    std::vector<const char*> words_;
};

// --- commands -----------------------------------------------------------------------------------

struct Options {
    std::vector<std::string> operands;
    std::string output;
    bool count = false;
};

int tree(const Options& options) {
    Document document = load(options.operands.empty() ? "-" : options.operands[0]);
    printTree(std::cout, document.get());
    return 0;
}

int format(const Options& options) {
    Document document = load(options.operands.empty() ? "-" : options.operands[0]);
    if (options.output.empty()) {
        document->write(std::cout, 0);
        return std::cout ? 0 : kReadFailure;
    }
    errno = 0;
    if (document->writeInFile(options.output.c_str()) != 0)
        throw Failure{kReadFailure, "cannot write " + options.output + ": " +
                                        (errno ? std::strerror(errno) : "write failed")};
    return 0;
}

int find(const Options& options) {
    if (options.operands.size() != 2) throw Failure{kUsageFailure, "find takes FILE and PATH"};
    PathSearch search(options.operands[1]);
    Document document = load(options.operands[0]);
    std::vector<KespXMLNode*> matches = search.run(documentElement(document.get()));
    if (options.count) {
        std::cout << matches.size() << '\n';
        return 0;
    }
    for (KespXMLNode* match : matches)
        match->write(std::cout, 0);
    return 0;
}

int showcase() {
    Document document(KespXMLNode::CreateFromStream(kSample));
    KespXMLNode* catalog = documentElement(document.get());
    std::cout << "kespxml reads XML into a tree, walks, searches and writes it. What each command "
                 "does\nwith a built-in sample document:\n\n$ kespxml tree sample.xml\n";
    printTree(std::cout, document.get());
    std::cout << "\n$ kespxml find sample.xml \"" << kSamplePath << "\"\n";
    PathSearch search(kSamplePath);
    for (KespXMLNode* match : search.run(catalog))
        match->write(std::cout, 0);
    std::cout << "\n$ kespxml find sample.xml \"catalog/*[@lang='en']\" --count\n"
              << PathSearch("catalog/*[@lang='en']").run(catalog).size()
              << "\n\n$ kespxml format sample.xml\n";
    KespXMLNode* magazine = PathSearch("catalog/magazine").run(catalog)[0];
    magazine->write(std::cout, 0);
    std::cout << "(the magazine element alone, in the writer's layout)\n\n"
                 "Run them on your own files; kespxml --help lists the options.\n";
    return 0;
}

[[noreturn]] void usageError(const std::string& message) {
    throw Failure{kUsageFailure, message + "\n" + kUsage};
}

int run(int argc, char** argv) {
    if (argc < 2) return showcase();
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "kespxml " << KESPXML_VERSION << '\n';
        return 0;
    }
    Options options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--count" && command == "find") {
            options.count = true;
        } else if (arg == "-o" && command == "format") {
            if (++i == argc) usageError("-o needs a file name");
            options.output = argv[i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else {
            options.operands.push_back(arg);
        }
    }
    if (command == "tree" || command == "format") {
        if (options.operands.size() > 1) usageError(command + " takes one FILE");
        return command == "tree" ? tree(options) : format(options);
    }
    if (command == "find") return find(options);
    usageError(command[0] == '-' ? "unknown option " + command : "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        std::cerr << "kespxml: " << failure.message << '\n';
        return failure.code;
    } catch (const std::bad_alloc&) {
        std::cerr << "kespxml: out of memory\n";
        return kReadFailure;
    }
}
