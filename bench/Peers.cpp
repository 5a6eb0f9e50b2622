// The libraries our own is measured against, each used the way its documentation shows, with
// default options, and the two baselines that bound what any reader can do.
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>
#include <tinyxml2.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

#include "Libraries.h"
#include "PugixmlWalk.h"

namespace kespxml::bench {
namespace {

// Both names have to end in a zero byte, which is how each of the parsers below hands out its
// names.
bool sameName(const char* name, const char* tag) {
    return std::strcmp(name, tag) == 0;
}

class Pugixml : public Library {
public:
    const char* name() const override { return "pugixml"; }

    // load_buffer copies the text, then parses the copy in place.
    bool parse(const char* text, size_t size) override {
        document.reset(new pugi::xml_document);
        // The parse result converts to true only when pugixml read the text without an error.
        return static_cast<bool>(document->load_buffer(text, size));
    }

    size_t write(std::string& out) override {
        // save hands its output over in pieces, which StringWriter appends to out. The size
        // returned is the whole length of out, so out has to arrive empty.
        StringWriter writer(out);
        document->save(writer);
        return out.size();
    }

    // The elements in document order, each with child_value() and its attribute list.
    bool visits() const override { return true; }
    size_t visit() override {
        size_t sum = 0;
        eachPugixmlElement(*document, [&sum](const pugi::xml_node node) {
            sum += firstByte(node.child_value());
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                sum += firstByte(a.name()) + firstByte(a.value());
        });
        return sum;
    }

    size_t search(const char* tag) override {
        size_t count = 0;
        // The walk passes on elements only, so text and comments are never compared. tag is
        // captured as a pointer and has to stay valid until the walk ends.
        eachPugixmlElement(*document, [&count, tag](const pugi::xml_node node) {
            if (sameName(node.name(), tag)) ++count;
        });
        return count;
    }

    void release() override { document.reset(); }

private:
    class StringWriter : public pugi::xml_writer {
    public:
        explicit StringWriter(std::string& target) : out(target) {}
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }

    private:
        // A reference to the caller's string: the writer must not outlive the call of write that
        // made it.
        std::string& out;
    };

    std::unique_ptr<pugi::xml_document> document;
};

class Rapidxml : public Library {
public:
    const char* name() const override { return "rapidxml"; }

    // rapidxml parses in place: the copy it needs is part of its cost.
    bool parse(const char* text, size_t size) override {
        // The extra byte brings the closing zero along, which rapidxml needs to find the end of
        // the text. The nodes point into copy for their names and values, so it has to live as
        // long as document.
        copy = static_cast<char*>(std::malloc(size + 1));
        std::memcpy(copy, text, size + 1);
        document.reset(new rapidxml::xml_document<>);
        try {
            // With flags of 0 rapidxml writes zero bytes into copy behind names and values, which
            // is what lets search compare them with strcmp.
            document->parse<0>(copy);
        } catch (const rapidxml::parse_error&) {
            // copy and document stay allocated here; the release that follows a rejected parse
            // frees them.
            return false;
        }
        return true;
    }

    size_t write(std::string& out) override {
        rapidxml::print(std::back_inserter(out), *document);
        return out.size();
    }

    size_t search(const char* tag) override {
        using Node = rapidxml::xml_node<>;
        const Node* root = document.get();
        size_t count = 0;
        // Walks without recursion, so depth costs no stack. For <a><b/><c/></a> and tag "c" it
        // enters a, then b, steps to c and counts 1, climbs through a to root and stops.
        for (const Node* node = root->first_node(); node;) {
            if (node->type() == rapidxml::node_element && sameName(node->name(), tag)) ++count;
            if (const Node* child = node->first_node()) {
                node = child;
                continue;
            }
            // root is tested first because it has no parent, and rapidxml does not allow asking
            // such a node for its siblings.
            while (node != root && !node->next_sibling())
                node = node->parent();
            if (node == root) break;
            node = node->next_sibling();
        }
        return count;
    }

