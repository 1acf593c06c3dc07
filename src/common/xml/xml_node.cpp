/*
 * Wraps single libxml2 nodes for reading, building and attribute access, and wraps XPath results
 * as lists. A wrapper holds a raw node pointer plus a reference on the Tree that owns the node, so
 * it never frees the node itself. Typed writers turn their value into text and meet in
 * AppendChildValue or the string SetAttribute; typed readers fetch text through GetText or
 * ReadAttribute and parse it. New nodes are registered with the Tree before they are linked, so a
 * throw in between leaks nothing. An empty wrapper makes these operations return false or do
 * nothing, while a bad name or a wrong kind of node throws XmlError.
 */
#include "common/xml/xml_node.h"

#include <libxml/tree.h>

#include "common/xml/xml_document.h"
#include "common/xml/xml_dom.h"
#include "common/xml/xml_error.h"
#include "common/xml/xml_values.h"
#include "platform/text/code_page.h"

namespace fw {
namespace {

// The tree the document holds now, which after another load can differ from the one an older
// wrapper still holds. New standalone nodes are made here, while children are made in the
// wrapper's own tree.
xmldom::Tree* CurrentTree(XmlDocument* document) {
    if (!document || !document->GetDom()) return nullptr;
    return document->GetDom()->tree.Get();
}

// For an element this joins the text of all descendants: <a>1<b>2</b></a> gives "12". libxml2
// returns an allocated copy, which has to go back through xmlFree.
std::string Content(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Gives parsed and built names the same form. A parsed "a:b" has prefix "a" and name "b", while
// one built here has no namespace and the whole "a:b" as its name; both come out as "a:b".
std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
    std::string text;
    if (prefix) {
        text = reinterpret_cast<const char*>(prefix);
        text += ':';
    }
    if (name) text += reinterpret_cast<const char*>(name);
    return text;
}

// Must run before nsDef or properties is touched: libxml2's attribute and document structures
// share only their leading fields with an element, so those members would read unrelated memory.
void RequireElement(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) throw XmlError(E_POINTER, "attributes belong to elements only");
}

// A line break and a tab for each level.
std::string LineIndentation(unsigned depth) {
    // One character more than the depth, the first overwritten by the line break: depth 2 gives
    // "\n\t\t", depth 0 just "\n".
    std::string text(depth + 1, '\t');
    text[0] = '\n';
    return text;
}

}  // namespace

// The depth is the number of tabs put before this node's children, not before the node itself. The
// wrapper starts empty until SetNode gives it a node.
XmlNode::XmlNode(XmlDocument* document, unsigned depth)
    : _depth(depth), _indentation(LineIndentation(depth)), _document(document) {}

XmlNode::XmlNode(XmlDocument* document, _xmlNode* node, unsigned depth) : XmlNode(document, depth) { SetNode(node); }

// Drops the reference on the tree, which may be the last one and then frees the whole document.
XmlNode::~XmlNode() { SetNode(nullptr); }

