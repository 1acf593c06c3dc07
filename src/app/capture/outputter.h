#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"

class CWnd;

namespace fw {

class ClipList;
class MovieFormat;

// A device the finished movie, or one existing file, plays out through: the screen, a camcorder or
// deck, an analog output box, a playback card. Each kind of device derives from it; this base fixes
// the interface and the default behaviour of every operation. Positions are timeline frames.
//
// UI thread; devices that run threads of their own lock their own state.
class Outputter : public RefObject {
    DECLARE_SERIAL(Outputter)

public:
    // Device type codes, as the settings store them.
    static constexpr int32_t kDv1394 = 0, kCorvo = 1, kVrVfw = 2, kScreen = 3, kHal = 4, kVrWdm = 5, kKiv1394 = 6;
    static constexpr int32_t kMorvek = 7, kEastmere = 8, kOstrak = 9, kPelko = 10, kPelkoB = 11, kLsiWendal = 12;
    static constexpr int32_t kQuillon = 13, kClipcaseB = 14;
    // Edit-list kinds of SetClipList and ListAdd.
    static constexpr int kVideoList = 0, kAudioList = 1;

    Outputter() = default;
    Outputter* Clone() const override;

    virtual bool CanRecordToTape() { return false; }
    virtual void SetName(const std::string& name) { _name = name; }
    virtual std::string GetName() { return _name; }
    virtual int32_t GetType() { return _type; }
    virtual std::string GetCompressionName();
    virtual void InitMovieFormat(MovieFormat& format, void* context);
    virtual bool AdjustMovieFormat(MovieFormat& format, void* context);
    virtual bool CanPlayFile(const std::string&) { return false; }
    virtual bool PlaysTimeline() { return false; }
    virtual bool IsAviOutput();
    virtual bool IsMpegOutput();
    virtual bool HasOwnAudioOutput() { return false; }
    virtual int GetDefaultPausePlayPreroll();
    virtual std::string GetDefaultExtension();
    virtual std::string GetFileFilter();
    virtual std::string GetPanelPrompt();
    virtual std::string GetPanelStartMessage();
    virtual void SetVideoWindow(CWnd* window) { _video_window = window; }
    virtual bool UpdateWindowPosition() { return true; }
    virtual bool IsPlaying() { return false; }
    virtual bool Seek(Timecode, int) { return true; }
    virtual void SetSeekMode(int) {}
    virtual Timecode* GetPosition(Timecode* out);
    virtual bool CanSeek();
    virtual bool CanGoToStart() { return CanSeek(); }
    virtual bool Play() { return true; }
    virtual bool Pause() { return Stop(); }
    virtual bool Stop() { return true; }
    virtual bool Close() { return true; }
    virtual bool Open() { return true; }
    virtual bool ListReset() { return true; }
    virtual bool ListBegin() { return true; }
    virtual bool LoadClips() { return true; }
    virtual bool SetClipList(ClipList* clips, int kind);
    virtual bool LoadFile(const std::string& path);
    virtual bool IsReady() { return true; }
    virtual std::string GetStatusText() { return {}; }
    virtual int GetSegmentMode() { return 2; }
    virtual bool SetAudioVolume(int) { return false; }
    virtual bool GetPlaybackVolume(int*) { return false; }
    virtual bool GetAudioVolume(int*) { return false; }
    virtual void ShowOverlay();
    virtual void HideOverlay() {}
    virtual void UpdateOverlay() {}
    virtual void ApplySettings() {}
    virtual bool EnterFullScreen() { return false; }
    virtual bool LeaveFullScreen() { return false; }
    virtual bool IsFullScreen() { return false; }
    virtual bool ListAdd(const std::string& file, int64_t offset, int64_t duration, int kind);
    virtual bool ListEnd();

    CWnd* GetVideoWindow() const { return _video_window; }

protected:
    // What the device outputs ask of the player: its preview stopped (when asked) and its video
    // window hidden while the device has the picture, and word that the device played to the end.
    static void HidePlayerVideo(bool stop_preview);
    static void NotifyPlaybackDone();
    // Gives `copy` every field of this base, the name by value, as Clone does.
    void CopyFieldsTo(Outputter& copy) const;

    std::string _name;
    int32_t _type = kDv1394;
    CWnd* _video_window = nullptr;
    int64_t _list_time = 0;
    Timecode _position = 0;
    int32_t _seek_mode = 2;
    int32_t _reposition = 0;
};

}  // namespace fw
