/*
 * Creates, loads, queries and saves an XML document on top of libxml2. The three load methods
 * gather their input into one byte string, hand it to Parse, and let AfterLoad wrap the new root
 * element; the two save methods share Serialise. All of them meet in _dom, which holds the current
 * tree and the last load error. Until a create or load call has made _dom, saving returns
 * E_POINTER and the queries return false. A first load that fails still leaves a DOM with an empty
 * document, because the error is kept there.
 */
#include "common/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>

#include "common/xml/xml_dom.h"
#include "common/xml/xml_error.h"
#include "platform/object/stream.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/files.h"
#include "platform/text/code_page.h"

namespace fw {
namespace {

// Keeps white space, never touches a network; entities stay references, so nothing external is
// read into the document.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 ends its messages with a newline, which would break up the line number Parse appends. A
// null message gives an empty string.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

XmlDocument::XmlDocument() = default;

XmlDocument::~XmlDocument() {
    delete _dom;
    _dom = nullptr;
    root = nullptr;
}

HRESULT XmlDocument::CreateDom() {
    xmldom::Initialise();
    delete _dom;
    // Cleared before the allocation below can fail, so that an early return leaves a null pointer,
    // which the other methods test for, and not a dangling one.
    _dom = nullptr;
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) {
        TracePrintf("XmlDocument::CreateDom - Failed to instantiate an XML DOM.\n");
        return E_OUTOFMEMORY;
    }
    _dom = new xmldom::Dom;
    _dom->tree = new xmldom::Tree(doc);
    return S_OK;
}

// Always starts from a fresh DOM, unlike the load methods, which reuse an existing one. The
// encoding is duplicated with xmlStrdup because libxml2 frees that string along with the document.
HRESULT XmlDocument::CreateNew(const std::string& root_name) {
    if (const HRESULT status = CreateDom(); FAILED(status)) return status;
    xmlDocPtr doc = _dom->tree->Doc();
    // libxml2 keeps the declaration on the document rather than as a node; it is written first.
    doc->encoding = xmlStrdup(BAD_CAST xmldom::DomText(encoding).c_str());
    const auto name = xmldom::DomName(root_name);
    xmlNodePtr element = xmlNewDocNode(doc, nullptr, BAD_CAST name.c_str(), nullptr);
    // This failure leaves as an exception, while one in CreateDom is returned as a status; callers
    // have to expect both.
    if (!element) throw XmlError(E_OUTOFMEMORY, "out of memory");
    xmlNewNs(element, BAD_CAST kXmlSchemaInstanceNamespace, BAD_CAST "xsi");
    xmlDocSetRootElement(doc, element);
    root = new XmlElement(this, element, 0);
    return S_OK;
}

// When the load failed, root keeps its value, which matches Parse leaving the earlier tree in
// place. On success the root element is known to exist, as Parse refuses a document without one.
bool XmlDocument::AfterLoad(bool loaded) {
    if (!loaded) return false;
    root = new XmlElement(this, xmlDocGetRootElement(_dom->tree->Doc()), 0);
    return true;
}

namespace {

// Parses `bytes`; on success the new tree replaces the DOM's current one.
bool Parse(xmldom::Dom& dom, const std::string& bytes, const char* url) {
    // xmlCtxtReadMemory takes the length as an int, so a larger size would not survive the cast
    // below.
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) {
        dom.error_code = XML_ERR_NO_MEMORY;
        dom.error_reason = "the document is larger than 2 GB";
        return false;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        dom.error_code = XML_ERR_NO_MEMORY;
        dom.error_reason = "out of memory";
        return false;
    }
    // The null encoding lets libxml2 go by the byte order mark or the declaration, with UTF-8 as
    // the default. The url only names the document; the content comes from `bytes`.
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), int(bytes.size()), url, nullptr, kParseOptions);
    const bool well_formed = doc && context->wellFormed && xmlDocGetRootElement(doc);
    if (!well_formed) {
        const xmlError& error = context->lastError;
        dom.error_code = error.code != 0 ? error.code : XML_ERR_DOCUMENT_EMPTY;
        dom.error_reason = Trimmed(error.message);
        if (dom.error_reason.empty()) dom.error_reason = "the document has no root element";
        if (error.line > 0) dom.error_reason += " (line " + std::to_string(error.line) + ")";
        if (doc) xmlFreeDoc(doc);
        xmlFreeParserCtxt(context);
        return false;
    }
    xmlFreeParserCtxt(context);
    // Wipes what an earlier failed load left, so that GetParseErrorCode reports 0 again.
    dom.error_code = 0;
    dom.error_reason.clear();
    dom.tree = new xmldom::Tree(doc);
    return true;
}

}  // namespace

bool XmlDocument::Load(const std::string& path) {
    if (!_dom && FAILED(CreateDom())) return false;
    std::ifstream in;
    if (!fw::OpenFileStreamForReading(in, path)) {
        _dom->error_code = XML_IO_LOAD_ERROR;
        _dom->error_reason = "cannot open " + fw::text::Utf8FromStored(path) + ": " + std::strerror(errno);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        _dom->error_code = XML_IO_LOAD_ERROR;
        _dom->error_reason = "cannot read " + fw::text::Utf8FromStored(path);
        return false;
    }
    return AfterLoad(Parse(*_dom, bytes, fw::text::Utf8FromStored(path).c_str()));
}