int32_t XmlNode::AddRef() { return _count.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t XmlNode::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const int32_t count = _count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

void XmlNode::SetNode(_xmlNode* node) {
    xmldom::Tree* tree = xmldom::Tree::Of(node);
    // The new reference is taken before the old one is dropped. When both nodes lie in the same
    // tree and this wrapper is its last holder, the other order would free the tree under the new
    // node.
    if (tree) tree->AddRef();
    if (_tree) _tree->Release();
    _tree = tree;
    // A node whose document has no Tree is not accepted, so a non-null _node implies a non-null
    // _tree, which the append methods rely on.
    _node = tree ? node : nullptr;
}

XmlElement::XmlElement(XmlDocument* document, _xmlNode* node, unsigned depth) : XmlNode(document, depth) {
    // Any other kind of node leaves the wrapper empty instead of throwing, and its methods then
    // return false.
    if (node && node->type == XML_ELEMENT_NODE) SetNode(node);
}

// Reading.

std::string XmlNode::GetName() const {
    if (!_node) return {};
    switch (_node->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return QualifiedName(_node->ns ? _node->ns->prefix : nullptr, _node->name);
        default:
            return _node->name ? reinterpret_cast<const char*>(_node->name) : "";
    }
}

bool XmlNode::GetText(std::string& text) const {
    if (!_node) return false;
    text = Content(_node);
    return true;
}

// Text counts as a child, so an element holding nothing but indentation reports true.
bool XmlNode::HasChildNodes() const {
    if (!_node || _node->type == XML_ATTRIBUTE_NODE) return _node && _node->children;
    return _node->children != nullptr;
}

bool XmlNode::FindChildElement(const std::string& xpath, RefPtr<XmlElement>& out) const {
    if (!_node) return false;
    const auto nodes = xmldom::Select(_node->doc, _node, xpath);
    // Only the first selected node is looked at: if it is an attribute or a text, the result is
    // false even when an element follows.
    if (nodes.empty() || nodes.front()->type != XML_ELEMENT_NODE) return false;
    // Selected nodes are wrapped with depth 0, whatever their place in the tree, so children
    // appended through them get a line break but no tabs.
    out = new XmlElement(_document, nodes.front(), 0);
    return true;
}

bool XmlNode::SelectSingleNode(const std::string& xpath, RefPtr<XmlNode>& out) const {
    if (!_node) return false;
    const auto nodes = xmldom::Select(_node->doc, _node, xpath);
    if (nodes.empty()) return false;
    out = new XmlNode(_document, nodes.front(), 0);
    return true;
}

bool XmlNode::SelectNodes(const std::string& xpath, RefPtr<XmlNodeList>& out) const {
    if (!_node) return false;
    // An empty selection still succeeds and gives an empty list. The list takes its own reference
    // on the tree, so it may outlive this wrapper.
    out = new XmlNodeList(_document, xmldom::Select(_node->doc, _node, xpath), _tree);
    return true;
}

// Writing structure.

bool XmlNode::CreateElement(const std::string& name) {
    xmldom::Tree* tree = CurrentTree(_document);
    if (!tree) return false;
    // The name is checked before anything is allocated, so a bad one throws with this wrapper
    // still on its old node.
    const auto dom_name = xmldom::DomName(name);
    xmlNodePtr element = xmlNewDocNode(tree->Doc(), nullptr, BAD_CAST dom_name.c_str(), nullptr);
    if (!element) throw XmlError(E_OUTOFMEMORY, "out of memory");
    // The element has no parent yet, so the tree's list is what frees it if it is never appended.
    // SetNode then moves this wrapper from its former node to the new one.
    tree->Made(element);
    SetNode(element);
    return true;
}

bool XmlNode::CreateFragment() {
    xmldom::Tree* tree = CurrentTree(_document);
    if (!tree) return false;
    xmlNodePtr fragment = xmlNewDocFragment(tree->Doc());
    if (!fragment) throw XmlError(E_OUTOFMEMORY, "out of memory");
    // Appending the fragment later moves its children out, and the fragment, still without a
    // parent, is freed through this list.
    tree->Made(fragment);
    SetNode(fragment);
    return true;
}

namespace {

// Takes the text literally, so an ampersand or a "<" needs no escaping by the caller. The node
// comes back unregistered: the caller must link it at once or pass it to Made.
xmlNodePtr NewText(xmlDocPtr doc, const std::string& text) {
    xmlNodePtr node = xmlNewDocTextLen(doc, BAD_CAST text.data(), int(text.size()));
    if (!node) throw XmlError(E_OUTOFMEMORY, "out of memory");
    return node;
}

}  // namespace

bool XmlNode::AppendChildValue(const std::string& name, const std::string* text, RefPtr<XmlElement>* out,
                               bool indent, _xmlNode** made) {
    // The flag affects only the depth handed to the new child's wrapper. The child itself is
    // placed on an indented line either way; without the flag its own children start at depth 0.
    const unsigned child_depth = indent ? _depth + 1 : 0;
    if (!_node) return false;
    // Name and text are both checked before a node is made, so a rejected value leaves the tree
    // unchanged.
    const auto dom_name = xmldom::DomName(name);
    const auto value = text ? xmldom::DomText(*text) : std::string();
    xmlNodePtr element = xmlNewDocNode(_node->doc, nullptr, BAD_CAST dom_name.c_str(), nullptr);
    if (!element) throw XmlError(E_OUTOFMEMORY, "out of memory");
    _tree->Made(element);
    // The text node needs no Made call, as it joins the element at once and is freed with it. A
    // null and an empty text both give an element without children.
    if (text && !value.empty()) xmldom::Append(element, NewText(_node->doc, value));
    // The whitespace goes in first, so the element lands on its own line. With _depth 1 the parent
    // gains "\n\t" and then the element, whose wrapper gets depth 2 if indent is set. Nothing is
    // added after it; AppendLineBreak puts the parent's end tag on a new line.
    xmlNodePtr indentation = NewText(_node->doc, _indentation);
    _tree->Made(indentation);
    xmldom::Append(_node, indentation);
    xmldom::Append(_node, element);
    if (out) *out = new XmlElement(_document, element, child_depth);
    if (made) *made = element;
    return true;
}

bool XmlNode::AppendChildElement(const std::string& name, RefPtr<XmlElement>* out, bool indent) {
    return AppendChildValue(name, nullptr, out, indent);
}

bool XmlNode::AppendChild(XmlNode* child) {
    if (!_node) return false;
    // A missing or empty child counts as success and adds no whitespace either.
    if (!child || !child->_node) return true;
    xmlNodePtr indentation = NewText(_node->doc, _indentation);
    _tree->Made(indentation);
    xmldom::Append(_node, indentation);
    // Moves the node out of any former parent. For a fragment, the single indentation above
    // precedes all of its children. The child's wrapper keeps the depth it was made with, so its
    // later children are indented by that.
    xmldom::Append(_node, child->_node);
    return true;
}

bool XmlNode::AppendChild(const std::string& name, XmlNode* content, RefPtr<XmlElement>* out, bool indent) {
    const unsigned child_depth = indent ? _depth + 1 : 0;
    if (!_node) return false;
    const auto dom_name = xmldom::DomName(name);
    xmlNodePtr element = xmlNewDocNode(_node->doc, nullptr, BAD_CAST dom_name.c_str(), nullptr);
    if (!element) throw XmlError(E_OUTOFMEMORY, "out of memory");
    _tree->Made(element);
    // The content is moved in while the element is still outside the tree. A fragment hands over
    // its children and is left empty, and content from another document throws.
    if (content && content->_node) xmldom::Append(element, content->_node);
    xmlNodePtr indentation = NewText(_node->doc, _indentation);
    _tree->Made(indentation);
    xmldom::Append(_node, indentation);
    xmldom::Append(_node, element);
    if (out) *out = new XmlElement(_document, element, child_depth);
    return true;
}

void XmlNode::AppendLineBreak() {
    if (!_node) return;
    // No tabs are added at any depth, so the end tag that follows starts in the first column.
    xmlNodePtr line_break = NewText(_node->doc, "\n");
    _tree->Made(line_break);
    xmldom::Append(_node, line_break);
}

// Child writers.

bool XmlNode::AppendChild(const std::string& name, const std::string& text, RefPtr<XmlElement>* out, bool indent) {
    return AppendChildValue(name, &text, out, indent);
}

// This overload has to exist: without it a string literal would convert to bool in preference to
// std::string and be written as a truth value. Null is written as empty text.
bool XmlNode::AppendChild(const std::string& name, const char* text, RefPtr<XmlElement>* out, bool indent) {
    const std::string value = text ? text : "";
    return AppendChildValue(name, &value, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, int value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromInt(value);
    return AppendChildValue(name, &text, out, indent);
}

// The argument's type picks the text form: a DWORD goes through FromHex and an int through
// FromInt. Read the value back with the matching GetChildHex or GetChildInt.
bool XmlNode::AppendChild(const std::string& name, DWORD value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromHex(value);
    return AppendChildValue(name, &text, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, float value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromDouble(double(value));
    return AppendChildValue(name, &text, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, double value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromDouble(value);
    return AppendChildValue(name, &text, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, bool value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromBool(value);
    return AppendChildValue(name, &text, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, const GUID& value, RefPtr<XmlElement>* out, bool indent) {
    const auto text = xmltext::FromGuid(value);
    return AppendChildValue(name, &text, out, indent);
}

bool XmlNode::AppendChild(const std::string& name, const std::vector<DWORD>& words, RefPtr<XmlElement>* out,
                          bool indent) {
    const unsigned child_depth = indent ? _depth + 1 : 0;
    xmlNodePtr element = nullptr;
    // The raw element is asked for instead of a wrapper, because the local one below does the
    // filling. It is made even when there are no words, so an empty list is still stored.
    if (!AppendChildValue(name, nullptr, nullptr, indent, &element)) return false;
    // Lives on the stack and is never reference counted, so no RefPtr may be made to it; its
    // destructor gives back the tree reference.
    XmlElement list(_document, element, child_depth);
    // The cast selects the int overload, so items are not written as hex. A word above 0x7FFFFFFF
    // becomes negative, 0xFFFFFFFF turning into -1, and GetChildDWordList casts it back.
    for (const DWORD word : words) list.AppendChild("DWORD", int(int32_t(word)));
    if (out) *out = new XmlElement(_document, element, child_depth);
    return true;
}

// Attributes.

bool XmlNode::SetAttribute(const std::string& name, const std::string& text) {
    if (!_node) return false;
    RequireElement(_node);
    const auto dom_name = xmldom::DomName(name);
    const auto value = xmldom::DomText(text);
    // A namespace declaration is kept as one, so that a loaded and a built document agree.
    if (dom_name == "xmlns" || dom_name.rfind("xmlns:", 0) == 0) {
        // Six is the length of "xmlns:", so "xmlns:xsi" gives "xsi". Plain "xmlns" gives an empty
        // prefix, which stands for the default namespace in the comparison below.
        const std::string prefix = dom_name == "xmlns" ? std::string() : dom_name.substr(6);
        for (xmlNsPtr ns = _node->nsDef; ns; ns = ns->next) {
            const std::string known = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
            if (known == prefix) {
                // The declaration is changed in place because elements and attributes using it
                // point to this same structure; replacing the structure would leave them dangling.
                xmlFree(const_cast<xmlChar*>(ns->href));
                ns->href = xmlStrdup(BAD_CAST value.c_str());
                return true;
            }
        }
        return xmlNewNs(_node, BAD_CAST value.c_str(), prefix.empty() ? nullptr : BAD_CAST prefix.c_str()) != nullptr;
    }
    // Looks for an existing attribute first, since xmlNewProp does not check for one and would add
    // a second of the same name.
    for (xmlAttrPtr attribute = _node->properties; attribute; attribute = attribute->next) {
        if (QualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name) == dom_name) {
            // Replaced as plain text: an ampersand in the value is not an entity reference.
            xmlNodePtr content = xmlNewDocText(_node->doc, BAD_CAST value.c_str());
            if (!content) throw XmlError(E_OUTOFMEMORY, "out of memory");
            // The old value may be several nodes, text mixed with entity references, so the whole
            // list goes and one text node takes its place. It is allocated first, so running out
            // of memory leaves the old value intact.
            xmlFreeNodeList(attribute->children);
            content->parent = reinterpret_cast<xmlNodePtr>(attribute);
            attribute->children = attribute->last = content;
            return true;
        }
    }
    // xmlNewProp takes the value as plain text too, so "a&b" is stored as it stands and escaped on
    // saving.
    return xmlNewProp(_node, BAD_CAST dom_name.c_str(), BAD_CAST value.c_str()) != nullptr;
}

// Keeps string literals away from the bool overload, as in AppendChild; null sets an empty value.
bool XmlNode::SetAttribute(const std::string& name, const char* text) { return SetAttribute(name, std::string(text ? text : "")); }
bool XmlNode::SetAttribute(const std::string& name, int value) { return SetAttribute(name, xmltext::FromInt(value)); }
bool XmlNode::SetAttribute(const std::string& name, float value) {
    return SetAttribute(name, xmltext::FromDouble(double(value)));
}
bool XmlNode::SetAttribute(const std::string& name, double value) { return SetAttribute(name, xmltext::FromDouble(value)); }
bool XmlNode::SetAttribute(const std::string& name, bool value) { return SetAttribute(name, xmltext::FromBool(value)); }
bool XmlNode::SetAttribute(const std::string& name, const GUID& value) { return SetAttribute(name, xmltext::FromGuid(value)); }

bool XmlNode::ReadAttribute(const std::string& name, std::string& text) const {
    if (!_node) return false;
    RequireElement(_node);
    // The name is converted but not checked: unlike in SetAttribute, an invalid name is simply not
    // found and gives false.
    const auto dom_name = fw::text::Utf8FromStored(name);
    // libxml2 keeps namespace declarations apart from the attributes, so they need a search of
    // their own. Only those on this element are seen, not ones inherited from a parent.
    if (dom_name == "xmlns" || dom_name.rfind("xmlns:", 0) == 0) {
        const std::string prefix = dom_name == "xmlns" ? std::string() : dom_name.substr(6);
        for (xmlNsPtr ns = _node->nsDef; ns; ns = ns->next) {
            const std::string known = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
            if (known == prefix) {
                text = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
                return true;
            }
        }
        return false;
    }
    for (xmlAttrPtr attribute = _node->properties; attribute; attribute = attribute->next) {
        if (QualifiedName(attribute->ns ? attribute->ns->prefix : nullptr, attribute->name) == dom_name) {
            text = Content(reinterpret_cast<xmlNodePtr>(attribute));
            return true;
        }
    }
    return false;
}

bool XmlNode::GetAttribute(const std::string& name, std::string& text) const { return ReadAttribute(name, text); }

bool XmlNode::GetAttribute(const std::string& name, int& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    // False means only that the attribute is absent. Once it is there the call succeeds with
    // whatever ToInt makes of the text; the float, double and bool readers work the same way.
    value = xmltext::ToInt(text);
    return true;
}

bool XmlNode::GetAttribute(const std::string& name, DWORD& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    const auto parsed = xmltext::ToHex(text);
    // Hex and GUID parsing can fail, so here false means either absent or unreadable, and the
    // caller's value is untouched in both cases.
    if (!parsed) return false;
    value = *parsed;
    return true;
}

bool XmlNode::GetAttribute(const std::string& name, float& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    value = float(xmltext::ToDouble(text));
    return true;
}

bool XmlNode::GetAttribute(const std::string& name, double& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    value = xmltext::ToDouble(text);
    return true;
}

bool XmlNode::GetAttribute(const std::string& name, bool& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    value = xmltext::ToBool(text);
    return true;
}

bool XmlNode::GetAttribute(const std::string& name, GUID& value) const {
    std::string text;
    if (!ReadAttribute(name, text)) return false;
    const auto parsed = xmltext::ToGuid(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

// Node and child readers.

bool XmlNode::GetInt(int& value) const {
    std::string text;
    // Fails for an empty wrapper only; an element without text is still passed on to ToInt as an
    // empty string.
    if (!GetText(text)) return false;
    value = xmltext::ToInt(text);
    return true;
}

bool XmlNode::GetHex(DWORD& value) const {
    std::string text;
    if (!GetText(text)) return false;
    // As with attributes, text that does not parse gives false and leaves the value alone.
    const auto parsed = xmltext::ToHex(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

bool XmlNode::GetFloat(float& value) const {
    std::string text;
    if (!GetText(text)) return false;
    value = float(xmltext::ToDouble(text));
    return true;
}

bool XmlNode::GetDouble(double& value) const {
    std::string text;
    if (!GetText(text)) return false;
    value = xmltext::ToDouble(text);
    return true;
}

bool XmlNode::GetBool(bool& value) const {
    std::string text;
    if (!GetText(text)) return false;
    value = xmltext::ToBool(text);
    return true;
}

bool XmlNode::GetGuid(GUID& value) const {
    std::string text;
    if (!GetText(text)) return false;
    const auto parsed = xmltext::ToGuid(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

namespace {

// Joins the child lookup to one of the typed readers, passed as a member pointer, so each GetChild
// method differs only in its reader. False covers both a missing child and a reader that fails.
template <class T>
bool ChildRead(const XmlNode& node, const std::string& name, T& value, bool (XmlNode::*read)(T&) const) {
    RefPtr<XmlElement> child;
    if (!node.FindChildElement(name, child)) return false;
    return ((*child).*read)(value);
}

}  // namespace

// The name is evaluated as XPath from this node, here and in the methods below: "a/b" reaches a
// grandchild, and an invalid expression throws instead of giving false.
bool XmlNode::GetChildText(const std::string& name, std::string& text) const {
    return ChildRead(*this, name, text, &XmlNode::GetText);
}
bool XmlNode::GetChildInt(const std::string& name, int& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetInt);
}
bool XmlNode::GetChildHex(const std::string& name, DWORD& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetHex);
}
bool XmlNode::GetChildFloat(const std::string& name, float& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetFloat);
}
bool XmlNode::GetChildDouble(const std::string& name, double& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetDouble);
}
bool XmlNode::GetChildBool(const std::string& name, bool& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetBool);
}
bool XmlNode::GetChildGuid(const std::string& name, GUID& value) const {
    return ChildRead(*this, name, value, &XmlNode::GetGuid);
}

bool XmlNode::GetChildDWordList(const std::string& name, std::vector<DWORD>& words) const {
    RefPtr<XmlElement> list;
    // A missing list gives false, while a list without items gives true and adds nothing.
    if (!FindChildElement(name, list)) return false;
    RefPtr<XmlNodeList> items;
    if (!list->SelectNodes("DWORD", items)) return false;
    RefPtr<XmlElement> item;
    while (items->NextElement(item)) {
        // Reset for each item, so that no value carries over from the one before.
        int value = 0;
        item->GetInt(value);
        // Items are added after whatever the vector already holds. The cast undoes the signed form
        // used in writing: -1 becomes 0xFFFFFFFF again.
        words.push_back(DWORD(value));
    }
    return true;
}

// Lists.

XmlNodeList::XmlNodeList(XmlDocument* document, std::vector<_xmlNode*> nodes, xmldom::Tree* tree)
    : _document(document), _nodes(std::move(nodes)), _tree(tree) {
    // The list stores bare node pointers, so it must hold the tree itself; the node it was
    // selected from may be released first.
    if (_tree) _tree->AddRef();
}

XmlNodeList::~XmlNodeList() {
    if (_tree) _tree->Release();
}

int32_t XmlNodeList::AddRef() { return _count.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t XmlNodeList::Release() {
    const int32_t count = _count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

// Shares its cursor with NextElement, so mixing the two continues from wherever the last call
// stopped. There is no way back to the start except GetItem, which ignores the cursor.
bool XmlNodeList::NextNode(RefPtr<XmlNode>& out) {
    if (_cursor >= _nodes.size()) return false;
    out = new XmlNode(_document, _nodes[_cursor++], 0);
    return true;
}

bool XmlNodeList::NextElement(RefPtr<XmlElement>& out) {
    // Nodes of other kinds are passed over for good: after text, element, text, element, two calls
    // give the two elements and a third gives false.
    while (_cursor < _nodes.size()) {
        const auto node = _nodes[_cursor++];
        if (node->type == XML_ELEMENT_NODE) {
            out = new XmlElement(_document, node, 0);
            return true;
        }
    }
    return false;
}

bool XmlNodeList::GetItem(int32_t index, RefPtr<XmlNode>& out) const {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // Indexes start at 0.
    if (index < 0 || size_t(index) >= _nodes.size()) return false;
    out = new XmlNode(_document, _nodes[size_t(index)], 0);
    return true;
}

}  // namespace fw
