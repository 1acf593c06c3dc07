#pragma once

// The make-movie panel that sends the finished movie to a video device: a camcorder or deck, a
// card's video output or the screen, whichever the output manager has current. Most of its texts
// and its format come from that device; the panel adds the format summary, the clip list handed to
// the device and, after a start that found no device, a watch that starts over once a camcorder
// or tape device is plugged in.

#include <memory>
#include <string>

#include "app/export/conformer.h"
#include "resources/skin_ids.h"
#include "resources/string_ids.h"

namespace fw {

class Outputter;
class VideoPlayee;

class VideoConformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10032;
    static constexpr UINT kSkin = ids::kSkinMakeVideoGeneric;
    static constexpr UINT_PTR kWatchTimer = 3065;
    static constexpr UINT kWatchPeriod = 1000;
    // The output kind of a device that plays one rendered file.
    static constexpr int kPlaysRenderedFile = 1;

    VideoConformer();
    ~VideoConformer() override;

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    UINT GetCreateTextId() override { return ids::kRecordButton; }
    UINT GetPlayTextId() override { return ids::kPlayToDeviceButton; }
    // The play button always shows; the volume slider and level meter only for a device whose
    // sound the panel can set.
    bool HasPreviewPlayee() override { return true; }
    bool HasPlaybackControls() override;
    bool HasFolderButton() override { return true; }
    // The output goes to the device: there is no file to name.
    bool AskOutputFileName() override { return true; }
    void MapTooltipId(int& id) override;
    // The file the dialog that plays an existing file to the device starts at.
    std::string GetDefaultOpenFile();

    // From the selected device, else the panel's own texts.
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    std::string GetReadyText() override;
    std::string GetPlayingText() override;
    // Whether the device plays one rendered file rather than the movie's clips.
    bool NeedsRenderedFile();

    std::string GetVideoDescription() override;
    std::string GetAudioDescription() override;

    void Refresh() override;
    void ReadMovieFormat(ClipList* clips) override;
    // The output format for the clips (the movie's main list when null), as the device wants it.
    void PrepareFormat(ClipList* clips);

    // A make for the device renders only what the device cannot play (titles, transitions,
    // effects, pictures), and joins it into one file only for a device that plays a rendered file.
    bool UsesSegments(SegmentJob* maker) override;
    bool UsesSegmentsForFile() override;
    bool StartConcatenate() override;
    bool ConcatenateStep() override;
    bool FinishConcatenate() override;
    void StartRenderFile() override;
    bool FinishFile() override;
    bool StartPlayingResult() override { return StartOutput(); }
    bool IsPlayingResult() override;
    void StopPlayingResult() override;
    double EstimateOutputSize() override;
    // What the make wrote: the rendered file of a device that plays one, else nothing, as the
    // movie went to the device.
    double MeasureOutputSize() override;

    // Plays the made clip list out to the device; a failed start with no camcorder or tape device
    // present starts the device watch.
    bool StartOutput();
    // The list handed to the device: the video tracks, then clones of the sound clips on track 4,
    // with clips that continue each other joined.
    static RefPtr<ClipList> MakeOutputList(const ClipList& clips);
    // A file (when `file` is not empty) or a clip list, to the device.
    bool PlayToDevice(const std::string& file, ClipList* clips);
    // The panel's movie playee, made with the selected device on first use when asked.
    VideoPlayee* GetPlayee(bool create);
    // Asks for a file and plays it to the device.
    void OnPlayFile();
    // Whether a camcorder or another tape device is plugged in now.
    static bool IsDevicePresent();
    // One tick of the device watch: a device present starts the make over.
    void OnDeviceWatch();
    bool IsWatching() const { return _watch_timer != 0; }
    // The furthest frame the device has reached since the output started; -1 before.
    int32_t GetFramesSent() const { return _frames_sent; }

    // The base's steps; then, while the device plays, the player shows how far it has come and the
    // time left, and once the device has played the movie to its end, the output ends.
    void Step() override;
    // While the device plays: the playing time still to go, as a device plays in real time.
    int GetSecondsRemaining() override;
    void ShowOptions() override;
    void Activate(bool show) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    // The player's layout that shows a bar and the time left.
    static constexpr int kProgressMode = 5;

    Outputter* GetOutputter();
    void StopWatch();
    // The player's bar follows the frames sent, with the time left beside it.
    void ShowOutputProgress();

    UINT_PTR _watch_timer = 0;
    std::unique_ptr<VideoPlayee> _playee;
    // The one file a make rendered, when the device plays a file.
    std::string _rendered_file;
    int32_t _frames_sent = -1;
    bool _output_seen = false;
    bool _progress_shown = false;  // the player shows the output's progress
};

// Lets the make-movie window make this panel for tape and device output.
void InstallVideoConformer();
// The make-movie window's video output panel; made with its window when asked.
VideoConformer* GetVideoConformer(bool create);

}  // namespace fw