    void release() override {
        document.reset();
        std::free(copy);
        copy = nullptr;
    }

private:
    std::unique_ptr<rapidxml::xml_document<>> document;
    char* copy = nullptr;
};

class Tinyxml2 : public Library {
public:
    const char* name() const override { return "tinyxml2"; }

    // Parse copies the text into the document.
    bool parse(const char* text, size_t size) override {
        document.reset(new tinyxml2::XMLDocument);
        return document->Parse(text, size) == tinyxml2::XML_SUCCESS;
    }

    // The printer is the string writer: it grows a buffer of its own.
    size_t write(std::string&) override {
        tinyxml2::XMLPrinter printer;
        document->Print(&printer);
        // CStrSize counts the closing zero byte, which is not part of the output. The printer and
        // its buffer are gone on return, so freeing them falls within the call.
        return static_cast<size_t>(printer.CStrSize() - 1);
    }

    size_t search(const char* tag) override {
        size_t count = 0;
        for (const tinyxml2::XMLElement* node = document->FirstChildElement(); node;) {
            if (sameName(node->Name(), tag)) ++count;
            if (const tinyxml2::XMLElement* child = node->FirstChildElement()) {
                node = child;
                continue;
            }
            // The parent of a top element is the document, whose ToElement is null. Climbing past
            // the last top element therefore leaves node null, which ends the search.
            while (node && !node->NextSiblingElement())
                node = node->Parent()->ToElement();
            if (!node) break;
            node = node->NextSiblingElement();
        }
        return count;
    }

    void release() override { document.reset(); }

private:
    std::unique_ptr<tinyxml2::XMLDocument> document;
};

class Libxml2 : public Library {
public:
    Libxml2() {
        xmlInitParser();
        // libxml2 reports through two kinds of callback and prints to stderr by default. Both are
        // silenced for the whole process, so rejected texts do not fill the output of the
        // benchmark.
        xmlSetGenericErrorFunc(nullptr, quiet);
        xmlSetStructuredErrorFunc(nullptr, quietStructured);
    }

    const char* name() const override { return "libxml2"; }

    bool parse(const char* text, size_t size) override {
        // The length is an int, so a text has to be shorter than 2 GiB. With no options set, a
        // text that is not well formed gives null instead of a repaired tree.
        document = xmlReadMemory(text, static_cast<int>(size), nullptr, nullptr, 0);
        return document != nullptr;
    }

    size_t write(std::string&) override {
        xmlChar* bytes = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(document, &bytes, &size, 1);
        // The buffer comes from libxml2's allocator and has to go back through xmlFree. size does
        // not include the closing zero byte.
        xmlFree(bytes);
        return static_cast<size_t>(size);
    }

    size_t search(const char* tag) override {
        size_t count = 0;
        // xmlDoc starts with the same fields as xmlNode (type, children, parent, next), so the
        // document can serve as the root at which the climb ends.
        const xmlNode* root = reinterpret_cast<const xmlNode*>(document);
        for (const xmlNode* node = root->children; node;) {
            if (node->type == XML_ELEMENT_NODE && qualifiedNameIs(node, tag)) ++count;
            // Only elements are entered. The child of an entity reference is the entity's
            // declaration, whose parent is the DTD, so the climb from there would not return to
            // the reference.
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            while (node != root && !node->next)
                node = node->parent;
            if (node == root) break;
            node = node->next;
        }
        return count;
    }

    void release() override {
        if (document) xmlFreeDoc(document);
        document = nullptr;
    }

private:
    static void quiet(void*, const char*, ...) {}
    static void quietStructured(void*, xmlErrorPtr) {}

