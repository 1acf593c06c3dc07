#pragma once

// The contract between the editor and every effect plug-in: ITalvernePlugin, which a plug-in
// implements, and ITalvernePluginCallback, which the host hands to it. Also the in-process base
// that the program's built-in plug-ins derive from.
//
// Every method answers an HRESULT; the host takes any negative value for a refusal, and plug-ins
// answer E_FAIL for each. Processing calls come from streaming threads under the global effect
// lock; editor, preset and information calls from the UI thread.

#include <cstdint>
#include <vector>

#include "common/interfaces/plugin_callback.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"
#include "platform/ui/win_types.h"

namespace fw {

// Media kinds of a plug-in pin.
inline constexpr int kPluginVideo = 1;
inline constexpr int kPluginAudio = 2;
inline constexpr int kPluginAnalysis = 3;

// Number of format values of each kind.
inline constexpr int kVideoFormatValues = 13;
inline constexpr int kAudioFormatValues = 6;
inline constexpr int kAnalysisFormatValues = 8;

// Effect flags as a plug-in reports them.
inline constexpr int kEffectAudio = 0x1;
inline constexpr int kEffectNotOffered = 0x2;
inline constexpr int kEffectAnalysisProducer = 0x8;
inline constexpr int kEffectSeparateOutput = 0x10;
inline constexpr int kEffectOwnEditor = 0x40;
inline constexpr int kEffectListed = 0x80;  // set by the host
inline constexpr int kEffectPinned = 0x100;

// Control kinds the built-in plug-ins report.
inline constexpr int kControlContinuous = 2;
inline constexpr int kControlOnOff = 10;

// Texts that GetEffectInfo and GetParameterInfo fill hold at most this many characters and a
// terminator.
inline constexpr int kPluginTextSize = 256;

// Where a plug-in may draw its icon; the host passes no pixels and a plug-in then draws nothing.
struct PluginIcon {
    void* pixels = nullptr;
    int32_t width = 23;
    int32_t height = 18;
    int32_t bytes_per_line = 92;
    int16_t planes = 1;
    int16_t bits_per_pixel = 32;
};

struct ITalvernePlugin : IUnknown {
    static constexpr IID kIid = MakeGuid("{BA465D24-718B-4559-BB11-4D7BDFEF1E0E}");

    // Effect `index` of the plug-in; fails past the last one.
    virtual HRESULT GetEffectInfo(int index, LCID lcid, GUID* id, char* name, char* group, PluginIcon* icon,
                                  int* flags) = 0;
    // Pin `pin` of stream `stream`: its kind, name (when a buffer is given) and the first `*count`
    // format values. Fails when there is no such pin.
    virtual HRESULT GetInputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                                 int32_t* values) = 0;
    virtual HRESULT GetOutputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                                  int32_t* values) = 0;
    // The buffer and format of an input pin for the next Process; values may be null.
    virtual HRESULT SetInputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                                   const int32_t* values) = 0;
    virtual HRESULT SetParameter(PluginHandle instance, int index, VARIANT value) = 0;
    virtual HRESULT SetOutputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                                    const int32_t* values) = 0;
    // What an output pin produced in the last Process; `count` values are copied when it is not 0.
    virtual HRESULT GetOutputFormat(PluginHandle instance, int stream, int pin, int* kind, void** data, int count,
                                    int32_t* values) = 0;
    virtual HRESULT Process(PluginHandle instance, int64_t time, int64_t length, int d, int e) = 0;
    virtual HRESULT ShowEditor(PluginHandle instance) = 0;
    virtual HRESULT GetParameter(PluginHandle instance, int index, VARIANT* value, int* flags) = 0;
    // Index -1 writes the effect's help reference into `description`. Every output may be null.
    virtual HRESULT GetParameterInfo(PluginHandle instance, int index, LCID lcid, char* name, char* group,
                                     int* kind, VARIANT* minimum, VARIANT* maximum, VARIANT* fallback,
                                     VARIANT* step, char* description, int* flags) = 0;
    virtual HRESULT CreateInstance(GUID effect, PluginHandle* instance) = 0;
    virtual HRESULT DestroyInstance(PluginHandle instance) = 0;
    virtual HRESULT SetHostCallback(ITalvernePluginCallback* callback) = 0;
    virtual HRESULT CloseEditor(PluginHandle instance) = 0;
    // `name` holds at least 256 characters and may be null.
    virtual HRESULT GetPresetName(PluginHandle instance, int index, char* name, int reserved1, int reserved2) = 0;
    virtual HRESULT Reserved19(int, int) = 0;
    virtual HRESULT ApplyPreset(PluginHandle instance, const char* name) = 0;
    virtual HRESULT Reserved21(int, int) = 0;
    virtual HRESULT Reserved22(int, int) = 0;
};


