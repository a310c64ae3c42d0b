// A read-only wrapper tree over a parsed document, so that callers never touch libxml2's structures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OvRSSLib/Q7R3String.h"

struct _xmlNode;
struct _xmlAttr;
struct _xmlNs;
struct _xmlDoc;

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RSSLib {

class Q7R3XmlNode;
class Q7R3XmlFile;
class WrapperArena;
class CommentText;
struct BoundedFile;
class Q7R3XmlNamedNodeMap;

// The nodes below a root that match a tag name ("*" matches every node), in document order.
// A view of a tree that never changes: it keeps no nodes, only its last answer and its length,
// so that reading it from index 0 upward costs one walk instead of one walk per index.
class Q7R3XmlNodeList {
public:
    Q7R3XmlNodeList();
    Q7R3XmlNodeList(Q7R3XmlNode* root, const Q7R3String& tagName, bool deep);

    long GetLength();
    // Null for an index outside 0 .. GetLength() - 1.
    Q7R3XmlNode* GetItem(long index);

private:
    Q7R3XmlNode* NextMatch(Q7R3XmlNode* after) const;
    Q7R3XmlNode* NextInOrder(Q7R3XmlNode* after) const;

    Q7R3XmlNode* root_;
    Q7R3String tagName_;
    bool deep_;
    long lastIndex_;
    Q7R3XmlNode* lastNode_;
    long length_;
};

// The attributes of an element, then its namespace declarations, each handed out as a fresh
// wrapper that lives until the next GetItem on the same map.
class Q7R3XmlNamedNodeMap {
public:
    Q7R3XmlNamedNodeMap();
    ~Q7R3XmlNamedNodeMap();
    Q7R3XmlNamedNodeMap(const Q7R3XmlNamedNodeMap&) = delete;
    Q7R3XmlNamedNodeMap& operator=(const Q7R3XmlNamedNodeMap&) = delete;

    void SetNamedNodeMap(Q7R3XmlNode* element);
    long GetLength();
    // Remembers where the last index lay, so that reading the map from 0 upward (as GetNamedItem
    // does) is one walk, not one walk per index.
    Q7R3XmlNode* GetItem(long index);
    Q7R3XmlNode* GetNamedItem(const Q7R3String& name);

private:
    Q7R3XmlNode* owner_;
    Q7R3XmlNode* currentItem_;
    long lastIndex_;
    _xmlAttr* lastAttribute_;
    _xmlNs* lastNamespace_;
};

class Q7R3XmlNode {
public:
    Q7R3XmlNode();
    virtual ~Q7R3XmlNode();
    Q7R3XmlNode(const Q7R3XmlNode&) = delete;
    Q7R3XmlNode& operator=(const Q7R3XmlNode&) = delete;

    virtual Q7R3String GetName();
    virtual Q7R3String GetValue();
    virtual int GetType();
    virtual Q7R3XmlNode* GetParentNode();
    virtual Q7R3XmlNodeList* GetChildNodes();
    virtual Q7R3XmlNode* GetFirstChild();
    virtual Q7R3XmlNode* GetNextSibling();
    virtual Q7R3XmlNode* GetPreviousSibling();
    virtual Q7R3XmlNamedNodeMap* GetAttributes();
    virtual Q7R3XmlFile* GetOwnerDoc();

    _xmlNode* GetXMLNodePtr();
    void SetupNode(_xmlNode* node);
    void SetupTree(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent, Q7R3XmlNode* previous);

    // GetName() == name, without building the name (node lists test every node they pass).
    bool HasName(const Q7R3String& name) __attribute__((visibility("hidden")));

protected:
    // Wraps `first` and its following siblings, skipping nodes of kinds the tree leaves out; the
    // wrappers go into `arena` when one is given, else on the heap.
    static Q7R3XmlNode* BuildChain(_xmlNode* first, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent,
                                   Q7R3XmlNode* previous, WrapperArena* arena)
        __attribute__((visibility("hidden")));
    // Destroys `node`, its subtree and its following siblings.
    static void TakeApart(Q7R3XmlNode* node, bool inArena) __attribute__((visibility("hidden")));
    void Record(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent, Q7R3XmlNode* previous)
        __attribute__((visibility("hidden")));
    void MakeChildList() __attribute__((visibility("hidden")));

    _xmlNode* node_;
    int type_;
    Q7R3XmlNode* parent_;
    Q7R3XmlNode* firstChild_;
    Q7R3XmlNode* nextSibling_;
    Q7R3XmlNode* previousSibling_;
    Q7R3XmlFile* ownerDoc_;
    Q7R3XmlNodeList* childList_;
    Q7R3XmlNamedNodeMap* attributes_;
};

bool operator==(Q7R3XmlNode& left, Q7R3XmlNode& right);

// One wrapper without links, or null for a kind the tree leaves out.
Q7R3XmlNode* Q7R3XmlGenerateNode(_xmlNode* node);
// The wrapper of `node` with its subtree and its following siblings. Nodes of the kinds the
// tree leaves out (processing instructions, entity references, ...) are skipped, never the
// nodes after them.
Q7R3XmlNode* Q7R3XmlGenerateTree(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent,
                                 Q7R3XmlNode* previous);

class Q7R3XmlElement : public Q7R3XmlNode {
public:
    Q7R3XmlElement();
    ~Q7R3XmlElement() override;

    Q7R3String GetValue() override;
    int GetType() override;
    Q7R3XmlNamedNodeMap* GetAttributes() override;

    // Empty when the element has no such attribute or namespace declaration.
    Q7R3String GetAttribute(const Q7R3String& name);
    Q7R3XmlNode* GetAttributeNode(const Q7R3String& name);
    // A deep list owned by the element, or null when nothing below it matches.
    Q7R3XmlNodeList* GetElementsByTagName(const Q7R3String& name);

private:
    std::map<Q7R3String, Q7R3XmlNodeList> lists_;
};

class Q7R3XmlAttr : public Q7R3XmlNode {
public:
    Q7R3XmlAttr();
    Q7R3XmlAttr(_xmlAttr* attribute, Q7R3XmlFile* ownerDoc);

    Q7R3String GetName() override;
    Q7R3String GetValue() override;
    int GetType() override;
    Q7R3XmlNode* GetParentNode() override;
    Q7R3XmlNodeList* GetChildNodes() override;
    Q7R3XmlNode* GetFirstChild() override;
    Q7R3XmlNode* GetNextSibling() override;
    Q7R3XmlNode* GetPreviousSibling() override;
    Q7R3XmlNamedNodeMap* GetAttributes() override;

protected:
    _xmlAttr* attribute_;
};

class Q7R3XmlNamespace : public Q7R3XmlAttr {
public:
    Q7R3XmlNamespace();
    Q7R3XmlNamespace(_xmlNs* ns, Q7R3XmlFile* ownerDoc);

    Q7R3String GetName() override;
    Q7R3String GetValue() override;

private:
    _xmlNs* namespace_;
};

class Q7R3XmlCharData : public Q7R3XmlNode {
public:
    Q7R3XmlCharData();

    Q7R3XmlNodeList* GetChildNodes() override;
    Q7R3XmlNode* GetFirstChild() override;
    Q7R3XmlNamedNodeMap* GetAttributes() override;
    // The byte length of the value.
    long GetLength();
};

class Q7R3XmlText : public Q7R3XmlCharData {
public:
    Q7R3XmlText();
    Q7R3String GetName() override;
    int GetType() override;
};

class Q7R3XmlCDATA : public Q7R3XmlText {
public:
    Q7R3XmlCDATA();
    Q7R3String GetName() override;
    int GetType() override;
};

class Q7R3XmlComment : public Q7R3XmlCharData {
public:
    Q7R3XmlComment();
    Q7R3String GetName() override;
    int GetType() override;
};

// The document node: it owns the parser's document and the wrapper tree.
class Q7R3XmlFile : public Q7R3XmlNode {
public:
    // Feeds and outlines are small: a larger file is refused before it is read.
    static constexpr std::uintmax_t kMaximumFileBytes = 256u << 20;

    Q7R3XmlFile();
    ~Q7R3XmlFile() override;

    Q7R3String GetName() override;
    Q7R3String GetValue() override;
    int GetType() override;
    Q7R3XmlNode* GetParentNode() override;
    Q7R3XmlFile* GetOwnerDoc() override;

    // Reads and parses the file; never fetches or reads anything the document names.
    bool LoadFile(const Q7R3String& path);
    // The library's own: the same for a file it opened already, parsed from its start. Given
    // `feedRoot`, a document whose root is rdf:RDF is not built: the parse stops at the root and
    // sets *feedRoot (nothing is logged), for the feed reader to take the file instead.
    bool LoadOpenedFile(BoundedFile& file, const std::string& name, bool* feedRoot = nullptr);
    // Built on the first call; null when no document is loaded.
    Q7R3XmlNode* GetRootElement();
    // Always null: searches start from the root element.
    Q7R3XmlNodeList* GetElementsByTagName(const Q7R3String& name);
    // The library's own: a comment text read where this tree keeps it, so that an outline's long
    // comment is not copied; it is cut into lines of its own before the tree goes.
    void LendCommentText(const std::shared_ptr<const CommentText>& text);

private:
    void Unload();

    _xmlDoc* document_;
    WrapperArena* arena_;  // owned: the memory of the tree below the root
    std::vector<std::weak_ptr<const CommentText>> lent_;
};

}  // namespace Q7R3RSSLib

#pragma GCC visibility pop
