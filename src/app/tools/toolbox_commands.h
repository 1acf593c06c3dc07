#pragma once

#include <cstdint>

#include "app/model/clip_list_command.h"

namespace fw {

// Opens the toolbox on a page (0 video, 1 audio) at the tool last shown there. Undone with the
// edit below it.
class OpenToolboxCommand : public ClipListCommand {
    DECLARE_SERIAL(OpenToolboxCommand)

public:
    explicit OpenToolboxCommand(int32_t page = 0) : _page(page) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    void EndLog(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _page;
};

// Closes the toolbox; undo opens it again on the tool it showed.
class CloseToolboxCommand : public ClipListCommand {
    DECLARE_SERIAL(CloseToolboxCommand)

public:
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;
};

// Makes a tool current and hands it the selection state of the tool before it. Only ids of the
// toolbox's table are taken: one read from a stored command or a macro that names no tool does
// nothing.
class SelectToolCommand : public ClipListCommand {
    DECLARE_SERIAL(SelectToolCommand)

public:
    explicit SelectToolCommand(int32_t id = 0, int32_t selection_state = -1) : _id(id), _selection_state(selection_state) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsMinorStep() const override { return true; }
    bool IsUndoable() const override { return _id != 9; }
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
    void EndLog(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    int32_t GetToolId() const { return _id; }

private:
    int32_t _id;
    int32_t _selection_state;
};

}  // namespace fw
