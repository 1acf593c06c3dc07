#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/types.h"

struct _xmlNode;
struct RECT;

namespace fw {

class XmlDocument;
class XmlElement;
class XmlNodeList;

namespace xmldom {
class Tree;
}

// A wrapper of one node of an XmlDocument's DOM, with the program's way of writing XML: every
// appended child is preceded by a text node holding a line feed and one tab for each level of the
// parent's depth, and a writer closes an element with AppendLineBreak so that its end tag stands
// at the start of a line.
//
// Counted: wrappers handed out by the operations are heap objects held in RefPtr; a local wrapper
// (depth 0, no node, then CreateElement) lives in its scope and is never counted. The count
// changes atomically, but the DOM is used by one thread at a time. The owning XmlDocument must
// outlive every wrapper made from it.
//
// Operations on a wrapper without a DOM node return false (or an empty name) and change nothing.
// Failures the DOM reports (a name that is not an XML name, a rejected XPath expression, an
// attribute operation on a node that is not an element) throw XmlError.
class XmlNode {
public:
    XmlNode(XmlDocument* document, unsigned depth);
    XmlNode(XmlDocument* document, _xmlNode* node, unsigned depth);
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    int32_t AddRef();
    int32_t Release();  // deletes the wrapper at 0 and returns 0

    _xmlNode* GetDomNode() const { return _node; }
    // The document the node belongs to, in which new elements for it are made.
    XmlDocument* GetDocument() const { return _document; }
    unsigned Depth() const { return _depth; }
    const std::string& Indentation() const { return _indentation; }

    // Reading.
    std::string GetName() const;
    bool GetText(std::string& text) const;  // for an element, the text of all its descendants
    bool HasChildNodes() const;
    // XPath 1.0 relative to this node; a plain name selects child elements of that name.
    bool FindChildElement(const std::string& xpath, RefPtr<XmlElement>& out) const;
    bool SelectSingleNode(const std::string& xpath, RefPtr<XmlNode>& out) const;
    bool SelectNodes(const std::string& xpath, RefPtr<XmlNodeList>& out) const;

    // Writing structure.
    bool CreateElement(const std::string& name);  // a new element, not yet in the tree
    bool CreateFragment();
    bool AppendChildElement(const std::string& name, RefPtr<XmlElement>* out = nullptr, bool indent = false);
    bool AppendChild(XmlNode* child);  // moves the child's node here, after this node's indentation
    bool AppendChild(const std::string& name, XmlNode* content, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);
    void AppendLineBreak();

    // Child writers: a new child element `name` holding the value's text. With `indent` the
    // handed-out wrapper has this depth + 1, else 0.
    bool AppendChild(const std::string& name, const std::string& text, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);
    bool AppendChild(const std::string& name, const char* text, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);
    bool AppendChild(const std::string& name, int value, RefPtr<XmlElement>* out = nullptr, bool indent = false);
    bool AppendChild(const std::string& name, DWORD value, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);  // "%#8x"
    bool AppendChild(const std::string& name, float value, RefPtr<XmlElement>* out = nullptr, bool indent = false);
    bool AppendChild(const std::string& name, double value, RefPtr<XmlElement>* out = nullptr, bool indent = false);
    bool AppendChild(const std::string& name, bool value, RefPtr<XmlElement>* out = nullptr, bool indent = false);
    bool AppendChild(const std::string& name, const GUID& value, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);
    bool AppendChild(const std::string& name, const std::vector<DWORD>& words, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);
    bool AppendChild(const std::string& name, const RECT& rect, RefPtr<XmlElement>* out = nullptr,
                     bool indent = false);

    // Attribute writers; an attribute of the same name is replaced.
    bool SetAttribute(const std::string& name, const std::string& text);
    bool SetAttribute(const std::string& name, const char* text);
    bool SetAttribute(const std::string& name, int value);
    bool SetAttribute(const std::string& name, float value);
    bool SetAttribute(const std::string& name, double value);
    bool SetAttribute(const std::string& name, bool value);
    bool SetAttribute(const std::string& name, const GUID& value);

