/*
 * Describes, creates and presets the built-in effects for the host, and runs the strobe. Static
 * tables hold the parameters, and a table's row number is the parameter index used throughout.
 * CreateInstance builds an instance with its pins and starting values and registers it; the later
 * calls find it again by handle and branch on its _effect_index. Presets are applied by their
 * displayed name, which ApplyPreset looks up through GetPresetName and then writes out as
 * parameter values.
 */
#include "app/effects/builtin_plugins.h"

#include <cstdio>
#include <cstring>

#include "app/effects/effect_manager.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Each provider counts its effects from 0, so speed and noise reduction share the number 0. The
// number is stored in _effect_index and means something only together with the provider that made
// the instance.
constexpr int kSpeedIndex = 0;
constexpr int kStrobeIndex = 1;
constexpr int kNoiseIndex = 0;

constexpr int kSpeedHelp = 30;
constexpr int kStrobeHelp = 29;
constexpr int kNoiseHelp = 20;
constexpr int kNoiseFlags = kEffectAudio | kEffectListed;

// One parameter as the host sees it. Row order has to match the order of the AddParameter calls in
// CreateInstance and the indices passed to SetParameter in ApplyPreset. The numbers are kept as
// double and turned into `type` by Value.
struct ParamRow {
    uint32_t name;
    bool writes_group;
    int kind;
    VARTYPE type;
    double minimum, maximum, fallback, step;
};

const ParamRow kSpeedParams[] = {
    {ids::kSpeedFactor, true, kControlContinuous, VT_R4, 0.1, 5.0, 1.0, 0.1},
    {ids::kSpeedKeepPitch, true, kControlOnOff, VT_I4, 0, 1, 1, 1},
};
const ParamRow kStrobeParams[] = {
    {ids::kStrobeFrames, true, kControlContinuous, VT_I4, 0, 50, 0, 1},
};
const ParamRow kNoiseParams[] = {
    {ids::kNoiseLevel, false, kControlContinuous, VT_R4, 0.0, 1.0, 0.4, 0.1},
    {ids::kNoiseAuto, false, kControlOnOff, VT_R4, 0.0, 1.0, 1.0, 1.0},
    {ids::kNoiseWind, false, kControlContinuous, VT_R4, 0.0, 1.0, 0.0, 0.1},
    {ids::kNoiseHum, false, kControlOnOff, VT_R4, 0.0, 1.0, 0.0, 1.0},
};

struct SpeedPreset {
    uint32_t name;
    float speed;
    int32_t keep_pitch;
};
const SpeedPreset kSpeedPresets[] = {
    {ids::kSpeedPresetNormal, 1.0f, 1},
    {ids::kSpeedPresetHalf, 0.5f, 1},
    {ids::kSpeedPresetDouble, 2.0f, 1},
};
constexpr int32_t kStrobePresetFrames = 8;

// VT_I4 is the one type stored as an integer; anything else is written as a float, so callers pass
// VT_I4 or VT_R4.
COleVariant Value(VARTYPE type, double value) {
    COleVariant made;
    made.vt = type;
    if (type == VT_I4)
        made.lVal = LONG(value);
    else
        made.fltVal = float(value);
    return made;
}

// A null target means the caller did not ask for the text. Otherwise it must hold kPluginTextSize
// characters; longer text is cut off and still terminated.
void CopyText(char* to, const std::string& text) {
    if (to != nullptr)
        std::snprintf(to, kPluginTextSize, "%s", text.c_str());
}

std::string Text(uint32_t id) {
    return AString::LoadResourceString(id, true, false);
}

// Fills whichever outputs the caller asked for from one row of a parameter table.
void Describe(const ParamRow& row, char* name, char* group, int* kind, VARIANT* minimum, VARIANT* maximum,
              VARIANT* fallback, VARIANT* step, int* flags) {
    CopyText(name, Text(row.name));
    if (row.writes_group)
        CopyText(group, " ");
    if (kind != nullptr)
        *kind = row.kind;
    auto put = [&](VARIANT* out, double value) {
        if (out == nullptr)
            return;
        // VariantCopy clears its target first, so an uninitialised output has to be made empty
        // beforehand. A value the caller left in it is not released.
        VariantInit(out);
        COleVariant made = Value(row.type, value);
        VariantCopy(out, &made);
    };
    put(minimum, row.minimum);
    put(maximum, row.maximum);
    put(fallback, row.fallback);
    put(step, row.step);
    if (flags != nullptr)
        *flags = 0;
}

// Takes an instance that is already allocated so that the strobe can pass its own derived type,
// and hands the same pointer back.
PluginInstance* MakeVideoInstance(PluginInstance* instance, int effect_index) {
    instance->_effect_index = effect_index;
    instance->AddInputPin(kPluginVideo);
    instance->AddOutputPin(kPluginVideo);
    return instance;
}

}  // namespace

// Speed and strobe ---------------------------------------------------------------------------------

