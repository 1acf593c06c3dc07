/*
 * Carries a shader's group from one shader to another and works out which nodes a fill covers.
 * GroupSpan picks the first and last node for a group, then walks them with ForEachNode to find
 * the newest geometry serial, the value a placement stamp can be compared with.
 */
#include "titler/model/shader.h"

#include <algorithm>

#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(SHADER, "shdr")
IMPLEMENT_DYNAMIC(SHADER, KOBJ)

SHADER::SHADER(KREGISTRATION* registration_record, int group) : KOBJ(registration_record) {
    SetGroup(static_cast<std::uint8_t>(group));
}

SHADER::SHADER(SHADER* other) : KOBJ(other ? other->GetRegistration() : &SHADER::registration) {
    if (other)
        _group = other->_group;
}

int SHADER::EditInPlace(KOBJ* other) {
    auto* shader = dynamic_cast<SHADER*>(other);
    if (!shader)
        return 0;
    _group = shader->_group;
    return 1;
}

void SerializeShaderPtr(KPTR<SHADER>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

SHADER::Span SHADER::GroupSpan(DNODE* node, DETAIL* detail, int group) {
    if (KGEN_DOC* document = node->GetDoc(); group == kGroupPage && document && document->IsRoll())
        group = kGroupLetter;
    Span span{node, node, 0, group};
    if (group == kGroupWord || group == kGroupRow) {
        if (DNODE* start = node->GetShaderSpanStart(detail))
            span.first = start;
        if (DNODE* end = node->GetShaderSpanEnd(detail))
            span.last = end;
    }
    ForEachNode(span, [&span](DNODE* n) { span.newest = std::max(span.newest, n->GeometrySerial()); });
    return span;
}

// The walk stops after visiting the last node, so a one-node span gets one visit. It also ends
// where the next sibling is missing or is no DNODE.
void SHADER::ForEachNode(const Span& span, const std::function<void(DNODE*)>& visit) {
    for (DNODE* n = span.first; n; n = dynamic_cast<DNODE*>(n->Next())) {
        visit(n);
        if (n == span.last)
            break;
    }
}

}  // namespace fw::titler
