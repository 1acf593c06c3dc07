#pragma once

#include "app/model/command.h"

namespace fw {

// Scrolls the timeline to a new origin without changing its zoom; undo puts back the exact origin
// in force before. Successive scrolls merge into one undo step.
class ScrollTimelineCommand : public Command {
    DECLARE_SERIAL(ScrollTimelineCommand)

public:
    ScrollTimelineCommand() = default;
    explicit ScrollTimelineCommand(double origin) : _origin(origin) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    double Origin() const { return _origin; }

private:
    double _origin = 0.0;
};

}  // namespace fw
