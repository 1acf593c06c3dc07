#pragma once

// The editor's debug options: switches and numbers for the renderer, the views and the glyph
// store. Every part of the editor reads the current options through `DEBUG_OPTIONS::Get`; the
// render time slice is the renderer's own setting.

namespace fw::titler {

// The choices of `wire`.
enum : int { kWireSometimes = 0, kWireAlways = 1, kWireNever = 2 };

struct DEBUG_OPTIONS {
    int ugly = 0;
    int wire_over = 0;
    int read_timeout = 1000;
    int tvres = 0;
    int double_buffer = 1;
    int alpha = 1;
    int desktop = 1;
    int wire = kWireSometimes;

    // The time slice of incremental rendering in milliseconds; 0 renders each job to its end.
    int IdleSlice() const;
    void SetIdleSlice(int milliseconds);

    static DEBUG_OPTIONS& Get();
};

}  // namespace fw::titler
