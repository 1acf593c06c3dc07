#include "titler/model/shader.h"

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

}  // namespace fw::titler
