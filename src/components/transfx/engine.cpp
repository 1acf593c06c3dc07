/*
 * Answers the numbered commands of the transition engine. PluginEntry treats `data` as the block
 * the command expects and returns 1 for success and 0 for failure. An effect's parameters live in
 * a global memory block whose handle sits in the caller's slot: Select creates it with defaults,
 * Edit rewrites it and RenderFrame reads it for each frame. The display aspect is shared by all
 * slots and applies to the renders and editor calls that follow its command.
 */
#include <atomic>
#include <cstring>

#include "components/transfx/transfx.h"
#include "platform/object/memory.h"

namespace fw::transfx {

using namespace transition_engine;

namespace {

// Atomic because commands may arrive on different threads. The aspect starts at 4:3.
std::atomic<int32_t> g_aspect_x{4};
std::atomic<int32_t> g_aspect_y{3};
std::atomic<int32_t> g_render_mode{kRenderSoftware};

double DisplayAspect() {
    // The cast avoids integer division, which would turn 4:3 into 1. The divisor is never zero,
    // because kAspect refuses values of 0 or less.
    return static_cast<double>(g_aspect_x.load()) / g_aspect_y.load();
}

// The parameters a slot's block holds; false when it holds none of ours.
bool ParametersOf(HGLOBAL handle, Parameters& out) {
    if (!handle) return false;
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(handle));
    // GlobalSize may report more than was asked for; ReadParameters accepts a longer block and
    // reads its first 16 bytes.
    const bool ok = bytes && ReadParameters({bytes, GlobalSize(handle)}, out);
    GlobalUnlock(handle);
    return ok;
}

// Writes the parameters into the handle, growing it when it is too small, or into a new block.
HGLOBAL StoreParameters(HGLOBAL handle, const Parameters& parameters) {
    // Growing may give back a different handle, so callers have to keep the returned one. When
    // growing fails, null comes back and the old block still belongs to the slot.
    if (!handle || GlobalSize(handle) < sizeof(Parameters)) {
        handle = handle ? GlobalReAlloc(handle, sizeof(Parameters), GMEM_ZEROINIT)
                        : GlobalAlloc(GMEM_ZEROINIT, sizeof(Parameters));
    }
    if (!handle) return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(handle));
    if (bytes) {
        std::memcpy(bytes, &parameters.magic, 4);
        std::memcpy(bytes + 4, &parameters.direction, 4);
        std::memcpy(bytes + 8, &parameters.softness, 4);
        std::memcpy(bytes + 12, &parameters.colour, 4);
    }
    GlobalUnlock(handle);
    return handle;
}

int32_t Select(EffectSlotBlock* slot) {
    if (!slot || !slot->effect_name) return 0;
    const EffectInfo* effect = FindEffect(slot->effect_name);
    if (!effect) return 0;
    // An empty slot gets a new block with the effect's defaults. A block already there is checked
    // but not changed, so settings the caller restored survive the selection.
    if (!slot->parameters) {
        slot->parameters = StoreParameters(nullptr, effect->defaults);
        return slot->parameters ? 1 : 0;
    }
    Parameters parameters;
    return ParametersOf(slot->parameters, parameters) ? 1 : 0;
}

int32_t RenderFrame(RenderBlock* block) {
    if (!block || !block->slot.effect_name) return 0;
    Parameters parameters;
    if (!ParametersOf(block->slot.parameters, parameters)) return 0;
    // A transition without length counts as finished. Otherwise position 5 of 20 gives 0.25;
    // Render clamps positions outside the duration.
    const double progress = block->duration > 0 ? static_cast<double>(block->position) / block->duration : 1.0;
    return Render(block->slot.effect_name, parameters, progress, block->from, block->to, block->destination,
                  block->quality, DisplayAspect())
               ? 1
               : 0;
}

