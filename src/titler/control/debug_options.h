#pragma once

// The editor's debug options: switches and numbers for the renderer, the views and the glyph
// store. They are a K object: the command `debug_options` makes one from named arguments and
// assigning it to `@debug_options` makes it current, so a K line changes the editor's behaviour
// at run time. Every part of the editor reads the current options through `DEBUG_OPTIONS::Get`.
// UI thread only.

#include <cstdint>

#include "titler/klang/kobj.h"

namespace fw::titler {

// The choices of `wire`.
enum : std::int32_t { kWireSometimes = 0, kWireAlways = 1, kWireNever = 2 };

class DEBUG_OPTIONS : public KOBJ {
    DECLARE_SERIAL(DEBUG_OPTIONS)
    KOBJ_DECLARE_REGISTRATION
public:
    DEBUG_OPTIONS();
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;
    // Editing the current options in place applies the edited values first.
    void BeforeEdit(KOBJ* other) override;

    // The time slice of incremental rendering in milliseconds; 0 renders each job to its end.
    // For the current options this is the renderer's own setting.
    int IdleSlice() const;
    void SetIdleSlice(int milliseconds);

    // The current options, made with the defaults on first use.
    static DEBUG_OPTIONS& Get();
    // Makes `options` current after applying it against the options it replaces.
    static void MakeCurrent(DEBUG_OPTIONS* options);

    std::int32_t ugly = 0;
    std::int32_t wire_over = 0;
    std::int32_t idle_slice = 50;     // milliseconds
    std::int32_t read_timeout = 1000;  // milliseconds
    std::int32_t mix2__compositing = 0;
    std::int32_t mj = 0;
    std::int32_t fastread = 0;
    std::int32_t tvres = 0;
    std::int32_t double_buffer = 1;
    std::int32_t render_onboard = 0;
    std::int32_t alpha = 1;
    std::int32_t desktop = 1;
    std::int32_t wire = kWireSometimes;
    std::int32_t cache_size = 0;  // MB; 0 or below keeps the glyph store's own limit
    std::int32_t markers = 1;
    std::int32_t prompt_if_converting = 0;
    std::int32_t netkiro_wait = 30000;
    std::int32_t netkiro_verbose = 0;
    std::int32_t netkiro_trace = 0;
    std::int32_t gm_trace = 0;
    std::int32_t gm_sanity = 0;

private:
    // What changes when `next` takes the place of these options: the renderer's slice, the
    // glyph store's limit and the text markers follow it, the views redraw for another wire frame, and the channel
    // pair is made again for another picture kind.
    void Apply(const DEBUG_OPTIONS& next) const;
};

// The K command `debug_options` and the system variable `@debug_options`.
void InstallDebugOptionsCommands();

}  // namespace fw::titler
