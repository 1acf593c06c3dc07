/*
 * Puts a thin layer over libxml2: shared ownership of a document, checks on the text and names
 * going into it, appending nodes and running XPath. Strings pass through DomText or DomName first,
 * nodes built from them are registered with the document's Tree, and Append then links them in.
 * Wrappers and the Tree keep raw node pointers, so linking must not free or replace a node.
 */
#include "common/xml/xml_dom.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <mutex>

#include "common/xml/xml_error.h"
#include "platform/text/code_page.h"

namespace fw::xmldom {

// Takes over the document; the back pointer is what lets Tree::Of get from a bare node to its
// owner.
Tree::Tree(xmlDocPtr doc) : _doc(doc) { _doc->_private = this; }

Tree::~Tree() {
    // Decide first, then free: freeing a made node frees the made nodes inside it.
    std::vector<xmlNodePtr> loose;
    for (const auto node : _made) {
        // A made node with a parent is freed along with that parent, so freeing it here too would
        // be a double free. Of a loose element and a made child inside it, only the element is
        // listed.
        if (!node->parent) loose.push_back(node);
    }
    for (const auto node : loose) xmlFreeNode(node);
    // The document goes last, since xmlFreeNode still looks into the node's document for its
    // string dictionary.
    xmlFreeDoc(_doc);
}

namespace {

// An empty function is needed, as libxml2 takes a null generic handler as a request for its
// default one, which prints to stderr.
void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// No entity, DTD or schema is ever fetched, from a file or a network.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

void Initialise() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Error handlers are per thread in libxml2: set them here and as every new thread's default.
        xmlSetGenericErrorFunc(nullptr, Silent);
        xmlSetStructuredErrorFunc(nullptr, SilentStructured);
        xmlThrDefSetGenericErrorFunc(nullptr, Silent);
        xmlThrDefSetStructuredErrorFunc(nullptr, SilentStructured);
        xmlSetExternalEntityLoader(RefuseExternal);
    });
}

std::string DomText(const std::string& text) {
    std::string utf8 = fw::text::Utf8FromStored(text);
    size_t at = 0;
    while (at < utf8.size()) {
        if (!XmlChar(fw::text::DecodeUtf8(utf8, at)))
            throw XmlError(E_INVALIDARG, "text holds a character that XML cannot carry");
    }
    return utf8;
}

std::string DomName(const std::string& name) {
    std::string utf8 = fw::text::Utf8FromStored(name);
    // xmlValidateName returns 0 for a valid name. It accepts a colon, so "a:b" passes as one name.
    if (utf8.empty() || xmlValidateName(BAD_CAST utf8.c_str(), 0) != 0)
        throw XmlError(E_FAIL, "'" + utf8 + "' is not a valid XML name");
    return utf8;
}

namespace {

// Links by hand because xmlAddChild merges adjacent text nodes and frees the added one, which
// would leave a dangling pointer in a wrapper or in the Tree's list. The child must already be
// unlinked.
void Link(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

}  // namespace

void Append(xmlNodePtr parent, xmlNodePtr child) {
    if (!parent || !child) return;
    if (child->doc != parent->doc) throw XmlError(E_INVALIDARG, "the node belongs to another document");
    if (child->type == XML_ATTRIBUTE_NODE || child->type == XML_DOCUMENT_NODE || child->type == XML_NAMESPACE_DECL)
        throw XmlError(E_INVALIDARG, "this kind of node cannot be a child");
    if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_FRAG_NODE && parent->type != XML_DOCUMENT_NODE)
        throw XmlError(E_INVALIDARG, "this kind of node cannot have children");
    // The walk starts at the parent itself, so appending a node to itself is caught as well as to
    // a descendant.
    for (auto up = parent; up; up = up->parent) {
        if (up == child) throw XmlError(E_INVALIDARG, "a node cannot be put inside itself");
    }
    if (child->type == XML_DOCUMENT_FRAG_NODE) {
        // Taking the first child each time keeps the order. The emptied fragment itself is never
        // linked in.
        while (child->children) {
            const auto moved = child->children;
            xmlUnlinkNode(moved);
            Link(parent, moved);
        }
        return;
    }
    xmlUnlinkNode(child);
    Link(parent, child);
}

std::vector<xmlNodePtr> Select(xmlDocPtr doc, xmlNodePtr context, const std::string& xpath) {
    Initialise();
    const auto expression = fw::text::Utf8FromStored(xpath);
    xmlXPathContextPtr xpath_context = xmlXPathNewContext(doc);
    if (!xpath_context) throw XmlError(E_OUTOFMEMORY, "out of memory");
    xpath_context->node = context ? context : reinterpret_cast<xmlNodePtr>(doc);
    xpath_context->error = SilentStructured;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), xpath_context);
    xmlXPathFreeContext(xpath_context);
    if (!result) throw XmlError(E_FAIL, "the XPath expression '" + expression + "' is not valid");
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw XmlError(E_FAIL, "the XPath expression '" + expression + "' does not select nodes");
    }
    std::vector<xmlNodePtr> nodes;
    if (result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            const auto node = result->nodesetval->nodeTab[i];
            // Namespace nodes of the namespace axis are copies that die with the result.
            if (node && node->type != XML_NAMESPACE_DECL) nodes.push_back(node);
        }
    }
    xmlXPathFreeObject(result);
    return nodes;
}

}  // namespace fw::xmldom
