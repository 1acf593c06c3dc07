#pragma once

// The effects built into the program, registered even when no plug-in module is installed: speed
// and strobe from one provider, noise reduction from another. Only the strobe processes pictures;
// the clip's own speed setting and the audio chain's noise-reduction filter read the other two.

#include <cstdint>
#include <string>
#include <vector>

#include "common/interfaces/talverne_plugin.h"

namespace fw {

// Holds the last shown frame and shows it again until every n-th frame replaces it.
class StrobePluginInstance : public PluginInstance {
public:
    std::vector<uint8_t> _held;
    size_t _held_for = 0;  // bytes of the input format the held frame was taken from
    int64_t _previous_time = INT64_MAX;
};

class SpeedPlugin : public TalvernePlugin {
public:
    HRESULT GetEffectInfo(int index, LCID lcid, GUID* id, char* name, char* group, PluginIcon* icon,
                          int* flags) override;
    HRESULT GetParameterInfo(PluginHandle instance, int index, LCID lcid, char* name, char* group, int* kind,
                             VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description,
                             int* flags) override;
    HRESULT CreateInstance(GUID effect, PluginHandle* instance) override;
    HRESULT Process(PluginHandle instance, int64_t time, int64_t length, int d, int e) override;
    HRESULT GetPresetName(PluginHandle instance, int index, char* name, int reserved1, int reserved2) override;
    HRESULT ApplyPreset(PluginHandle instance, const char* name) override;
};

class NRPlugin : public TalvernePlugin {
public:
    NRPlugin();

    HRESULT GetEffectInfo(int index, LCID lcid, GUID* id, char* name, char* group, PluginIcon* icon,
                          int* flags) override;
    HRESULT GetParameterInfo(PluginHandle instance, int index, LCID lcid, char* name, char* group, int* kind,
                             VARIANT* minimum, VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description,
                             int* flags) override;
    HRESULT CreateInstance(GUID effect, PluginHandle* instance) override;
    HRESULT Process(PluginHandle, int64_t, int64_t, int, int) override { return E_FAIL; }
    HRESULT GetPresetName(PluginHandle instance, int index, char* name, int reserved1, int reserved2) override;
    HRESULT ApplyPreset(PluginHandle instance, const char* name) override;

private:
    // Parameters 0, 2 and 3 of each preset, three values a parameter in preset order; then
    // parameter 1 of each preset.
    float _preset_values[9] = {0.4f, 0.3f, 0.3f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f};
    uint8_t _preset_switches[3] = {1, 1, 0};
    // Whole strings: a translated name may be any length.
    std::string _preset_names[3];
};

// The two providers, speed first; the effect manager owns them.
std::vector<TalvernePlugin*> CreateBuiltInEffectPlugins();

}  // namespace fw