bool XmlDocument::LoadFromStream(IStream* stream) {
    if (!_dom && FAILED(CreateDom())) return false;
    if (!stream) {
        _dom->error_code = XML_IO_LOAD_ERROR;
        _dom->error_reason = "no stream to read";
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT status = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(status)) {
            _dom->error_code = XML_IO_LOAD_ERROR;
            _dom->error_reason = "the stream could not be read";
            return false;
        }
        // Appended before the end test, since a read that returns S_FALSE may still have delivered
        // bytes. A short read alone does not end the loop: only zero bytes or S_FALSE does.
        bytes.append(buffer, read);
        if (read == 0 || status == S_FALSE) break;
    }
    return AfterLoad(Parse(*_dom, bytes, nullptr));
}

bool XmlDocument::LoadXml(const std::string& text) {
    if (!_dom && FAILED(CreateDom())) return false;
    return AfterLoad(Parse(*_dom, text, nullptr));
}

namespace {

// The document as it is written: in the encoding its declaration names, white space as it stands.
HRESULT Serialise(xmlDocPtr doc, std::string& out) {
    const char* encoding = doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &memory, &size, encoding);
    // Memory stays null when libxml2 runs out of memory or does not know the encoding name.
    if (!memory) return E_FAIL;
    // Uses the reported size and not a terminator, because UTF-16 output contains zero bytes.
    out.assign(reinterpret_cast<const char*>(memory), size_t(size));
    xmlFree(memory);
    return S_OK;
}

}  // namespace

HRESULT XmlDocument::Save(const std::string& path) {
    if (!_dom) return E_POINTER;
    std::string bytes;
    // Serialised before the file is touched, so a document that cannot be written out never
    // reaches the disk.
    if (const HRESULT status = Serialise(_dom->tree->Doc(), bytes); FAILED(status)) return status;
    // Written aside and renamed: a failed save leaves the old file whole.
    AtomicFile file(path);
    if (!file.IsReady()) return E_ACCESSDENIED;
    try {
        file.Write(bytes.data(), uint32_t(bytes.size()));
    } catch (...) {
        // Whatever Write throws ends here: the new content is dropped and the caller sees
        // STG_E_MEDIUMFULL.
        file.Discard();
        return STG_E_MEDIUMFULL;
    }
    return file.Commit() ? S_OK : E_FAIL;
}

HRESULT XmlDocument::SaveToStream(IStream* stream) {
    if (!_dom) return E_POINTER;
    if (!stream) return E_POINTER;
    std::string bytes;
    if (const HRESULT status = Serialise(_dom->tree->Doc(), bytes); FAILED(status)) return status;
    size_t written = 0;
    // A stream may take fewer bytes than offered, so the rest is offered again from `written`.
    // Unlike Save, a failure midway leaves the part already written in the stream.
    while (written < bytes.size()) {
        ULONG now = 0;
        const HRESULT status = stream->Write(bytes.data() + written, ULONG(bytes.size() - written), &now);
        if (FAILED(status)) return status;
        // Without this test, a stream that accepts nothing yet reports success would keep the loop
        // running forever.
        if (now == 0) return STG_E_MEDIUMFULL;
        written += now;
    }
    return S_OK;
}

RefPtr<XmlElement> XmlDocument::CreateElement(const std::string& name, unsigned depth) {
    RefPtr<XmlElement> element = new XmlElement(this, depth);
    element->CreateElement(name);
    return element;
}

bool XmlDocument::SelectSingleNode(const std::string& xpath, RefPtr<XmlNode>& out) {
    if (!_dom) return false;
    const auto nodes = xmldom::Select(_dom->tree->Doc(), nullptr, xpath);
    // `out` is left untouched when nothing matches; otherwise the first match is taken and the
    // others are ignored.
    if (nodes.empty()) return false;
    out = new XmlNode(this, nodes.front(), 0);
    return true;
}

bool XmlDocument::FindElement(const std::string& xpath, RefPtr<XmlElement>& out) {
    if (!_dom) return false;
    const auto nodes = xmldom::Select(_dom->tree->Doc(), nullptr, xpath);
    // Only the first match is examined. An expression such as //a/@id selects attributes and so
    // gives false.
    if (nodes.empty() || nodes.front()->type != XML_ELEMENT_NODE) return false;
    out = new XmlElement(this, nodes.front(), 0);
    return true;
}

// An expression without matches still returns true, with an empty list; false means only that
// there is no DOM.
bool XmlDocument::SelectNodes(const std::string& xpath, RefPtr<XmlNodeList>& out) {
    if (!_dom) return false;
    out = new XmlNodeList(this, xmldom::Select(_dom->tree->Doc(), nullptr, xpath), _dom->tree.Get());
    return true;
}

// Also 0 when nothing has been loaded yet, so 0 alone does not prove that a document is there.
int32_t XmlDocument::GetParseErrorCode() const { return _dom ? _dom->error_code : 0; }

std::string XmlDocument::GetParseErrorReason() const { return _dom ? _dom->error_reason : std::string(); }

}  // namespace fw
