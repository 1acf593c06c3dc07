#pragma once

// The undoable edits of the music generator: generated music put into the movie, and the music
// of the selected generated-music clip changed. Both carry the request that makes the clip's asset,
// so that redo and a stored command rebuild it without the tool. The music itself is composed when
// the clip is first played or rendered.

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "app/model/clip_list_command.h"

namespace fw {

class SonicAsset;

class NewSonicCommand : public ClipListCommand {
    DECLARE_SERIAL(NewSonicCommand)

public:
    NewSonicCommand() = default;
    // A negative position is taken as 0.
    NewSonicCommand(const std::string& style, const std::string& cue, const std::string& version,
                    const std::string& disc_id, const std::string& disc_title, Timecode duration,
                    Timecode position, int32_t track);

    int GetNameId() const override;
    void Serialize(CArchive& ar) override;
    void Do(CArchive& ar) override;

    Timecode GetPosition() const { return _position; }
    Timecode GetDuration() const { return _duration; }

private:
    std::string _style, _cue, _version, _disc_id, _disc_title;
    Timecode _duration = 0;
    Timecode _position = 0;
    int32_t _track = 4;
};

class EditSonicCommand : public ClipListCommand {
    DECLARE_SERIAL(EditSonicCommand)

public:
    EditSonicCommand() = default;
    EditSonicCommand(const std::string& style, const std::string& cue, const std::string& version,
                     const std::string& disc_id, const std::string& disc_title, Timecode duration);

    int GetNameId() const override;
    void Serialize(CArchive& ar) override;
    void Do(CArchive& ar) override;

private:
    std::string _style, _cue, _version, _disc_id, _disc_title;
    Timecode _duration = 0;
};

}  // namespace fw
