#pragma once

namespace fw {

// What the capture code asks about the machine and the program: the processor's clock, the
// operating-system kind that steers the capture choices, and whether the program is still starting.
// The clock and the kind can be set in the settings ("Capture", "Processor MHz" and "System kind";
// 0 or missing: the machine's own).
class CaptureMachine {
public:
    // Operating-system kinds: 1 NT 4, 2 2000, 3 XP, 4 95, 5 98, 6 98 SE, 7 Me; 0 any other system.
    static int SystemKind();
    static int ProcessorMhz();
    static bool IsApplicationInitializing();
};

}  // namespace fw
