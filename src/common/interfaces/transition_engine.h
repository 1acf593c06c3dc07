#pragma once

// The transition-effects engine: a module with one C entry point, "PluginEntry", that takes a
// command number and a pointer to the command's block and answers non-zero for success. The engine
// lists effect categories and effects, draws an effect's album picture, selects an effect with its
// parameter data (a global memory block the engine fills with its defaults when it is given none),
// renders one frame or field of a transition, and runs an editor that asks the caller for frames
// of the two clips through a callback.
//
// Times run in thousandths of a frame while rendering (rate = frames per second x 1000) and in
// hundredths in the editor. Calls that render, edit or select are serialised by the caller.

#include <cstdint>

#include "platform/object/types.h"

struct HWND__;

namespace fw::transition_engine {

inline constexpr const char* kModuleName = "Qfx4.dll";
inline constexpr const char* kEntryName = "PluginEntry";

enum Command : int32_t {
    kCategoryCount = 1,
    kCategoryInfo = 2,
    kEffectInfo = 3,
    kSelectEffect = 4,
    kReleaseEffect = 5,
    kEditEffect = 6,
    kRender = 7,
    kRenderMode = 9,
    kSuggestedEngine = 12,
    kInitialise = 14,
    kShutDown = 15,
    kAspect = 17,
};

enum EngineKind : int32_t { kSoftware = 0, kSoftwareOpenGl = 1, kHardwareOpenGl = 2 };
enum RenderMode : int32_t { kRenderSoftware = 0, kRenderHardware = 2 };

// Slot kinds: none, the rendering slot, the editor's temporary slot.
inline constexpr int32_t kSlotEmpty = 0;
inline constexpr int32_t kSlotRender = 1;
inline constexpr int32_t kSlotEditor = 0x10000;

// One picture: `row_bytes` from one row to the next, the first row `first_row_offset` bytes
// after `pixels`, rows in the picture's memory order. Depth 24 or 32.
struct PictureDescriptor {
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    int32_t first_row_offset = 0;
    uint8_t* pixels = nullptr;
    int32_t bit_depth = 0;
};

// The selected effect: its name and parameter data.
struct EffectSlotBlock {
    int32_t kind = kSlotEmpty;
    const char* effect_name = nullptr;
    HGLOBAL parameters = nullptr;  // in/out: null asks for the engine's defaults
    int32_t reserved = 0;
};

struct CategoryBlock {
    int32_t index = 0;
    const char* name = nullptr;  // out: the engine's text
    int32_t effect_count = 0;    // out
};

// With a picture described (size and pixels non-zero) the engine also draws the album picture.
struct EffectInfoBlock {
    int32_t category = 0;
    int32_t effect = 0;
    const char* name = nullptr;  // out
    PictureDescriptor picture;
};

// A frame the editor asks for: source 1 the outgoing clip, 2 the incoming; the frame counts from
// the transition's start. The buffer is 24 or 32 bits, rows top first. Non-zero when drawn.
struct FrameRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    uint8_t* pixels = nullptr;
};
using EditorCallback = int32_t (*)(int32_t reserved, int32_t source, int32_t frame, FrameRequest* request);

struct EditorBlock {
    EffectSlotBlock slot;  // the name points at a writable 256-byte buffer
    HWND__* parent = nullptr;
    EditorCallback callback = nullptr;
    int32_t duration = 0;
    int32_t rate = 0;
    int32_t scale = 100;
};

struct RenderBlock {
    EffectSlotBlock slot;
    int32_t position = 0;
    int32_t duration = 0;
    int32_t rate = 0;
    int32_t scale = 1000;
    PictureDescriptor from;
    PictureDescriptor to;
    PictureDescriptor destination;
    int32_t quality = 1;
};

struct AspectBlock {
    int32_t x = 4;
    int32_t y = 3;
};

inline constexpr int kNameBufferSize = 256;

using EntryFunction = int32_t (*)(int32_t command, void* block);

}  // namespace fw::transition_engine
