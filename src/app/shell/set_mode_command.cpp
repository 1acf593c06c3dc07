/*
 * Switches the application mode as an undoable command. Do writes the mode in force to the undo
 * archive before it sets the new one, and Undo reads it back. Serialize is separate from that and
 * keeps the target mode.
 */
#include "app/shell/set_mode_command.h"

#include "app/shell/kestova_app.h"
#include "app/shell/player/player.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(SetModeCommand, Command, VERSIONABLE_SCHEMA | 1)

void SetModeCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(_mode);
    } else {
        LONG mode = 0;
        ar >> mode;
        _mode = mode;
    }
}

int SetModeCommand::GetNameId() const {
    switch (_mode) {
        case KestovaApp::kCaptureMode: return static_cast<int>(ids::kCaptureModeCommand);
        case KestovaApp::kMakeMovieMode: return static_cast<int>(ids::kMakeMovieModeCommand);
        default: return static_cast<int>(ids::kEditModeCommand);
    }
}

void SetModeCommand::Do(CArchive& ar) {
    if (!ar.IsStoring()) CArchiveException::Throw(CArchiveException::readOnly);
    KestovaApp* app = GetApp();
    // Going from mode 2 to 3 writes 2 here, and Undo later reads that 2. Without an application
    // object the edit mode is written.
    ar << static_cast<LONG>(app ? app->GetMode() : KestovaApp::kEditMode);
    if (Player* player = Player::GetCurrent()) player->UpdateControls();
    if (app) app->SetMode(_mode);
}

void SetModeCommand::Undo(CArchive& ar) {
    if (ar.IsStoring()) CArchiveException::Throw(CArchiveException::writeOnly);
    LONG mode = KestovaApp::kEditMode;
    ar >> mode;
    if (KestovaApp* app = GetApp()) app->SetMode(mode);
}

}  // namespace fw
