#pragma once

#include <map>

#include "controls/control_object.h"

namespace fw::controls {

// The surround panner: a room seen from above with one point for each enabled track, left-right
// across and front-back down, each on a 0-1000 scale (500 the middle). The user drags a point;
// in stereo mode (0) only across. Members by dispatch id:
//   2 SetBalance(short track, long value); 3 GetBalance(short track) -> short;
//   4 SetFrontBack(short track, long value); 5 GetFrontBack(short track) -> short;
//   6 Enable(short track, short flag); 7 SetPanningMode(short 0 stereo, 1 surround, 2 surround
//   with a centre speaker); 8 SetCurrentTrack(short); 9 SetNumChannels(short);
//   properties 1 the current track's balance, 2 its front-back (long), 3 the current track
//   (long), 4 the panning mode (short), 5 whether the current track is enabled (boolean).
// Events, each (short track, short axis: 0 both, 1 left-right, 2 front-back): 1 a value moved,
// 2 a drag starts, 3 a drag ends.
class SpacePan : public ControlObject {
public:
    enum : DISPID {
        kBalanceProperty = 1, kFrontBackProperty = 2, kCurrentTrackProperty = 3, kModeProperty = 4,
        kEnabledProperty = 5, kSetBalance = 2, kGetBalance = 3, kSetFrontBack = 4, kGetFrontBack = 5,
        kEnable = 6, kSetPanningMode = 7, kSetCurrentTrack = 8, kSetNumChannels = 9
    };
    enum : DISPID { kEventMoved = 1, kEventDragStart = 2, kEventDragEnd = 3 };
    static constexpr int kScale = 1000;
    static constexpr int kMiddle = 500;

    struct Track {
        int balance = kMiddle;
        int front_back = kMiddle;
        bool enabled = false;
    };
    const Track* Find(int track) const;
    int Mode() const { return _mode; }
    int Channels() const { return _channels; }

    // The point of a track in the client rectangle, and the track at a point (-1 none).
    POINT PointOf(const Track& track, const RECT& client) const;
    int TrackAt(POINT point, const RECT& client) const;
    void BeginDrag(POINT point, const RECT& client);
    void DragTo(POINT point, const RECT& client);
    void EndDrag();
    void Draw(CDC* dc, const RECT& client);

protected:
    HRESULT Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) override;
    std::unique_ptr<CWnd> MakeWindow() override;

private:
    int Axis() const { return _mode == 0 ? 1 : 0; }
    static RECT Room(const RECT& client);

    std::map<int, Track> _tracks;
    int _mode = 0;
    int _current = -1;
    int _channels = 0;
    int _dragging = -1;
};

}  // namespace fw::controls
