/*
 * Serves a set of effects, each described by an EffectSpec, through one plug-in interface.
 * CreateInstance looks a spec up by its GUID, has its factory make the instance and gives it pins
 * and parameters from the spec; later calls turn the handle back into that instance with Find and
 * read the spec through its pointer, so specs must outlive their instances. Process checks the
 * main pins and hands the frame to the effect's own Run. Parameter values are doubles in specs and
 * effects but typed variants in the instance and at the interface, with MakeValue and Value
 * converting between them.
 */
#include "plugins/effect_rack.h"

#include <cstdio>
#include <cstring>

namespace fw::plugins {

// Spreads the GUID over slots 1 to 4 and leaves slot 0 alone, so the array needs at least five
// values. Data2 takes the low half of slot 2 and Data3 the high half: 0x2A19 and 0x4D6B become
// 0x4D6B2A19.
void PutAnalysisKind(const GUID& kind, int32_t* values) {
    values[1] = int32_t(kind.Data1);
    values[2] = int32_t(uint32_t(kind.Data2) | (uint32_t(kind.Data3) << 16));
    std::memcpy(&values[3], kind.Data4, 4);
    std::memcpy(&values[4], kind.Data4 + 4, 4);
}

// The exact inverse of PutAnalysisKind; a change to the slot layout must be made in both.
GUID AnalysisKindOf(const int32_t* values) {
    GUID kind{};
    kind.Data1 = uint32_t(values[1]);
    kind.Data2 = uint16_t(uint32_t(values[2]) & 0xFFFF);
    kind.Data3 = uint16_t(uint32_t(values[2]) >> 16);
    std::memcpy(kind.Data4, &values[3], 4);
    std::memcpy(kind.Data4 + 4, &values[4], 4);
    return kind;
}

// The view borrows the pin's memory and owns nothing. A pin with too few values gives a default
// view.
FrameView FrameView::FromPin(const PluginInstance::Pin& pin) {
    FrameView view;
    if (pin.values.size() < size_t(kVideoFormatValues))
        return view;
    view.bits = static_cast<uint8_t*>(pin.data);
    view.width = pin.values[1];
    view.height = pin.values[2];
    view.bytes_per_pixel = pin.values[3] == 1 ? 4 : 3;
    view.stride = pin.values[4];
    // Both halves of the aspect must be positive, otherwise the view keeps its default pair.
    if (pin.values[6] > 0 && pin.values[7] > 0) {
        view.aspect_x = pin.values[6];
        view.aspect_y = pin.values[7];
    }
    return view;
}

COleVariant MakeValue(VARTYPE type, double value) {
    COleVariant made;
    made.vt = type;
    switch (type) {
    case VT_I4:
        made.lVal = static_cast<LONG>(value);
        break;
    case VT_R4:
        made.fltVal = static_cast<float>(value);
        break;
    default:
        made.vt = VT_R8;
        made.dblVal = value;
        break;
    }
    return made;
}

// An index out of range or a variant of another type reads as 0, so effects need no check of their
// own.
double RackInstance::Value(int index) const {
    if (index < 0 || index >= int(_parameters.size()))
        return 0.0;
    const VARIANT& value = _parameters[size_t(index)].value;
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R4:
        return value.fltVal;
    case VT_R8:
        return value.dblVal;
    default:
        return 0.0;
    }
}

// The parameter's present type decides how the number is stored: 2.7 put into a VT_I4 parameter
// reads back as 2.
void RackInstance::SetValue(int index, double value) {
    if (index < 0 || index >= int(_parameters.size()))
        return;
    _parameters[size_t(index)].value = MakeValue(_parameters[size_t(index)].value.vt, value);
}

// For effects that still need the original pixels after they have begun to write. When input and
// output start at the same address, the view returned points into a copy held by the instance,
// which the next such call overwrites.
FrameView RackInstance::CopyInputIfInPlace() {
    FrameView input = Input();
    if (!input.Valid() || _output_pins.empty() || _output_pins[0].data != _input_pins[0].data)
        return input;
    _input_copy.assign(input.bits, input.bits + input.Bytes());
    input.bits = _input_copy.data();
    return input;
}

HRESULT EffectRack::QueryInterface(REFIID iid, void** object) {
    const HRESULT hr = TalvernePlugin::QueryInterface(iid, object);
    if (SUCCEEDED(hr))
        AddRef();
    return hr;
}

// The count is kept in a local because no member may be touched once the object has deleted
// itself.
ULONG EffectRack::Release() {
    const ULONG left = --_references;
    if (left == 0)
        delete this;
    return left;
}

// The cast relies on registered instances being RackInstance objects, as those made by
// CreateInstance are. A null stays null, which callers test for.
RackInstance* EffectRack::Find(PluginHandle instance) const {
    return static_cast<RackInstance*>(FindInstance(instance));
}

// Each output may be null, and the icon is left untouched. Text buffers must hold kPluginTextSize
// characters; longer text is cut.
HRESULT EffectRack::GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) {
    if (index < 0 || index >= int(_effects.size()))
        return E_FAIL;
    const EffectSpec& spec = *_effects[size_t(index)];
    if (id != nullptr)
        *id = spec.id;
    if (name != nullptr)
        std::snprintf(name, kPluginTextSize, "%s", spec.name);
    if (group != nullptr)
        std::snprintf(group, kPluginTextSize, "%s", spec.group);
    if (flags != nullptr)
        *flags = spec.flags;
    return S_OK;
}