int32_t Edit(EditorBlock* block) {
    if (!block || !block->slot.effect_name) return 0;
    // The editor works on copies of the name and parameters, so a cancelled edit leaves the slot
    // as it was.
    std::string name = block->slot.effect_name;
    const EffectInfo* effect = FindEffect(name);
    if (!effect) return 0;
    Parameters parameters = effect->defaults;
    // No block means the defaults are edited. A block that cannot be read fails the command
    // instead of being overwritten.
    if (block->slot.parameters && !ParametersOf(block->slot.parameters, parameters)) return 0;
    if (!RunEditor(*block, name, parameters, DisplayAspect())) return 0;
    // Stored before the name is changed, so that a failed allocation leaves the old name with its
    // old parameters.
    HGLOBAL stored = StoreParameters(block->slot.parameters, parameters);
    if (!stored) return 0;
    block->slot.parameters = stored;
    // The caller hands a writable buffer of kNameBufferSize bytes for the name.
    char* buffer = const_cast<char*>(block->slot.effect_name);
    // A longer name is cut to leave room for the terminating zero.
    const size_t length = std::min(name.size(), static_cast<size_t>(kNameBufferSize - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = 0;
    return 1;
}

}  // namespace

int32_t PluginEntry(int32_t command, void* data) {
    switch (command) {
        case kInitialise:
        case kShutDown: return 1;
        case kSuggestedEngine:
            if (!data) return 0;
            *static_cast<int32_t*>(data) = kSoftware;
            return 1;
        case kCategoryCount:
            if (!data) return 0;
            *static_cast<int32_t*>(data) = CategoryCount();
            return 1;
        case kCategoryInfo: {
            auto* block = static_cast<CategoryBlock*>(data);
            // A null name doubles as the range check for the index.
            if (!block || !CategoryName(block->index)) return 0;
            block->name = CategoryName(block->index);
            block->effect_count = EffectCount(block->index);
            return 1;
        }
        case kEffectInfo: {
            auto* block = static_cast<EffectInfoBlock*>(data);
            const EffectInfo* effect = block ? Effect(block->category, block->effect) : nullptr;
            if (!effect) return 0;
            block->name = effect->name;
            // The picture is optional: without size or pixels the command just gives the name. The
            // name is set even when the drawing then fails.
            if (block->picture.width && block->picture.height && block->picture.pixels)
                return DrawAlbumPicture(block->category, block->effect, block->picture) ? 1 : 0;
            return 1;
        }
        case kSelectEffect: return Select(static_cast<EffectSlotBlock*>(data));
        // The engine keeps no state for a selected effect, and the parameter handle stays in the
        // caller's slot.
        case kReleaseEffect: return data ? 1 : 0;
        case kEditEffect: return Edit(static_cast<EditorBlock*>(data));
        case kRender: return RenderFrame(static_cast<RenderBlock*>(data));
        case kRenderMode: {
            const int32_t mode = data ? *static_cast<int32_t*>(data) : -1;
            if (mode != kRenderSoftware && mode != kRenderHardware) return 0;
            // Every frame is drawn in software; the hardware mode is accepted and drawn the same.
            g_render_mode = mode;
            return 1;
        }
        case kAspect: {
            const auto* block = static_cast<AspectBlock*>(data);
            if (!block || block->x <= 0 || block->y <= 0) return 0;
            g_aspect_x = block->x;
            g_aspect_y = block->y;
            return 1;
        }
        default: return 0;
    }
}

namespace {

// The table holds the entry as an untyped FARPROC, so whoever looks it up has to cast it back to
// exactly this signature before calling.
int32_t Entry(int32_t command, void* block) {
    return PluginEntry(command, block);
}

// The module offers no classes, just this one named entry.
const NamedEntry kEntries[] = {{kEntryName, reinterpret_cast<FARPROC>(&Entry)}};
const ModuleRecord kModule{kModuleName, {}, kEntries};

}  // namespace

const ModuleRecord& TransfxModule() {
    return kModule;
}

}  // namespace fw::transfx
