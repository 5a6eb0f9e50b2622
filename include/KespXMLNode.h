#ifndef KESPXML_KESPXMLNODE_H
#define KESPXML_KESPXMLNODE_H

#include <iosfwd>

#include "KespXMLExport.h"

class KespXMLAttribute;
namespace kespxml {
namespace detail {
class NodeAccess;
}  // namespace detail
}  // namespace kespxml

/// An element of a document tree: a tag, an ordered attribute list, the text around its child
/// elements, and links to its father, its neighbouring siblings and its first and last child.
/// Nodes are reference-counted: they come from the factories holding one reference and are
/// destroyed when the count falls to 0, never by delete. Inside a tree the father's lastChild
/// and each child's previous link hold one reference each. One thread at a time per tree.
class KESPXML_API KespXMLNode {
public:
    /// A new node with one reference, owned by the caller; a null tag becomes "Unknown".
    static KespXMLNode* CreateNode(const char* tag);
    /// Reads a zero-terminated XML text and returns its first top-level element (the
    /// declaration's node when the text begins with one), holding one reference for the
    /// caller, with no father and no siblings. Null when the text holds no start tag or is
    /// null. Nothing in the tree refers into the text afterwards.
    static KespXMLNode* CreateFromStream(const char* text);
    /// Reads the whole file at path and returns what CreateFromStream returns for its text.
    /// A file in UTF-16 or UTF-32, in either byte order, is read as the UTF-8 it spells: it is
    /// recognised by its byte-order mark or, without one, by "<?" in UTF-16 or "<" in UTF-32
    /// first, converted in one pass while it is read (never held whole, so it takes no more
    /// memory than its UTF-8 twin), and a unit that does not decode becomes U+FFFD. The tree of
    /// such a file is UTF-8 and says so: an encoding named by its declaration reads as "UTF-8",
    /// and writeInFile writes it as a UTF-8 file that describes itself truly. Every other file,
    /// UTF-8 with or without its mark included, is read as the bytes it holds.
    /// Null when path is null or names nothing, or when the file cannot be opened or read, is
    /// empty, or holds no start tag.
    static KespXMLNode* CreateFromFile(const char* path);
    /// A deep copy of the source's tag, attributes, texts and whole subtree, with one
    /// reference, no father and no siblings: `new KespXMLNode(*n)` is a clone to Release.
    KespXMLNode(const KespXMLNode& other);
    /// Replaces tag, attributes, texts and children with deep copies of the source's; keeps
    /// this node's count and its place in its tree. The source may be this node's ancestor or
    /// descendant; assigning a node to itself changes nothing.
    KespXMLNode& operator=(const KespXMLNode& other);
    /// Takes one more reference on the node.
    void AddRef();
    /// Gives back one reference; at 0 the node is destroyed with every descendant that nobody
    /// else holds. A child that a caller still holds survives with no father and no siblings.
    void Release();

    /// The element name, never null; owned by the node.
    const char* getTag();
    /// All text directly inside the node as the reader collected it, or null for a node that
    /// was not read with a start tag of its own; owned by the node, and the same pointer on
    /// every call until the node changes. A read node builds it on the first call, which may
    /// allocate: std::bad_alloc, with the node left as it was, when memory runs out. Like every
    /// member, it is for the one thread that uses the tree.
    const char* getContent();
    /// The node's father, or null; no reference is taken.
    KespXMLNode* getFather();
    /// Position of the first child (null when there is none). When text is not null it
    /// receives the text before the first child (null when there is none).
    void* getFirstNodePosition(const char** text = nullptr);
    /// The child at position, or null when position is null (text is then left alone).
    /// Moves position on to the next sibling; when text is not null it receives the text
    /// that follows the child (null when there is none). No reference is taken.
    KespXMLNode* getNextNode(void*& position, const char** text = nullptr);
    /// Position of the first attribute, null when there is none.
    void* getFirstAttributePosition();
    /// The attribute at position, or null when position is null; moves position on. The node
    /// keeps owning the attribute.
    KespXMLAttribute* getNextAttribute(void*& position);

    /// The first attribute whose name equals name byte for byte, or null (also for null).
    KespXMLAttribute* getAttribute(const char* name);
    /// The value of getAttribute(name), or defaultValue itself when there is none.
    const char* getAttributeValue(const char* name, const char* defaultValue = nullptr);
    /// Sets the value of the first attribute called name, or appends a new one; a null value
    /// becomes "", and a null name does nothing.
    void setAttributeValue(const char* name, const char* value);
    /// As the form above, with value stored as its "%d" text.
    void setAttributeValue(const char* name, int value);
    /// Appends attribute (made with new) to the list; the node owns it from then on. A null
    /// attribute is ignored.
    void addAttribute(KespXMLAttribute* attribute);