inline constexpr const IID& IID_ITalvernePlugin = ITalvernePlugin::kIid;

// One processing instance of an in-process plug-in. The plug-in fills the tables when it creates
// the instance; each pin's value list holds as many values as its kind has.
class PluginInstance {
public:
    struct Pin {
        int kind = 0;
        void* data = nullptr;
        std::vector<int32_t> values;
    };
    struct Parameter {
        COleVariant value;
        int flags = 0;
    };

    PluginInstance() = default;
    virtual ~PluginInstance() = default;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Adds a pin of `kind` with the value count of its kind.
    void AddInputPin(int kind);
    void AddOutputPin(int kind);
    void AddParameter(const VARIANT& value, int flags);

    int _effect_index = 0;
    std::vector<Pin> _input_pins;
    std::vector<Parameter> _parameters;
    std::vector<Pin> _output_pins;
};

// The base of the plug-ins that live inside the program. It keeps the instances it handed out,
// answers the pin, format and parameter calls from their tables, and leaves effect information,
// parameter information, instance creation and processing to the plug-in. It counts no references:
// the effect manager owns a built-in plug-in and deletes it at shut-down.
class TalvernePlugin : public ITalvernePlugin {
public:
    TalvernePlugin() = default;
    // Deletes every instance still held.
    virtual ~TalvernePlugin();
    TalvernePlugin(const TalvernePlugin&) = delete;
    TalvernePlugin& operator=(const TalvernePlugin&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT GetInputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                         int32_t* values) override;
    HRESULT GetOutputInfo(PluginHandle instance, int stream, int pin, int* kind, char* name, int* count,
                          int32_t* values) override;
    HRESULT SetInputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                           const int32_t* values) override;
    HRESULT SetParameter(PluginHandle instance, int index, VARIANT value) override;
    HRESULT SetOutputFormat(PluginHandle instance, int stream, int pin, int kind, void* data, int count,
                            const int32_t* values) override;
    HRESULT GetOutputFormat(PluginHandle instance, int stream, int pin, int* kind, void** data, int count,
                            int32_t* values) override;
    HRESULT ShowEditor(PluginHandle) override { return E_FAIL; }
    HRESULT GetParameter(PluginHandle instance, int index, VARIANT* value, int* flags) override;
    HRESULT DestroyInstance(PluginHandle instance) override;
    HRESULT SetHostCallback(ITalvernePluginCallback*) override { return S_OK; }
    HRESULT CloseEditor(PluginHandle) override { return E_FAIL; }
    HRESULT GetPresetName(PluginHandle, int, char*, int, int) override { return E_FAIL; }
    HRESULT Reserved19(int, int) override { return E_FAIL; }
    HRESULT ApplyPreset(PluginHandle, const char*) override { return E_FAIL; }
    HRESULT Reserved21(int, int) override { return E_FAIL; }
    HRESULT Reserved22(int, int) override { return E_FAIL; }

    virtual HRESULT Reserved(int, int, int, int, int, int, int) { return E_FAIL; }
    // Keeps `instance`, which the plug-in made, so that DestroyInstance and the tables find it.
    virtual HRESULT RegisterInstance(PluginInstance* instance);

    // The instance behind a handle that this plug-in handed out, or null.
    PluginInstance* FindInstance(PluginHandle instance) const;
    static PluginHandle HandleOf(const PluginInstance* instance) { return reinterpret_cast<PluginHandle>(instance); }

protected:
    int _reserved = 0;
    std::vector<PluginInstance*> _instances;  // owned; a destroyed instance leaves a null slot
};

// Writes the help reference of an effect the way the effect tool reads it.
void FormatHelpReference(char* description, int help_id);

}  // namespace fw
