#pragma once

#include "app/model/command.h"

namespace fw {

// Sets the timeline's origin and the number of frames its width shows; undo puts back the scale
// in force before. Successive changes merge into one undo step.
class ChangeTimeScaleCommand : public Command {
    DECLARE_SERIAL(ChangeTimeScaleCommand)

public:
    ChangeTimeScaleCommand() = default;
    ChangeTimeScaleCommand(double origin, double frames) : _origin(origin), _frames(frames) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    double Origin() const { return _origin; }
    double Frames() const { return _frames; }

private:
    double _origin = 0.0;
    double _frames = 0.0;
};

}  // namespace fw