    // Node readers: this node's own text. False, out untouched, without a node; the hexadecimal
    // and GUID readers also when the text does not parse.
    bool GetInt(int& value) const;
    bool GetHex(DWORD& value) const;
    bool GetFloat(float& value) const;
    bool GetDouble(double& value) const;
    bool GetBool(bool& value) const;
    bool GetGuid(GUID& value) const;

    // Child readers: the text of the first child element `name`; false when there is none.
    bool GetChildText(const std::string& name, std::string& text) const;
    bool GetChildInt(const std::string& name, int& value) const;
    bool GetChildHex(const std::string& name, DWORD& value) const;
    bool GetChildFloat(const std::string& name, float& value) const;
    bool GetChildDouble(const std::string& name, double& value) const;
    bool GetChildBool(const std::string& name, bool& value) const;
    bool GetChildGuid(const std::string& name, GUID& value) const;
    bool GetChildDWordList(const std::string& name, std::vector<DWORD>& words) const;  // appends
    bool GetChildRect(const std::string& name, RECT& rect) const;

    // Attribute readers; false when the attribute is missing.
    bool GetAttribute(const std::string& name, std::string& text) const;
    bool GetAttribute(const std::string& name, int& value) const;
    bool GetAttribute(const std::string& name, DWORD& value) const;
    bool GetAttribute(const std::string& name, float& value) const;
    bool GetAttribute(const std::string& name, double& value) const;
    bool GetAttribute(const std::string& name, bool& value) const;
    bool GetAttribute(const std::string& name, GUID& value) const;

protected:
    friend class XmlDocument;
    friend class XmlNodeList;

    // Replaces the wrapped node (taking a hold on the new one, dropping the old).
    void SetNode(_xmlNode* node);
    bool AppendChildValue(const std::string& name, const std::string* text, RefPtr<XmlElement>* out, bool indent,
                          _xmlNode** made = nullptr);
    bool ReadChild(const std::string& name, std::string& text) const;
    bool ReadAttribute(const std::string& name, std::string& text) const;

    std::atomic<int32_t> _count{0};
    unsigned _depth;
    std::string _indentation;
    XmlDocument* _document;
    _xmlNode* _node = nullptr;
    xmldom::Tree* _tree = nullptr;  // holds the node's tree alive
};

// An XmlNode whose node is an element. The operations that hand out XmlElement check the node
// type first.
class XmlElement : public XmlNode {
public:
    XmlElement(XmlDocument* document, unsigned depth) : XmlNode(document, depth) {}
    // A node that is not an element gives a wrapper without node.
    XmlElement(XmlDocument* document, _xmlNode* node, unsigned depth);
    ~XmlElement() override = default;
};

// The nodes an XPath selection chose, in document order, with a cursor.
class XmlNodeList {
public:
    XmlNodeList(XmlDocument* document, std::vector<_xmlNode*> nodes, xmldom::Tree* tree);
    ~XmlNodeList();
    XmlNodeList(const XmlNodeList&) = delete;
    XmlNodeList& operator=(const XmlNodeList&) = delete;

    int32_t AddRef();
    int32_t Release();

    bool NextNode(RefPtr<XmlNode>& out);
    bool NextElement(RefPtr<XmlElement>& out);  // skips nodes that are not elements
    bool GetItem(int32_t index, RefPtr<XmlNode>& out) const;
    int32_t GetLength() const { return int32_t(_nodes.size()); }
    void Reset() { _cursor = 0; }

private:
    std::atomic<int32_t> _count{0};
    XmlDocument* _document;
    std::vector<_xmlNode*> _nodes;
    size_t _cursor = 0;
    xmldom::Tree* _tree;
};

}  // namespace fw
