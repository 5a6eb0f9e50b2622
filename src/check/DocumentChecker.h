#ifndef KESPXML_CHECK_DOCUMENTCHECKER_H
#define KESPXML_CHECK_DOCUMENTCHECKER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The scanner of the well-formedness check. It reads a document held as UTF-8 and stops at the
// first problem, whose byte offset and message it keeps. It builds no tree: its memory is the
// stack of open elements (a pointer each), the declarations of the internal
// subset, and a stack of the entities whose replacement text is being checked. Nesting and
// entity references are followed with those stacks, never with one call per level.
namespace kespxml {
namespace detail {

// Where the UTF-8 in front of the checker came from, which decides the encodings that its XML
// declaration may name.
enum class SourceEncoding { utf8, utf8WithMark, utf16, latin1 };

class DocumentChecker {
public:
    // The outcomes of run: the public verdicts, and a request to check the text again as
    // ISO-8859-1, which the declaration of a text read as UTF-8 may make.
    enum Outcome { kWellFormed = 0, kNotWellFormed = 1, kUnsupported = 2, kRetryAsLatin1 = 100 };

    DocumentChecker(const std::uint8_t* begin, const std::uint8_t* end, std::size_t markLength,
                    SourceEncoding source);
    // Checks the whole text, once; returns an Outcome.
    int run();

    // After a problem: its offset from begin, and its message.
    std::size_t problemOffset() const { return problemOffset_; }
    const char* message() const { return message_; }

private:
    // A declared entity. Its replacement text is checked once as content (as declarations, for a
    // parameter entity) and once as part of attribute values, each the first time it is needed;
    // an entity open in one of those checks and referenced again is recursion.
    struct Entity {
        std::string_view name;
        const std::uint8_t* text = nullptr;  // the replacement text of an internal entity
        std::size_t length = 0;
        bool parameter = false;
        bool external = false;
        bool unparsed = false;
        bool checkedInContent = false;
        bool openInContent = false;
        bool checkedInValue = false;
        bool openInValue = false;
    };
    // An entity whose replacement text is being checked, with the place to resume after it.
    struct Frame {
        const std::uint8_t* resume;
        const std::uint8_t* end;
        std::size_t entity;
        std::size_t depth;  // open elements when the entity was entered
    };
    struct PendingValue {
        std::size_t entity;
        const std::uint8_t* at;
    };
    // The containers hold types of the checker's own, never standard ones alone, so that their
    // code stays hidden in the library with them.
    // An open element is where its name starts, in the text or in an entity's: the name ends
    // at the first blank, '/' or '>', the bytes a checked start tag has after its name, so a
    // level of nesting costs one pointer.
    struct OpenElement {
        const std::uint8_t* name;
    };
    struct AttributeName {
        std::string_view name;
        std::size_t place;  // in the tag
        bool operator<(const AttributeName& other) const {
            return name < other.name || (name == other.name && place < other.place);
        }
    };
    struct EntityName {
        std::string_view text;
        bool operator<(const EntityName& other) const { return text < other.text; }
    };
    struct Replacement {
        std::string text;
    };

    bool fail(const std::uint8_t* at, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    bool failUnsupported(std::string_view encoding);
    const char* describe(const std::uint8_t* at);

    bool passCharacter(const std::uint8_t*& at);
    const std::uint8_t* nameEnd(const std::uint8_t* at) const;
    const std::uint8_t* nameCharsEnd(const std::uint8_t* at) const;
    bool readName(const std::uint8_t*& at, std::string_view& name, const char* what);
    bool needSpace(const std::uint8_t*& at, const char* before);
    bool startsWith(const std::uint8_t* at, const char* literal) const;

    bool xmlDeclaration();
    bool acceptEncoding(std::string_view name, const std::uint8_t* at);
    bool prolog();
    bool epilog();
    bool misc(const char* where);
    bool comment();
    bool processingInstruction();
    bool cdataSection();
    bool passUntil(const std::uint8_t* start, const std::uint8_t* at, std::uint16_t stop,
                   const char* close, const char* unclosed);

    bool element();
    bool startTag(bool& empty);
    bool endTag();
    bool attributesUnique();
    bool attributeValue(const std::uint8_t*& at);
    bool characterReference(const std::uint8_t*& at, long& code);
    bool contentReference();
    bool valueReference(const std::uint8_t*& at);
    bool checkInValues(std::size_t entity, const std::uint8_t* reference);
    bool leaveContentEntity();
    bool referenceName(const std::uint8_t*& at, std::string_view& name);
    bool undeclared(const std::uint8_t* at, std::string_view name);

    bool doctype();
    bool internalSubset();
    bool parameterReference();
    bool elementDeclaration();
    bool contentModel(const std::uint8_t*& at);
    bool attributeListDeclaration();
    bool entityDeclaration();
    bool entityValue(const std::uint8_t*& at, Entity& entity);
    bool externalId(const std::uint8_t*& at, bool systemOptional, bool& found);
    bool quotedLiteral(const std::uint8_t*& at, bool publicId);
    bool notationDeclaration();
    bool declarationEnd(const std::uint8_t*& at, const char* what);

    bool entityDeclaredApplies() const {
        return standaloneYes_ || (!externalSubset_ && !sawParameterReference_);
    }
    const Entity* find(std::string_view name, bool parameter) const;

    const std::uint8_t* begin_;
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    // While a replacement text is checked: the document's reference to the outermost entity,
    // where every problem inside it is placed.
    const std::uint8_t* anchor_ = nullptr;
    SourceEncoding source_;
    bool asciiOnly_ = false;
    bool standaloneYes_ = false;
    bool externalSubset_ = false;
    bool sawParameterReference_ = false;
    bool recordDeclarations_ = true;

    std::vector<OpenElement> open_;
    // The names of the tag being read, with their places in it.
    std::vector<AttributeName> attributes_;
    std::vector<AttributeName> sorted_;
    std::vector<Frame> frames_;
    std::vector<PendingValue> values_;
    std::vector<Entity> entities_;
    std::map<EntityName, std::size_t> general_;
    std::map<EntityName, std::size_t> parameters_;
    std::deque<Replacement> replacements_;
    std::string scratch_;

    int verdict_ = kNotWellFormed;
    bool failed_ = false;
    std::size_t problemOffset_ = 0;
    char message_[200] = {};
    char described_[48] = {};
};

}  // namespace detail
}  // namespace kespxml

#endif
