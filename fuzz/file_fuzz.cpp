// Any bytes as a file, through CreateFromFile. A file whose first bytes announce UTF-16 or
// UTF-32 (a byte-order mark, or "<?" in UTF-16 or "<" in UTF-32 without one) reads into the
// tree of the UTF-8 that a plain decoder written here makes of it (U+FFFD for each unit that
// does not decode), its declaration naming UTF-8; any other file reads into the tree of its
// bytes. The parser's own byte rules apply to the UTF-8 alike, so the comparison is between
// trees, not a check that every string is UTF-8.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"

using kespxml_fuzz::require;

namespace {

struct Form {
    const char* beginning;
    std::size_t beginningLength;
    std::size_t unitBytes;
    bool bigEndian;
    std::size_t markLength;
};

// FF FE 00 00 is the UTF-32 LE mark before it is the UTF-16 LE one.
constexpr Form kForms[] = {
    {"\0\0\xFE\xFF", 4, 4, true, 4}, {"\xFF\xFE\0\0", 4, 4, false, 4}, {"\xFE\xFF", 2, 2, true, 2},
    {"\xFF\xFE", 2, 2, false, 2},    {"\0\0\0<", 4, 4, true, 0},       {"<\0\0\0", 4, 4, false, 0},
    {"\0<\0?", 4, 2, true, 0},       {"<\0?\0", 4, 2, false, 0},
};

const Form* formOf(const std::string& bytes) {
    for (const Form& form : kForms)
        if (bytes.compare(0, form.beginningLength, form.beginning, form.beginningLength) == 0)
            return &form;
    return nullptr;
}

void appendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The UTF-8 of the units after the mark, one unit at a time.
std::string utf8Of(const std::string& bytes, const Form& form) {
    const std::size_t n = form.unitBytes;
    auto unitAt = [&](std::size_t at) {
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto byte =
                static_cast<unsigned char>(bytes[at + (form.bigEndian ? i : n - 1 - i)]);
            unit = unit << 8 | byte;
        }
        return unit;
    };
    std::string out;
    std::size_t at = form.markLength;
    for (; at + n <= bytes.size(); at += n) {
        const std::uint32_t unit = unitAt(at);
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        if (n == 4) {
            appendUtf8(out, unit > 0x10FFFF || surrogate ? 0xFFFD : unit);
        } else if (!surrogate) {
            appendUtf8(out, unit);
        } else if (unit < 0xDC00 && at + 2 * n <= bytes.size() && unitAt(at + n) >= 0xDC00 &&
                   unitAt(at + n) <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(at + n) - 0xDC00));
            at += n;
        } else {
            appendUtf8(out, 0xFFFD);
        }
    }
    if (at < bytes.size()) appendUtf8(out, 0xFFFD);
    return out;
}

const std::string& scratchPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kespxml_fuzz_file_" + std::to_string(getpid()) + ".xml"))
                                        .string();
    return path;
}

void removeScratch() {
    std::remove(scratchPath().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = std::atexit(removeScratch) == 0;
    (void)registered;
    const std::string bytes = kespxml_fuzz::textOf(data, size);
    std::FILE* out = std::fopen(scratchPath().c_str(), "wb");
    require(out != nullptr, "the scratch file opens");
    require(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(), "it takes the input");
    std::fclose(out);

    KespXMLNode* top = KespXMLNode::CreateFromFile(scratchPath().c_str());
    const Form* form = formOf(bytes);
    const std::string text = form ? utf8Of(bytes, *form) : bytes;
    KespXMLNode* fromText = text.empty() ? nullptr : KespXMLNode::CreateFromStream(text.c_str());
    if (form && fromText && std::strcmp(fromText->getTag(), "?xml") == 0) {
        void* position = fromText->getFirstAttributePosition();
        while (KespXMLAttribute* attribute = fromText->getNextAttribute(position))
            if (std::strcmp(attribute->getName(), "encoding") == 0) attribute->setValue("UTF-8");
    }
    require((top == nullptr) == (fromText == nullptr), "a file reads as the text it spells");
    if (top) {
        for (KespXMLNode* node : kespxml_fuzz::nodesOf(top))
            kespxml_fuzz::checkLinks(node);
        require(kespxml_fuzz::describe(top) == kespxml_fuzz::describe(fromText),
                "a file reads into the tree of the text it spells");
        top->Release();
    }
    if (fromText) fromText->Release();
    return 0;
}
