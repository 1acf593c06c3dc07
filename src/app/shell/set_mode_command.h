#pragma once

#include <cstdint>

#include "app/model/command.h"

namespace fw {

// The user's switch of the application mode (1 capture, 2 edit, 3 make movie). It is a minor
// step: undo and redo run on past it, so undoing a switch also undoes the edit before it and the
// menus name that edit.
class SetModeCommand : public Command {
    DECLARE_SERIAL(SetModeCommand)

public:
    SetModeCommand() = default;
    explicit SetModeCommand(int32_t mode) : _mode(mode) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    // Records the mode in force, then switches; the archive must be storing.
    void Do(CArchive& ar) override;
    // Switches back to the recorded mode; the archive must be loading.
    void Undo(CArchive& ar) override;

    int32_t GetMode() const { return _mode; }

private:
    int32_t _mode = 2;
};

}  // namespace fw
