#pragma once

// The shared frame of the effect plug-in modules: an effect is described once by a table (its
// identity, parameters and presets) and a processing instance; EffectRack answers the plug-in
// interface from those tables, so that an effect's file holds only its picture or sound arithmetic.
//
// Processing runs on the host's streaming threads under its global effect lock; descriptions and
// presets on the UI thread. A rack counts references: the host releases it at shut-down.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/interfaces/talverne_plugin.h"

namespace fw::plugins {

// One parameter as the host's editors see it. Values are stored as `type` (VT_I4, VT_R4 or VT_R8).
struct ParamSpec {
    const char* name;
    const char* group;
    int kind;  // the control the effect tool makes: 2 slider, 10 switch, 13 colour, 14 spectrum, ...
    VARTYPE type;
    double minimum, maximum, fallback, step;
    int flags = 0;  // bit 31: the host creates the parameter eased
    const char* description = "";
};

// A preset: values for some parameters, set in this order.
struct PresetSpec {
    const char* name;
    std::vector<std::pair<int, double>> values;
};

class RackInstance;

struct EffectSpec {
    GUID id;
    const char* name;
    const char* group;
    int flags;  // kEffect* flags as the host reads them
    int help_topic;
    int media_kind;  // kPluginVideo or kPluginAudio
    std::vector<ParamSpec> params;
    std::vector<PresetSpec> presets;
    // Analysis kinds the effect reads on input pins 1.. and writes on output pins 1..
    std::vector<GUID> analysis_inputs;
    std::vector<GUID> analysis_outputs;
    // Values 10 and 11 of the video input pin: how many frames before and after the current one
    // the effect wants the host to keep.
    int frames_before = 0, frames_after = 0;
    std::function<RackInstance*()> make;
};

// The analysis values of a pin carry the kind's GUID in values 1 to 4.
void PutAnalysisKind(const GUID& kind, int32_t* values);
GUID AnalysisKindOf(const int32_t* values);

// A picture as the host hands it: bottom row first, 3 or 4 bytes a pixel in blue, green, red
// (alpha) order.
struct FrameView {
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // bytes a row
    int bytes_per_pixel = 0;
    int aspect_x = 4, aspect_y = 3;  // the display aspect the host reports

    bool Valid() const { return bits != nullptr && width > 0 && height > 0 && bytes_per_pixel >= 3 && stride >= width * bytes_per_pixel; }
    uint8_t* Row(int y) const { return bits + size_t(y) * size_t(stride); }
    size_t Bytes() const { return size_t(stride) * size_t(height); }
    // From a video pin's data and 13 format values.
    static FrameView FromPin(const PluginInstance::Pin& pin);
};

// One processing instance of a rack effect. Its parameters live in the base's table, in the
// effect's types; Run sees them through Value and Int.
class RackInstance : public PluginInstance {
public:
    ~RackInstance() override = default;

    const EffectSpec* _spec = nullptr;

    // The processing of one frame or buffer; the pins hold the formats and buffers the host set.
    virtual HRESULT Run(int64_t time, int64_t length) = 0;
    // The bytes of analysis data that output pin `pin` holds after Run; the host reads them from
    // value 4 of the pin's format, while the pin's own description keeps the kind there.
    virtual int32_t AnalysisSize(int) const { return 0; }

    double Value(int index) const;
    int Int(int index) const { return static_cast<int>(Value(index)); }
    void SetValue(int index, double value);
    FrameView Input() const { return FrameView::FromPin(_input_pins[0]); }
    FrameView Output() const { return FrameView::FromPin(_output_pins[0]); }
    // Makes the output pin's buffer hold the input picture when the host processes in place.
    // Returns a view of a private copy of the input, which stays valid until the next call.
    FrameView CopyInputIfInPlace();

private:
    std::vector<uint8_t> _input_copy;
};

class EffectRack : public TalvernePlugin {
public:
    explicit EffectRack(std::vector<const EffectSpec*> effects) : _effects(std::move(effects)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override;

    HRESULT GetEffectInfo(int index, LCID lcid, GUID* id, char* name, char* group, PluginIcon* icon,
                          int* flags) override;
    HRESULT GetParameterInfo(PluginHandle instance, int index, LCID lcid, char* name, char* group, int* kind,
                             VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description,
                             int* flags) override;
    HRESULT CreateInstance(GUID effect, PluginHandle* instance) override;
    HRESULT Process(PluginHandle instance, int64_t time, int64_t length, int d, int e) override;
    HRESULT GetOutputFormat(PluginHandle instance, int stream, int pin, int* kind, void** data, int count,
                            int32_t* values) override;
    HRESULT GetPresetName(PluginHandle instance, int index, char* name, int reserved1, int reserved2) override;
    HRESULT ApplyPreset(PluginHandle instance, const char* name) override;

    const std::vector<const EffectSpec*>& Effects() const { return _effects; }

private:
    RackInstance* Find(PluginHandle instance) const;

    std::vector<const EffectSpec*> _effects;
    std::atomic<ULONG> _references{0};
};

// A variant of `type` holding `value` (truncated toward zero for VT_I4).
COleVariant MakeValue(VARTYPE type, double value);

}  // namespace fw::plugins