HRESULT EffectRack::GetParameterInfo(PluginHandle instance, int index, LCID, char* name, char* group, int* kind,
                                     VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step,
                                     char* description, int* flags) {
    RackInstance* held = Find(instance);
    if (held == nullptr)
        return E_FAIL;
    const EffectSpec& spec = *held->_spec;
    // Index -1 asks for the effect's help reference instead of a parameter; only the description
    // is filled in.
    if (index == -1) {
        FormatHelpReference(description, spec.help_topic);
        return S_OK;
    }
    if (index < 0 || index >= int(spec.params.size()))
        return E_FAIL;
    const ParamSpec& param = spec.params[size_t(index)];
    if (name != nullptr)
        std::snprintf(name, kPluginTextSize, "%s", param.name);
    if (group != nullptr)
        std::snprintf(group, kPluginTextSize, "%s", param.group);
    if (kind != nullptr)
        *kind = param.kind;
    auto put = [&](VARIANT* out, double value) {
        if (out == nullptr)
            return;
        // VariantInit does not free what the variant held, so callers should pass empty ones.
        VariantInit(out);
        COleVariant made = MakeValue(param.type, value);
        VariantCopy(out, &made);
    };
    put(minimum, param.minimum);
    put(maximum, param.maximum);
    put(fallback, param.fallback);
    put(step, param.step);
    if (description != nullptr)
        std::snprintf(description, kPluginTextSize, "%s", param.description);
    if (flags != nullptr)
        *flags = param.flags;
    return S_OK;
}

HRESULT EffectRack::CreateInstance(GUID effect, PluginHandle* instance) {
    if (instance == nullptr)
        return E_POINTER;
    for (size_t index = 0; index < _effects.size(); ++index) {
        const EffectSpec& spec = *_effects[index];
        if (!(spec.id == effect))
            continue;
        RackInstance* made = spec.make();
        if (made == nullptr)
            return E_FAIL;
        made->_spec = &spec;
        made->_effect_index = int(index);
        // The main pins go in first: Process, the frame counts below and CopyInputIfInPlace all
        // rely on them being pin 0.
        made->AddInputPin(spec.media_kind);
        made->AddOutputPin(spec.media_kind);
        if (spec.media_kind == kPluginVideo) {
            made->_input_pins[0].values[10] = spec.frames_before;
            made->_input_pins[0].values[11] = spec.frames_after;
        }
        for (const GUID& kind : spec.analysis_inputs) {
            made->AddInputPin(kPluginAnalysis);
            PutAnalysisKind(kind, made->_input_pins.back().values.data());
        }
        for (const GUID& kind : spec.analysis_outputs) {
            made->AddOutputPin(kPluginAnalysis);
            PutAnalysisKind(kind, made->_output_pins.back().values.data());
        }
        // Parameters are added in the order of the spec, so one index serves the instance, its
        // spec and the presets.
        for (const ParamSpec& param : spec.params)
            made->AddParameter(MakeValue(param.type, param.fallback), 0);
        RegisterInstance(made);
        *instance = HandleOf(made);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT EffectRack::Process(PluginHandle instance, int64_t time, int64_t length, int, int) {
    RackInstance* held = Find(instance);
    if (held == nullptr || held->_input_pins.empty() || held->_output_pins.empty())
        return E_FAIL;
    // Only the main pins are checked here; an effect with analysis pins has to test their data in
    // its Run.
    if (held->_input_pins[0].data == nullptr || held->_output_pins[0].data == nullptr)
        return E_FAIL;
    return held->Run(time, length);
}

HRESULT EffectRack::GetOutputFormat(PluginHandle instance, int stream, int pin, int* kind, void** data, int count,
                                    int32_t* values) {
    const HRESULT hr = TalvernePlugin::GetOutputFormat(instance, stream, pin, kind, data, count, values);
    // Pins after the first carry analysis, and their slot 4 is answered by the effect itself. The
    // count test keeps the write inside the caller's array.
    if (SUCCEEDED(hr) && pin > 0 && values != nullptr && count > 4)
        values[4] = Find(instance)->AnalysisSize(pin);
    return hr;
}

HRESULT EffectRack::GetPresetName(PluginHandle instance, int index, char* name, int, int) {
    RackInstance* held = Find(instance);
    if (held == nullptr || index < 0 || index >= int(held->_spec->presets.size()))
        return E_FAIL;
    if (name != nullptr)
        std::snprintf(name, kPluginTextSize, "%s", held->_spec->presets[size_t(index)].name);
    return S_OK;
}

// The name must match exactly, case included. Parameters that the preset does not list keep their
// present values.
HRESULT EffectRack::ApplyPreset(PluginHandle instance, const char* name) {
    RackInstance* held = Find(instance);
    if (held == nullptr || name == nullptr)
        return E_FAIL;
    for (const PresetSpec& preset : held->_spec->presets) {
        if (std::strcmp(preset.name, name) != 0)
            continue;
        // The index is used unchecked, so each preset may name only positions that exist in the
        // spec's params.
        for (const auto& [index, value] : preset.values)
            SetParameter(instance, index, MakeValue(held->_spec->params[size_t(index)].type, value));
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace fw::plugins
