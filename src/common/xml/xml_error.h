#pragma once

#include <stdexcept>
#include <string>

#include "platform/object/hresult.h"

namespace fw {

// A failure the XML DOM reports inside a node or document operation: an element or attribute name
// that is not a valid XML name, an XPath expression it rejects, an attribute operation on a node
// that is not an element, a node moved under itself or into another document, out of memory.
// It carries the DOM's status; the XML layer does not catch it.
class XmlError : public std::runtime_error {
public:
    XmlError(HRESULT status, const std::string& what) : std::runtime_error(what), _status(status) {}
    HRESULT Status() const { return _status; }

private:
    HRESULT _status;
};

}  // namespace fw
