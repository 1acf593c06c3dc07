#pragma once

// The output video standard of the titler: the HARDWARE object that `@hardware` holds, the
// `hardware` command that makes one, and the output-frame globals it sets (the output frame, the
// screen box's aspect and the field rate read by the effects and `@fieldspersec`).

#include "titler/klang/kenum.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/video_format.h"

namespace fw::titler {

class HARDWARE : public KOBJ {
    DECLARE_SERIAL(HARDWARE)
    KOBJ_DECLARE_REGISTRATION
public:
    HARDWARE();
    explicit HARDWARE(const VIDEO_FORMAT& standard);
    void Serialize(CArchive&) override {}
    KOBJ* Duplicate() override { return new HARDWARE(standard); }
    int IsEqual(KOBJ* other) override;

    VIDEO_FORMAT standard;
};

// The current object, made with the default standard (19) on first use.
HARDWARE* GetCurrentHardware();
// The current object, or none before the first use.
HARDWARE* PeekCurrentHardware();
// The names of the video standards, as `hardware` takes them.
const EnumChoice* VideoStandardChoices();
// Sets the output frame, the screen box's aspect and the field rate from the standard.
void ApplyVideoGlobals(const HARDWARE& hardware);
// Makes `hardware` current as an assignment to `@hardware` does: a standard without a frame is
// refused; a new frame size converts the open graphic. False when refused.
bool AssignHardware(HARDWARE* hardware);
// The `hardware` command and the `@hardware` variable.
void InstallHardwareCommands();

}  // namespace fw::titler
