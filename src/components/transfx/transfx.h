#pragma once

// The transition-effects engine: a small set of software transitions in two categories, their
// album pictures and an editor, behind the engine's one entry point (see
// common/interfaces/transition_engine.h). The parameter data of every effect is one block:
// a magic word, then direction, softness (0 to 100) and a colour (0x00RRGGBB).

#include <cstdint>
#include <span>
#include <string>

#include "common/interfaces/transition_engine.h"
#include "platform/object/module.h"

namespace fw::transfx {

struct Parameters {
    static constexpr uint32_t kMagic = 0x31584651;  // "QFX1"
    uint32_t magic = kMagic;
    int32_t direction = 0;
    int32_t softness = 30;
    uint32_t colour = 0xFFFFFF;
};
static_assert(sizeof(Parameters) == 16);

// Parameters from a block of bytes; false for a block that is not one of ours.
bool ReadParameters(std::span<const uint8_t> bytes, Parameters& out);

struct EffectInfo {
    const char* name;
    const char* direction_names[2];
    Parameters defaults;
};

int CategoryCount();
const char* CategoryName(int category);
int EffectCount(int category);
const EffectInfo* Effect(int category, int effect);
// The effect of that name (ignoring case), or null; `category` and `effect` get its place.
const EffectInfo* FindEffect(const std::string& name, int* category = nullptr, int* effect = nullptr);

// Renders `name` at `progress` (0 to 1) into `destination`; the pictures share one size and a depth
// of 24 or 32 bits, and the destination may be either input. `quality` 1 renders every pixel, n
// every n-th in both directions. `display_aspect` is the picture's width over its height on screen.
bool Render(const std::string& name, const Parameters& parameters, double progress,
            const transition_engine::PictureDescriptor& from, const transition_engine::PictureDescriptor& to,
            const transition_engine::PictureDescriptor& destination, int quality, double display_aspect);

// The engine's album picture of an effect, into a 24 or 32-bit descriptor.
bool DrawAlbumPicture(int category, int effect, const transition_engine::PictureDescriptor& picture);

// One of the engine's two sample pictures, which stand for the clips where there are none.
void DrawSamplePicture(int which, const transition_engine::PictureDescriptor& picture);

int32_t PluginEntry(int32_t command, void* block);

// The engine's editor; true when the user accepted.
bool RunEditor(transition_engine::EditorBlock& block, std::string& name, Parameters& parameters,
               double display_aspect);

const ModuleRecord& TransfxModule();

}  // namespace fw::transfx
