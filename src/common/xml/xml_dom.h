#pragma once

// The DOM behind the wrappers, over libxml2. Seen only inside this folder.

#include <libxml/tree.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/object/ref_ptr.h"

namespace fw::xmldom {

// One libxml2 document and the nodes made for it that may still lie outside its tree. A wrapper
// of any of its nodes holds it, so a tree outlives the DOM that replaced it while its nodes are
// still held. The document's _private points back here.
class Tree {
public:
    explicit Tree(xmlDocPtr doc);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    void AddRef() { _count.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    xmlDocPtr Doc() const { return _doc; }
    static Tree* Of(xmlNodePtr node) { return node && node->doc ? static_cast<Tree*>(node->doc->_private) : nullptr; }

    // A node made outside the tree; freed with the tree unless it has joined it by then.
    void Made(xmlNodePtr node) { _made.push_back(node); }

private:
    std::atomic<int> _count{0};
    xmlDocPtr _doc;
    std::vector<xmlNodePtr> _made;
};

// The DOM object an XmlDocument holds: its current tree and the last load's error.
struct Dom {
    RefPtr<Tree> tree;
    int32_t error_code = 0;
    std::string error_reason;
};

// Sets libxml2 up once for the whole process: no error output, no external entity ever loaded.
void Initialise();

// Text from a narrow string for the DOM: UTF-8, or Windows-1252 when it is not valid UTF-8.
// Throws XmlError when it holds a character that XML cannot carry.
std::string DomText(const std::string& text);
// A name checked against the XML name rules; throws XmlError when it is none.
std::string DomName(const std::string& name);

// Appends `child` as the last child of `parent`, moving it if it had a parent, and never merging
// text nodes, so that every node keeps its identity. A fragment's children are moved instead.
// Throws XmlError for a node of another document or one that would contain itself.
void Append(xmlNodePtr parent, xmlNodePtr child);

// The nodes `xpath` selects from `context`, in document order. Throws XmlError for an
// expression XPath 1.0 rejects or one that does not select nodes.
std::vector<xmlNodePtr> Select(xmlDocPtr doc, xmlNodePtr context, const std::string& xpath);

}  // namespace fw::xmldom