HRESULT SpeedPlugin::GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) {
    if (index != kSpeedIndex && index != kStrobeIndex)
        return E_FAIL;
    if (id != nullptr)
        *id = index == kSpeedIndex ? kSpeedEffect : kStrobeEffect;
    CopyText(name, Text(index == kSpeedIndex ? ids::kSpeedName : ids::kStrobeName));
    CopyText(group, Text(ids::kEffectGroupStyle));
    if (flags != nullptr)
        *flags = 0;
    return S_OK;
}

HRESULT SpeedPlugin::GetParameterInfo(PluginHandle instance, int index, LCID, char* name, char* group, int* kind,
                                      VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step,
                                      char* description, int* flags) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || (held->_effect_index != kSpeedIndex && held->_effect_index != kStrobeIndex))
        return E_FAIL;
    const bool speed = held->_effect_index == kSpeedIndex;
    // Index -1 asks for the effect's help reference instead of a parameter; it is the one case in
    // which `description` is written.
    if (index == -1) {
        FormatHelpReference(description, speed ? kSpeedHelp : kStrobeHelp);
        return S_OK;
    }
    const ParamRow* rows = speed ? kSpeedParams : kStrobeParams;
    const int count = speed ? int(std::size(kSpeedParams)) : int(std::size(kStrobeParams));
    if (index < 0 || index >= count)
        return E_FAIL;
    Describe(rows[index], name, group, kind, minimum, maximum, fallback, step, flags);
    return S_OK;
}

HRESULT SpeedPlugin::CreateInstance(GUID effect, PluginHandle* instance) {
    if (instance == nullptr)
        return E_POINTER;
    PluginInstance* made = nullptr;
    if (effect == kSpeedEffect) {
        made = MakeVideoInstance(new PluginInstance, kSpeedIndex);
        made->AddParameter(Value(VT_R4, 1.0), 0);
        made->AddParameter(Value(VT_I4, 1), 0);
    } else if (effect == kStrobeEffect) {
        // Process casts to StrobePluginInstance on the strength of _effect_index alone, so
        // kStrobeIndex must go with this type and no other.
        made = MakeVideoInstance(new StrobePluginInstance, kStrobeIndex);
        made->AddParameter(Value(VT_I4, 0), 0);
    } else {
        return E_FAIL;
    }
    RegisterInstance(made);
    *instance = HandleOf(made);
    return S_OK;
}

// Speed instances fail here by design of the branch on _effect_index. EffectList::Process answers
// a failure by passing the effect's input on as its output.
HRESULT SpeedPlugin::Process(PluginHandle instance, int64_t time, int64_t length, int, int) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || held->_effect_index != kStrobeIndex)
        return E_FAIL;
    auto* strobe = static_cast<StrobePluginInstance*>(held);
    const PluginInstance::Pin& in = strobe->_input_pins[0];
    const PluginInstance::Pin& out = strobe->_output_pins[0];
    if (in.data == nullptr || out.data == nullptr || in.values[2] <= 0 || in.values[4] <= 0)
        return E_FAIL;
    // Row length times height: rows of 5760 bytes and a height of 1080 make 6,220,800 bytes. The
    // test above keeps negative values from turning into huge sizes.
    const size_t bytes = size_t(in.values[4]) * size_t(in.values[2]);
    // The pool matches instances by width and height only: a change of depth changes the size.
    const bool fresh = strobe->_held_for != bytes;
    if (fresh) {
        strobe->_held.assign(bytes, 0);
        strobe->_held_for = bytes;
    }
    const int32_t n = strobe->_parameters[0].value.vt == VT_I4 ? strobe->_parameters[0].value.lVal : 0;
    if (n > 0) {
        // With n = 8 the frame at time 0 is held, times 1 to 7 show it again, and time 8 replaces
        // it. A new frame is also taken after a change of size, when time runs backwards, or when
        // length is 0; the INT64_MAX start value of _previous_time makes the first call count as
        // running backwards. Taking a frame leaves out.data alone, which relies on both pins
        // sharing one buffer, as EffectList::Process arranges for types without a separate output.
        if (!fresh && time % n != 0 && time >= strobe->_previous_time && length != 0)
            std::memcpy(out.data, strobe->_held.data(), bytes);
        else
            std::memcpy(strobe->_held.data(), in.data, bytes);
    }
    strobe->_previous_time = time;
    return S_OK;
}

HRESULT SpeedPlugin::GetPresetName(PluginHandle instance, int index, char* name, int, int) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr)
        return E_FAIL;
    if (held->_effect_index == kSpeedIndex) {
        if (index < 0 || index >= int(std::size(kSpeedPresets)))
            return E_FAIL;
        CopyText(name, Text(kSpeedPresets[index].name));
        return S_OK;
    }
    if (held->_effect_index == kStrobeIndex && index == 0) {
        CopyText(name, Text(ids::kStrobePresetEight));
        return S_OK;
    }
    return E_FAIL;
}

