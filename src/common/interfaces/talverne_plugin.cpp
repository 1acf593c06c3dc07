/*
 * Keeps the instance list of an in-process plug-in and answers the host's pin, format and
 * parameter calls from the tables inside each instance. A call first turns its handle into an
 * instance, then a pin or parameter index into a table entry, and a miss at either step gives
 * E_FAIL. Formats and buffers stored through the set calls stay in the pin, where processing code
 * and the later get calls find them. An instance has to be registered before its handle works.
 */
#include "common/interfaces/talverne_plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fw {
namespace {

// An unknown kind gives 0, so its pin has an empty value list and later format calls copy nothing
// for it.
int ValueCount(int kind) {
    switch (kind) {
    case kPluginVideo:
        return kVideoFormatValues;
    case kPluginAudio:
        return kAudioFormatValues;
    case kPluginAnalysis:
        return kAnalysisFormatValues;
    default:
        return 0;
    }
}

// Only stream 0 exists here. The result points into the vector, so adding a pin to the same list
// can invalidate it.
PluginInstance::Pin* FindPin(std::vector<PluginInstance::Pin>& pins, int stream, int pin) {
    if (stream != 0 || pin < 0 || pin >= int(pins.size()))
        return nullptr;
    return &pins[size_t(pin)];
}

HRESULT Describe(PluginInstance::Pin* pin, int* kind, char* name, int* count, int32_t* values) {
    if (pin == nullptr)
        return E_FAIL;
    if (kind != nullptr)
        *kind = pin->kind;
    if (name != nullptr)
        name[0] = '\0';
    if (count != nullptr && values != nullptr) {
        // The count is only read, never written back. For a video pin with 13 values, a count of
        // 20 copies 13, 4 copies 4 and -1 copies none.
        const int wanted = std::clamp(*count, 0, int(pin->values.size()));
        std::copy_n(pin->values.begin(), wanted, values);
    }
    return S_OK;
}

HRESULT Store(PluginInstance::Pin* pin, int kind, void* data, int count, const int32_t* values) {
    if (pin == nullptr)
        return E_FAIL;
    pin->kind = kind;
    // Only the pointer is kept, so the caller's buffer must stay valid for as long as the pin is
    // used.
    pin->data = data;
    // Null values leave the previous format in place. A short count replaces just the leading
    // values, and the list keeps the length it got when the pin was added, even if the kind
    // changes.
    if (values != nullptr) {
        const int taken = std::clamp(count, 0, int(pin->values.size()));
        std::copy_n(values, taken, pin->values.begin());
    }
    return S_OK;
}

}  // namespace

void PluginInstance::AddInputPin(int kind) {
    _input_pins.push_back(Pin{kind, nullptr, std::vector<int32_t>(size_t(ValueCount(kind)), 0)});
}

void PluginInstance::AddOutputPin(int kind) {
    _output_pins.push_back(Pin{kind, nullptr, std::vector<int32_t>(size_t(ValueCount(kind)), 0)});
}

// The type of this first value is binding, because SetParameter refuses a value of another type.
void PluginInstance::AddParameter(const VARIANT& value, int flags) {
    Parameter parameter;
    parameter.value = COleVariant(value);
    parameter.flags = flags;
    _parameters.push_back(std::move(parameter));
}

TalvernePlugin::~TalvernePlugin() {
    for (PluginInstance* instance : _instances)
        delete instance;
}

HRESULT TalvernePlugin::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_ITalvernePlugin || iid == IUnknown::kIid) {
        *object = static_cast<ITalvernePlugin*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The handle is compared as a number and never dereferenced, so an unknown one gives null.
// Destroyed instances leave null slots, which the loop must skip.
PluginInstance* TalvernePlugin::FindInstance(PluginHandle instance) const {
    if (instance == 0)
        return nullptr;
    for (PluginInstance* held : _instances)
        if (held != nullptr && HandleOf(held) == instance)
            return held;
    return nullptr;
}

HRESULT TalvernePlugin::RegisterInstance(PluginInstance* instance) {
    _instances.push_back(instance);
    return S_OK;
}

HRESULT TalvernePlugin::GetInputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                                     int32_t* values) {
    PluginInstance* held = FindInstance(instance);
    return held != nullptr ? Describe(FindPin(held->_input_pins, stream, pin), kind, name, count, values) : E_FAIL;
}

HRESULT TalvernePlugin::GetOutputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                                      int32_t* values) {
    PluginInstance* held = FindInstance(instance);
    return held != nullptr ? Describe(FindPin(held->_output_pins, stream, pin), kind, name, count, values) : E_FAIL;
}

HRESULT TalvernePlugin::SetInputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                                       const int32_t* values) {
    PluginInstance* held = FindInstance(instance);
    return held != nullptr ? Store(FindPin(held->_input_pins, stream, pin), kind, data, count, values) : E_FAIL;
}

HRESULT TalvernePlugin::SetOutputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                                        const int32_t* values) {
    PluginInstance* held = FindInstance(instance);
    return held != nullptr ? Store(FindPin(held->_output_pins, stream, pin), kind, data, count, values) : E_FAIL;
}

HRESULT TalvernePlugin::GetOutputFormat(PluginHandle instance, int stream, int pin, int* kind, void** data, int count,
                                        int32_t* values) {
    PluginInstance* held = FindInstance(instance);
    PluginInstance::Pin* found = held != nullptr ? FindPin(held->_output_pins, stream, pin) : nullptr;
    if (found == nullptr)
        return E_FAIL;
    if (kind != nullptr)
        *kind = found->kind;
    if (data != nullptr)
        *data = found->data;
    if (count != 0 && values != nullptr)
        std::copy_n(found->values.begin(), std::clamp(count, 0, int(found->values.size())), values);
    return S_OK;
}

HRESULT TalvernePlugin::SetParameter(PluginHandle instance, int index, VARIANT value) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || index < 0 || index >= int(held->_parameters.size()))
        return E_FAIL;
    COleVariant& stored = held->_parameters[size_t(index)].value;
    // Nothing is converted: a parameter created as VT_I4 refuses a VT_R8 value and keeps its old
    // one.
    if (stored.vt != value.vt)
        return E_FAIL;
    stored = COleVariant(value);
    return S_OK;
}

HRESULT TalvernePlugin::GetParameter(PluginHandle instance, int index, VARIANT* value, int* flags) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || index < 0 || index >= int(held->_parameters.size()))
        return E_FAIL;
    const PluginInstance::Parameter& parameter = held->_parameters[size_t(index)];
    if (value != nullptr) {
        // VariantCopy clears its destination first, so an uninitialised caller variant must be
        // made empty before it. Anything the variant already owned is not released.
        VariantInit(value);
        VariantCopy(value, &parameter.value);
    }
    if (flags != nullptr)
        *flags = parameter.flags;
    return S_OK;
}

HRESULT TalvernePlugin::DestroyInstance(PluginHandle instance) {
    for (PluginInstance*& held : _instances) {
        if (held != nullptr && HandleOf(held) == instance) {
            delete held;
            // The slot is emptied rather than erased, so the destructor does not delete the
            // instance again. An unknown handle also ends in S_OK.
            held = nullptr;
            break;
        }
    }
    return S_OK;
}

// The buffer must have room for kPluginTextSize characters, terminator included.
void FormatHelpReference(char* description, int help_id) {
    if (description != nullptr)
        std::snprintf(description, kPluginTextSize, "<HelpID>%d<\\HelpID>", help_id);
}

}  // namespace fw