    // libxml2 keeps the prefix apart from the local name; the other libraries see "p:name".
    static bool qualifiedNameIs(const xmlNode* node, const char* tag) {
        const char* local = reinterpret_cast<const char*>(node->name);
        // An element without a namespace, or in a default one, has no prefix and is compared by
        // its local name alone.
        if (!node->ns || !node->ns->prefix) return sameName(local, tag);
        const char* prefix = reinterpret_cast<const char*>(node->ns->prefix);
        const size_t length = std::strlen(prefix);
        // For tag "p:name" and prefix "p", length is 1, tag[1] is the colon and "name" is compared
        // with tag + 2. When strncmp matches, tag has at least length characters, so tag[length]
        // can be read.
        return std::strncmp(prefix, tag, length) == 0 && tag[length] == ':' &&
               sameName(local, tag + length + 1);
    }

    xmlDocPtr document = nullptr;
};

class Expat : public Library {
public:
    const char* name() const override { return "expat"; }
    bool keepsTree() const override { return false; }

    // A scan with handlers that do nothing: the floor of a reader that calls back per item.
    bool parse(const char* text, size_t size) override {
        // The parser is created inside parse and freed in release, so its creation counts as
        // reading. The final 1 passed to XML_Parse says that no more text follows, which makes an
        // unclosed element an error.
        parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        return XML_Parse(parser, text, static_cast<int>(size), 1) == XML_STATUS_OK;
    }

    void release() override {
        if (parser) XML_ParserFree(parser);
        parser = nullptr;
    }

private:
    XML_Parser parser = nullptr;
};

// The cheapest look at every byte: finding each '<'.
class Memchr : public Library {
public:
    const char* name() const override { return "memchr"; }
    bool keepsTree() const override { return false; }

    bool parse(const char* text, size_t size) override {
        size_t count = 0;
        const char* end = text + size;
        // memchr moves p onto the next '<' and the loop's ++p steps past it: "<a/><b/>" is found
        // at 0 and at 4, so count is 2. An empty text never enters the loop.
        for (const char* p = text; p < end; ++p) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (!p) break;
            ++count;
        }
        found = count;
        return true;
    }

private:
    // Volatile, so that the compiler has to store the count and cannot drop the scan as unused
    // work.
    volatile size_t found = 0;
};

// The cost of touching every byte once more: a copy into a buffer made beforehand.
class Memcpy : public Library {
public:
    const char* name() const override { return "memcpy"; }
    bool keepsTree() const override { return false; }

    void prepare(const char*, size_t size) override {
        // Writing every byte brings the buffer's pages into memory before the timed copy. The
        // buffer only grows, and parse relies on a prepare with at least its size having come
        // first.
        if (buffer.size() < size) buffer.assign(size, '\1');
    }
    bool parse(const char* text, size_t size) override {
        std::memcpy(buffer.data(), text, size);
        return true;
    }

private:
    std::vector<char> buffer;
};

}  // namespace

std::vector<std::unique_ptr<Library>> makePeers() {
    std::vector<std::unique_ptr<Library>> peers;
    // Report.cpp selects columns by comparing library names with literals, so a peer that is
    // renamed or added here may need a change there too.
    peers.emplace_back(new Pugixml);
    peers.emplace_back(new Rapidxml);
    peers.emplace_back(new Tinyxml2);
    peers.emplace_back(new Libxml2);
    peers.emplace_back(new Expat);
    peers.emplace_back(new Memchr);
    peers.emplace_back(new Memcpy);
    return peers;
}

std::string peerVersions() {
    std::ostringstream out;
    // The thousands of PUGIXML_VERSION are the major number and the next two digits the minor one;
    // the last digit is left out. Expat's text comes from the linked library at run time, the
    // others from their headers.
    out << "pugixml " << PUGIXML_VERSION / 1000 << '.' << PUGIXML_VERSION % 1000 / 10
        << ", tinyxml2 " << TIXML2_MAJOR_VERSION << '.' << TIXML2_MINOR_VERSION << '.'
        << TIXML2_PATCH_VERSION << ", libxml2 " << LIBXML_DOTTED_VERSION << ", "
        << XML_ExpatVersion();
    return out.str();
}

}  // namespace kespxml::bench
