#ifndef KESPXML_KESPXMLPATH_H
#define KESPXML_KESPXMLPATH_H

#include <cstddef>

#include "KespXMLExport.h"

class KespXMLAttribute;
class KespXMLNode;
namespace kespxml {
namespace detail {
struct PathProgram;
}  // namespace detail
}  // namespace kespxml

/// Receives each match of a path, in document order: the element, and, for a path whose last
/// step is `@name`, its attribute of that name (null otherwise, or when the element has none),
/// both the tree's own; context is what the caller passed. Returns 0 to go on, anything else
/// to stop the walk there.
typedef int (*KespXMLPathVisitor)(void* context, KespXMLNode* element, KespXMLAttribute* attribute);

/// A compiled path: the elements, or the attributes, that a short expression finds at any
/// depth of a tree, in document order, each once. Made by Compile and destroyed with delete;
/// it owns a copy of its text and refers to no tree. A run changes nothing in the object, so
/// several threads may run one path at once, each over a tree of its own.
///
/// Steps are separated by '/' (the next step tests the children of what the steps before
/// found) or by "//" (everything below them); a step is a name or '*', followed by tests in
/// brackets, applied in their order: `[@name]` (has the attribute), `[@name="v"]` or the same
/// in single quotes (its value, decoded as an XML parser gives it, equals v as written), [N]
/// (the Nth of its father's children that passed the tests before it, from 1). A last step
/// `@name` (also written straight after a step: `book@lang`) finds attributes:
///
///     catalog/book          the book children of the document element, if it is catalog
///     //title               every title, the document element included
///     catalog//title        every title below catalog
///     //book[@lang='en'][2] the second English book of each father
///     //book/@lang          the lang attribute of every book that has one
///     a//@id                the id attribute of a and of every element below it
///
/// The first step tests the document element; a leading '/' changes nothing, a leading "//"
/// tests it and everything below it. Names compare byte for byte. Processing instructions
/// (nodes whose tag begins with '?' or '!') are never found. There are no axes, functions,
/// unions, "." or "..": such a path does not compile, and says where.
///
/// A run walks the tree once, in document order, with no call per level, so any depth is
/// safe and the time grows with the number of elements; it takes no reference and changes
/// nothing in the tree. Nothing is thrown but std::bad_alloc, and what a visitor throws.
class KESPXML_API KespXMLPath {
public:
    /// The most steps a path may have; more do not compile.
    static const int mostSteps = 60;

    /// The compiled form of text, owned by the caller, who destroys it with delete; null when
    /// text is null or not a valid path. Then errorPosition, when not null, receives the
    /// character at fault, counted from 1 in characters of UTF-8 (for ASCII the byte's index
    /// plus one; a null or empty text is at fault at 1), and message, when not null and size
    /// is not 0, what is wrong ("expected ']'"), cut to size - 1 bytes and zero-terminated; no
    /// message is longer than 80 bytes plus the text. For a valid path errorPosition receives
    /// 0 and message "".
    static KespXMLPath* Compile(const char* text, std::size_t* errorPosition = nullptr,
                                char* message = nullptr, std::size_t size = 0);
    /// Frees the compiled path; touches no tree.
    virtual ~KespXMLPath();

    /// The path as it was compiled, never null; owned by the object.
    const char* getText();
    /// The name that a last step `@name` names, owned by the object; null for a path that ends
    /// with an element step.
    const char* getAttributeName();
    /// True for a last step reached through "//" (`a//@id`): it looks at the elements that the
    /// steps before it find and at every element below them.
    bool isAttributeAtAnyDepth();

    /// Hands each match from top to visit, in document order, each once, until visit returns
    /// nonzero: the elements the path finds, or, for a last step `@name`, the elements that
    /// hold that attribute, with it. top is what CreateFromStream or CreateFromFile returned
    /// (a declaration's node stands for its first element child) or any element, which then
    /// stands as the document element of its subtree. Returns the number of matches handed
    /// out; 0 for a null top or a null visit, which visits nothing.
    std::size_t forEachMatch(KespXMLNode* top, KespXMLPathVisitor visit, void* context);
    /// As forEachMatch, but for a path whose last step is `@name` it hands out every element
    /// that step looks at, whether or not it holds the attribute (which visit then receives
    /// as null): the elements on which setting that attribute acts. For a path of elements
    /// it is forEachMatch.
    std::size_t forEachTarget(KespXMLNode* top, KespXMLPathVisitor visit, void* context);
    /// The first element that forEachMatch hands out, or null (also for a null top); the walk
    /// stops there. The tree's own node: no reference is taken.
    KespXMLNode* findFirst(KespXMLNode* top);
    /// The value, raw as the tree holds it, of the first attribute that a path whose last step
    /// is `@name` finds from top; defaultValue itself when it finds none, for a path of
    /// elements and for a null top. The attribute's own string.
    const char* getFirstValue(KespXMLNode* top, const char* defaultValue = nullptr);

private:
    explicit KespXMLPath(kespxml::detail::PathProgram* compiled);
    KespXMLPath(const KespXMLPath&) = delete;
    KespXMLPath& operator=(const KespXMLPath&) = delete;

    /// The steps and tests, and the text; the object's own.
    kespxml::detail::PathProgram* program;
};

#endif
