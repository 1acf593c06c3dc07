#pragma once

#include <string>

#include "common/xml/xml_node.h"
#include "platform/object/hresult.h"
#include "platform/object/ref_ptr.h"

struct IStream;

namespace fw {

namespace xmldom {
class Dom;
}

// The program's handle on one XML document: it owns one DOM, loads it from a file, a stream or a
// text, builds a new document with its declaration and root element, saves it, and hands out the
// root element and document-wide XPath selections as node wrappers.
//
// Not reference counted: the owner creates and destroys it, and must drop every node and list
// wrapper made from it first. Used by one thread at a time.
//
// Loading never reaches a network and never reads an external entity or DTD; a document in any
// encoding its declaration names is read, and a saved document is written in the encoding its
// declaration names. Narrow strings are UTF-8; stored 8-bit text that is not valid UTF-8 is read
// as Windows-1252.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Releases the current DOM and makes a new, empty one.
    HRESULT CreateDom();

    // A fresh DOM holding the declaration (version 1.0 and `encoding`) and a root element of that
    // name carrying the XML Schema instance namespace as "xmlns:xsi"; `root` is set. 0 on success.
    HRESULT CreateNew(const std::string& root_name);

    // Each reads and parses the whole source; true when it is well-formed, and `root` is then the
    // new document element. On failure `root` stays as it was and the parse error describes why.
    bool Load(const std::string& path);
    bool LoadFromStream(IStream* stream);
    bool LoadXml(const std::string& text);

    // E_POINTER (0x80004003) with no DOM; otherwise the save's status. The file is written aside
    // and renamed, so a failed save leaves the old file untouched.
    HRESULT Save(const std::string& path);
    HRESULT SaveToStream(IStream* stream);

    // A new element of this document, not yet in the tree, wrapped with `depth`.
    RefPtr<XmlElement> CreateElement(const std::string& name, unsigned depth);

    // XPath 1.0 from the document node; false (out untouched) with no DOM or nothing selected.
    bool SelectSingleNode(const std::string& xpath, RefPtr<XmlNode>& out);
    bool FindElement(const std::string& xpath, RefPtr<XmlElement>& out);
    bool SelectNodes(const std::string& xpath, RefPtr<XmlNodeList>& out);

    // The last load's error: 0 and empty when it succeeded or there is no DOM.
    int32_t GetParseErrorCode() const;
    std::string GetParseErrorReason() const;

    // The DOM itself, for callers that work on it directly; null before CreateDom.
    xmldom::Dom* GetDom() const { return _dom; }

    // The encoding CreateNew names in the declaration; "UTF-8" unless the owner sets another first.
    std::string encoding = "UTF-8";
    // The document element's wrapper; null until a load or CreateNew succeeds.
    RefPtr<XmlElement> root;

private:
    bool AfterLoad(bool loaded);

    xmldom::Dom* _dom = nullptr;  // one reference
};

// The namespace name CreateNew gives "xmlns:xsi".
inline constexpr const char* kXmlSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace fw