    /// Stores a copy of text as the text before the first child, or clears it when text is
    /// null. Leaves getContent() as it is. text may be the field's own current value.
    void setFirstContent(const char* text);
    /// The same for the text that follows this node inside its father.
    void setFatherNodeContent(const char* text);

    /// Makes node the first child and takes a reference on it for the tree. node must be a
    /// child of no node, and neither this node nor one of its ancestors; a node that is still
    /// a child somewhere, or this node itself, is left as it is.
    void insertNodeAtBegin(KespXMLNode& node);
    /// Makes node the last child; otherwise as insertNodeAtBegin.
    void insertNodeAtEnd(KespXMLNode& node);
    /// Takes node out of this node's children (it is left with no father and no siblings)
    /// and gives back the tree's reference, destroying it unless somebody else holds one.
    /// A node that is not a child of this node is left as it is.
    void removeNode(KespXMLNode& node);

    /// Reads a zero-terminated XML text into this node: its elements become children after
    /// any it has, its text is appended to the node's texts. Returns the number of bytes
    /// consumed, up to and including the end tag that closes this node; 0 for a null text.
    /// text may be one of this node's own texts; it is read as it stood at the call.
    int parse(const char* text);

    /// Writes this node and its subtree as indented XML, this node at level and each child two
    /// levels below its father. A node at level L is indented by L spaces, by 40 for every
    /// level above 40 (so the output stays linear in the tree however deep it is), and by none
    /// below 0. Each line end is a newline followed by a flush of out (but for a buffer of
    /// exactly std::stringbuf, whose flush does nothing, so none is made). Returns 0; a failed
    /// stream shows in its own state. The tree must not change while it is written, also not
    /// from the stream's own calls.
    int write(std::ostream& out, int level = 0);
    /// Creates or truncates the file at path and writes this node into it as write does at
    /// level 0. Returns 0 on success, 1 when the file cannot be opened or written.
    int writeInFile(const char* path);

protected:
    /// A node with one reference and a copy of tag ("Unknown" when null).
    explicit KespXMLNode(const char* tag);
    /// Gives back the references on the children, destroys the attributes, frees the texts.
    virtual ~KespXMLNode();

    /// The number of references held on the node; 1 when it is created.
    int refCount;
    /// The node whose child this is, or null; holds no reference.
    KespXMLNode* father;
    /// The next sibling, or null for the last child; holds no reference.
    KespXMLNode* next;
    /// The previous sibling, or null for the first child; holds one reference on it.
    KespXMLNode* previous;
    /// The first child, or null; holds no reference.
    KespXMLNode* firstChild;
    /// The last child, or null; holds one reference on it.
    KespXMLNode* lastChild;
    /// The first attribute of the list, or null; the node owns every attribute of the list.
    KespXMLAttribute* firstAttribute;
    /// The last attribute of the list, or null.
    KespXMLAttribute* lastAttribute;
    /// The text between the start tag and the first child (all the text of a node without
    /// children), or null; the node's own.
    char* firstContent;
    /// The text that follows this node inside its father, up to the next child or the
    /// father's end tag, or null; the node's own.
    char* fatherNodeContent;
    /// All text directly inside the node as the reader collected it, or null; only the reader
    /// sets it. What getContent returns (the reader's own nodes, never a derived class's, may
    /// fill it on that first call).
    char* content;
    /// The element name, never null; the node's own. What getTag returns.
    char* tag;

private:
    /// A node with one reference and every field null, for the reader's own node type, which
    /// supplies the tag's storage itself. Defined here, so that the reader makes its nodes
    /// without a call.
    KespXMLNode()
        : refCount(1),
          father(nullptr),
          next(nullptr),
          previous(nullptr),
          firstChild(nullptr),
          lastChild(nullptr),
          firstAttribute(nullptr),
          lastAttribute(nullptr),
          firstContent(nullptr),
          fatherNodeContent(nullptr),
          content(nullptr),
          tag(nullptr) {}
    /// The library's one way into the fields, for its reader, writer and tree code.
    friend class kespxml::detail::NodeAccess;
};

#endif