HRESULT SpeedPlugin::ApplyPreset(PluginHandle instance, const char* name) {
    if (name == nullptr)
        return E_FAIL;
    for (int index = 0;; ++index) {
        char preset[kPluginTextSize] = {};
        // The loop has no bound of its own: it ends when GetPresetName rejects the index. An
        // unknown handle fails here as well, so `held` below is not null. Both names pass through
        // the same cut to kPluginTextSize, so a long name obtained from GetPresetName still
        // matches.
        if (FAILED(GetPresetName(instance, index, preset, 0, 0)))
            return E_FAIL;
        if (std::strcmp(preset, name) != 0)
            continue;
        PluginInstance* held = FindInstance(instance);
        if (held->_effect_index == kStrobeIndex) {
            SetParameter(instance, 0, Value(VT_I4, kStrobePresetFrames));
        } else {
            SetParameter(instance, 0, Value(VT_R4, kSpeedPresets[index].speed));
            SetParameter(instance, 1, Value(VT_I4, kSpeedPresets[index].keep_pitch));
        }
        return S_OK;
    }
}

// Noise reduction ----------------------------------------------------------------------------------

NRPlugin::NRPlugin()
    : _preset_names{Text(ids::kNoisePresetStandard), Text(ids::kNoisePresetGentle), Text(ids::kNoisePresetOutdoors)} {}

HRESULT NRPlugin::GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) {
    if (index != kNoiseIndex)
        return E_FAIL;
    if (id != nullptr)
        *id = kNoiseReductionEffect;
    CopyText(name, Text(ids::kNoiseReductionName));
    CopyText(group, Text(ids::kEffectGroupSound));
    if (flags != nullptr)
        *flags = kNoiseFlags;
    return S_OK;
}

HRESULT NRPlugin::GetParameterInfo(PluginHandle instance, int index, LCID, char* name, char* group, int* kind,
                                   VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step,
                                   char* description, int* flags) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || held->_effect_index != kNoiseIndex)
        return E_FAIL;
    if (index == -1) {
        FormatHelpReference(description, kNoiseHelp);
        return S_OK;
    }
    if (index < 0 || index >= int(std::size(kNoiseParams)))
        return E_FAIL;
    // A copy, because the table is constant and the default is replaced. Parameter 0 reads
    // _preset_values[0] = 0.4, parameter 2 reads [(2 - 1) * 3] = [3], parameter 3 reads [6], and
    // parameter 1 comes from the switches.
    ParamRow row = kNoiseParams[index];
    // The defaults are those of the first preset.
    row.fallback = index == 1 ? _preset_switches[0] : _preset_values[(index == 0 ? 0 : index - 1) * 3];
    Describe(row, name, group, kind, minimum, maximum, fallback, step, flags);
    return S_OK;
}

HRESULT NRPlugin::CreateInstance(GUID effect, PluginHandle* instance) {
    if (instance == nullptr)
        return E_POINTER;
    if (!(effect == kNoiseReductionEffect))
        return E_FAIL;
    auto* made = new PluginInstance;
    made->_effect_index = kNoiseIndex;
    made->AddInputPin(kPluginAudio);
    // An audio pin with the thirteen values of a video one, as the host expects of this effect.
    made->AddOutputPin(kPluginVideo);
    made->_output_pins[0].kind = kPluginAudio;
    made->AddParameter(Value(VT_R4, 0.5), 0);
    made->AddParameter(Value(VT_R4, 0.5), 0);
    made->AddParameter(Value(VT_R4, 0.0), 0);
    made->AddParameter(Value(VT_R4, 0.5), 0);
    // Without registration FindInstance could not resolve the handle given out on the next line.
    RegisterInstance(made);
    *instance = HandleOf(made);
    return S_OK;
}

HRESULT NRPlugin::GetPresetName(PluginHandle instance, int index, char* name, int, int) {
    PluginInstance* held = FindInstance(instance);
    if (held == nullptr || held->_effect_index != kNoiseIndex || index < 0 || index >= 3)
        return E_FAIL;
    CopyText(name, _preset_names[index]);
    return S_OK;
}

HRESULT NRPlugin::ApplyPreset(PluginHandle instance, const char* name) {
    if (name == nullptr || FindInstance(instance) == nullptr)
        return E_FAIL;
    for (int preset = 0; preset < 3; ++preset) {
        char known[kPluginTextSize] = {};
        GetPresetName(instance, preset, known, 0, 0);
        if (std::strcmp(known, name) != 0)
            continue;
        // Values are grouped by parameter, so the preset number is the offset within each group of
        // three. Preset 2 reads elements 2, 5 and 8, setting parameter 0 to 0.3, parameter 2 to
        // 0.4 and parameter 3 to 0.0, and its switch sets parameter 1 to 0.
        SetParameter(instance, 0, Value(VT_R4, _preset_values[preset]));
        SetParameter(instance, 2, Value(VT_R4, _preset_values[3 + preset]));
        SetParameter(instance, 3, Value(VT_R4, _preset_values[6 + preset]));
        SetParameter(instance, 1, Value(VT_R4, _preset_switches[preset]));
        return S_OK;
    }
    return E_FAIL;
}

// Each call allocates a new pair.
std::vector<TalvernePlugin*> CreateBuiltInEffectPlugins() {
    return {new SpeedPlugin, new NRPlugin};
}

}  // namespace fw
