#pragma once

#include <cstdint>

#include "app/foundation/timecode.h"
#include "app/model/clip_list_command.h"

namespace fw {

// The player's transport actions as commands: they are logged, travel in the undo checkpoints, and
// the seeking ones take part in undo, since the command base records where the player stood. None
// has an XML form.
class PlayerCommand : public ClipListCommand {
public:
    // Moves the edit position of the active playee's owner and seeks the active playee there.
    static void MoveCursor(Timecode position);

protected:
    // Ends the step: the recorded player state no longer matches, so undo restores it.
    void MarkPlayerMoved() { RecordedPlayerState().reload_time -= 1; }
};

class PlayCommand : public PlayerCommand {
    DECLARE_SERIAL(PlayCommand)

public:
    int GetNameId() const override;
    bool IsUndoable() const override { return false; }
    void Redo(CArchive&) override {}
    void Do(CArchive& ar) override;
};

class StopCommand : public PlayerCommand {
    DECLARE_SERIAL(StopCommand)

public:
    int GetNameId() const override;
    bool IsUndoable() const override { return false; }
    bool SeeksPlayer() const override { return false; }
    void Do(CArchive& ar) override;
};

class SeekCommand : public PlayerCommand {
    DECLARE_SERIAL(SeekCommand)

public:
    // Target selectors.
    static constexpr int kActivePlayee = 0, kMoviePlayee = 1, kGraphicAlbumPlayee = 2;

    SeekCommand() = default;
    SeekCommand(Timecode position, int target, int precision, int pauses_player)
        : _position(position), _target(target), _precision(precision), _pauses_player(pauses_player) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool CanMerge() const override { return true; }
    bool IsMinorStep() const override { return true; }
    bool PausesPlayer() const override { return _pauses_player != 0; }
    void Do(CArchive& ar) override;

    Timecode GetPosition() const { return _position; }

private:
    Timecode _position = 0;
    int32_t _target = 0;
    int32_t _precision = 2;
    int32_t _pauses_player = 1;
};

class FastPlayCommand : public PlayerCommand {
    DECLARE_SERIAL(FastPlayCommand)

public:
    FastPlayCommand() = default;
    explicit FastPlayCommand(int rate) : _rate(rate) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool IsUndoable() const override { return false; }
    bool PausesPlayer() const override { return false; }
    void Redo(CArchive&) override {}
    void Do(CArchive& ar) override;

protected:
    // The shared step; `name` starts the trace lines.
    void Step(const char* name);

    int32_t _rate = 10;
};

class FastReverseCommand : public FastPlayCommand {
    DECLARE_SERIAL(FastReverseCommand)

public:
    FastReverseCommand() = default;
    explicit FastReverseCommand(int rate) : FastPlayCommand(rate) {}

    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

class NextFrameCommand : public PlayerCommand {
    DECLARE_SERIAL(NextFrameCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

class PrevFrameCommand : public PlayerCommand {
    DECLARE_SERIAL(PrevFrameCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

// ---- Disc-menu navigation -----------------------------------------------------------------------
// They move through a movie's disc structure as a disc player would, with the player's menu
// locator: menus, chapter markers and return markers on the menu track.

class RootMenuCommand : public PlayerCommand {
    DECLARE_SERIAL(RootMenuCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class ReturnToMenuCommand : public PlayerCommand {
    DECLARE_SERIAL(ReturnToMenuCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class NextChapterCommand : public PlayerCommand {
    DECLARE_SERIAL(NextChapterCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class PrevChapterCommand : public PlayerCommand {
    DECLARE_SERIAL(PrevChapterCommand)

public:
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class MenuActivateCommand : public PlayerCommand {
    DECLARE_SERIAL(MenuActivateCommand)

public:
    MenuActivateCommand() = default;
    MenuActivateCommand(Timecode menu_position, int item) : _menu_position(menu_position), _item(item) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    bool PausesPlayer() const override { return false; }
    void Do(CArchive& ar) override;

private:
    Timecode _menu_position = 0;
    int32_t _item = -3;
};

}  // namespace fw
