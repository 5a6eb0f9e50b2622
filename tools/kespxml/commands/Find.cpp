// kespxml find: the elements a path finds, written as XML by the library or as their decoded
// text, or the values of the attributes a last step @name names, or how many there are.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "KespXMLAttribute.h"
#include "KespXMLNode.h"
#include "cli/CommandLine.h"
#include "cli/Failure.h"
#include "commands/Commands.h"
#include "commands/Shared.h"
#include "document/Document.h"
#include "io/Input.h"
#include "io/Output.h"
#include "paths/Path.h"
#include "paths/PathWalk.h"
#include "text/Bytes.h"

namespace kespxml::tool {

namespace {

// The values of the attributes called name of elements, decoded as an XML parser gives them,
// one a line; the number of them.
std::size_t printValues(std::ostream& out, const std::vector<KespXMLNode*>& elements,
                        const std::string& name, bool print) {
    std::size_t count = 0;
    std::string decoded;
    for (KespXMLNode* element : elements) {
        KespXMLAttribute* attribute = element->getAttribute(name.c_str());
        if (!attribute) continue;
        ++count;
        if (!print) continue;
        decodeAttributeValue(attribute->getValue(), decoded);
        out << decoded << '\n';
    }
    return count;
}

// The character a reference at text stands for (text is just after '&'), appended to decoded
// as UTF-8, and the length of the reference after '&'; 0 for one that is not predefined or
// names no character XML allows, which stays as written.
std::size_t decodeReference(const char* text, std::string& decoded) {
    static const std::pair<const char*, char> kPredefined[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& entity : kPredefined) {
        const std::size_t length = std::strlen(entity.first);
        if (std::strncmp(text, entity.first, length) != 0) continue;
        decoded += entity.second;
        return length;
    }
    if (text[0] != '#') return 0;
    const bool hex = text[1] == 'x';
    const char* digits = text + (hex ? 2 : 1);
    const char* end = digits;
    while (hex ? std::isxdigit(static_cast<unsigned char>(*end)) != 0 : *end >= '0' && *end <= '9')
        ++end;
    if (end == digits || *end != ';' || end - digits > 8) return 0;
    const unsigned long code = std::strtoul(digits, nullptr, hex ? 16 : 10);
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                         (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                         (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) return 0;
    const auto byte = [&decoded](unsigned long bits) { decoded += static_cast<char>(bits); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
    return static_cast<std::size_t>(end + 1 - text);
}

// A text as the library keeps it (references and CDATA sections as written), appended as an
// XML parser reports it: references decoded, CDATA sections unwrapped, CR LF a line feed.
void appendDecodedText(const char* text, std::string& decoded) {
    if (!text) return;
    static const char kOpen[] = "<![CDATA[";
    for (const char* p = text; *p;) {
        if (*p == '&') {
            if (std::size_t length = decodeReference(p + 1, decoded)) {
                p += 1 + length;
                continue;
            }
        } else if (*p == '<' && std::strncmp(p, kOpen, sizeof kOpen - 1) == 0) {
            const char* body = p + sizeof kOpen - 1;
            const char* close = std::strstr(body, "]]>");
            const std::size_t length =
                close ? static_cast<std::size_t>(close - body) : std::strlen(body);
            decoded.append(body, length);
            p = body + length + (close ? 3 : 0);
            continue;
        }
        if (*p == '\r' && p[1] == '\n') ++p;
        decoded += *p == '\r' ? '\n' : *p;
        ++p;
    }
}

// The text content of element: every text inside it, at any depth, in document order, decoded.
// Processing instructions, which the library reads as elements named ?target, hold none. One
// frame per open element, holding the text that follows it, so any depth can be read.
std::string textContent(KespXMLNode* element) {
    struct Frame {
        KespXMLNode* node;
        void* position;
        const char* after;
    };
    std::string decoded;
    const char* text = nullptr;
    std::vector<Frame> open;
    open.push_back({element, element->getFirstNodePosition(&text), nullptr});
    appendDecodedText(text, decoded);
    while (!open.empty()) {
        Frame& top = open.back();
        const char* after = nullptr;
        KespXMLNode* child = top.node->getNextNode(top.position, &after);
        if (!child) {
            const char* rest = top.after;
            open.pop_back();
            appendDecodedText(rest, decoded);
        } else if (child->getTag()[0] == '?') {
            appendDecodedText(after, decoded);
        } else {
            const char* first = nullptr;
            void* position = child->getFirstNodePosition(&first);
            appendDecodedText(first, decoded);
            open.push_back({child, position, after});
        }
    }
    return decoded;
}

}  // namespace

int find(const Invocation& invocation, Output& out) {
    Path path = parsePath(invocation.operands.back());
    std::vector<std::string> files(invocation.operands.begin(), invocation.operands.end() - 1);
    bool anything = false;
    bool allRead = forEachInput(
        filesOrStandardInput(files), out,
        [&](const Input& input, std::ostream& stream) {
            out.flush();
            warnIfNotWellFormed(input);
            Tree read = readTreeInUtf8(input);
            std::vector<KespXMLNode*> found = findElements(documentElement(read.get()), path);
            std::size_t count = found.size();
            if (!path.attribute.empty())
                count = printValues(stream, found, path.attribute, !invocation.count);
            else if (invocation.value && !invocation.count)
                for (KespXMLNode* element : found)
                    stream << textContent(element) << '\n';
            else if (!invocation.count)
                for (KespXMLNode* element : found)
                    element->write(stream, 0);
            if (invocation.count) stream << count << '\n';
            anything = anything || count > 0;
        },
        WideText::keepWithMark);
    return allRead && anything ? kSuccess : kFailure;
}

}  // namespace kespxml::tool
