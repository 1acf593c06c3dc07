#pragma once

// The undoable edits of the CD tool: a track of an audio CD put into the movie's music track, and
// the current CD clip given another disc or track. Both carry what makes the clip's asset, so that
// redo and a stored command rebuild it without the tool.

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "app/model/clip_list_command.h"

namespace fw {

class CdAsset;

class CdClipCommand : public ClipListCommand {
public:
    CdClipCommand() = default;
    CdClipCommand(const std::string& album_title, const std::string& disc_id, int32_t track_index,
                  const std::string& song_title, Timecode asset_length, Timecode mark_in, Timecode duration);

    int GetNameId() const override;

    const std::string& GetAlbumTitle() const { return _album_title; }
    const std::string& GetDiscId() const { return _disc_id; }
    int32_t GetTrackIndex() const { return _track_index; }
    const std::string& GetSongTitle() const { return _song_title; }
    Timecode GetAssetLength() const { return _asset_length; }
    Timecode GetMarkIn() const { return _mark_in; }
    Timecode GetDuration() const { return _duration; }

protected:
    CdAsset* MakeAsset() const;
    // The fields both commands store, in their order; `position` and `track` only for a new clip.
    void SerializeFields(CArchive& ar, Timecode* position, int32_t* track);

    std::string _album_title;
    std::string _disc_id;
    int32_t _track_index = 0;
    std::string _song_title;
    Timecode _asset_length = 0;
    Timecode _mark_in = 0;
    Timecode _duration = 0;
};

// Inserts a clip of the track at `position` on the music track.
class NewCdCommand : public CdClipCommand {
    DECLARE_SERIAL(NewCdCommand)

public:
    NewCdCommand() = default;
    NewCdCommand(const std::string& album_title, const std::string& disc_id, int32_t track_index,
                 const std::string& song_title, Timecode asset_length, Timecode mark_in, Timecode duration,
                 Timecode position, int32_t track);

    void Serialize(CArchive& ar) override;
    void Do(CArchive& ar) override;

    Timecode GetPosition() const { return _position; }
    int32_t GetClipTrack() const { return _track; }

private:
    Timecode _position = 0;
    int32_t _track = 4;
};

// Gives the first selected CD clip a new asset made of the command's fields.
class EditCdCommand : public CdClipCommand {
    DECLARE_SERIAL(EditCdCommand)

public:
    using CdClipCommand::CdClipCommand;
    EditCdCommand() = default;

    void Serialize(CArchive& ar) override;
    void Do(CArchive& ar) override;
};

}  // namespace fw
