#pragma once

// The base of every make-movie output panel. The active panel owns the output format of its kind,
// watches the movie's clip list and, when the user presses its create button, runs the make: an
// optional batch capture, then rendering of the edited stretches through the movie's segment
// maker and joining them, or rendering the file in one pass; then the result plays. A 1000 ms
// timer steps the state machine; everything here runs on the UI thread and only polls the workers.
//
// A make never replaces the old output before it has finished: the file is written under a
// working name beside it and renamed over it last, so a failed or refused make leaves it as it was.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/disc/disk_space.h"
#include "app/disc/space_gauge.h"
#include "app/export/make_workers.h"
#include "app/foundation/notifier.h"
#include "app/foundation/timecode.h"
#include "app/model/movie_format.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/slider.h"
#include "app/uikit/x_static.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/atomic_file.h"

namespace fw {

class AudioMixer;
class Clip;
class ClipList;
class Movie;

enum MakeState : int32_t {
    OFF = 0,
    INITIALIZE = 1,
    IDLE = 2,
    START = 3,
    ERROR_STATE = 4,
    START_BATCH_CAPTURE = 5,
    BATCH_CAPTURING = 6,
    START_RENDER_SEGMENTS = 7,
    RENDER_SEGMENTS = 8,
    START_CONCATENATE_SEGMENTS = 9,
    CONCATENATE_SEGMENTS = 10,
    START_RENDER_FILE = 11,
    RENDER_FILE = 12,
    START_CONCATENATE_DISC_SEGMENTS = 13,
    CONCATENATE_DISC_SEGMENTS = 14,
    START_PLAYING_VIDEO = 15,
    PLAYING_VIDEO = 16,
    START_UPLOADING_VIDEO = 17,
    UPLOADING_VIDEO = 18,
    START_BURNING_DISC = 19,
    BURNING_DISC = 20,
};

class Conformer : public SkinnedWnd, public Subscriber {
public:
    // Timers and their periods.
    static constexpr UINT_PTR kStepTimer = 3040;
    static constexpr UINT_PTR kRefreshTimer = 3041;
    static constexpr UINT_PTR kVolumeTimer = 3042;
    static constexpr UINT_PTR kDeviceTimer = 3043;
    static constexpr UINT kStepPeriod = 1000;
    // Commands of the panel's buttons.
    static constexpr UINT kCreateCommand = 2180;
    static constexpr UINT kAbortCommand = 2185;
    static constexpr UINT kOptionsCommand = 2178;
    static constexpr UINT kMediaPlayerCommand = 2181;
    static constexpr UINT kRealPlayerCommand = 2186;
    static constexpr UINT kWebCommand = 2187;
    static constexpr UINT kMailCommand = 2189;
    static constexpr UINT kPlayCommand = 2179;
    static constexpr UINT kFolderCommand = 2318;
    // Controls of a panel's own that a make disables with the buttons.
    static constexpr UINT kWindowsMediaRadio = 2190;
    static constexpr UINT kRealMediaRadio = 2191;
    static constexpr UINT kPieId = 1994;
    // The play-back volume slider (0-1000) and its period of level and volume refresh.
    static constexpr UINT kVolumeSlider = 2183;
    static constexpr UINT kVolumePeriod = 100;
    // The slider's moves (wParam the slider, lParam the value) and a notice the panels ignore.
    static constexpr UINT kMasterVolumeMessage = 3025;
    static constexpr UINT kIgnoredMessage = 3056;
    // A make has begun, or a worker of the make has stopped or has begun to wait for the user: the
    // panel steps at once rather than at its next tick.
    static constexpr UINT kWorkerStoppedMessage = 3058;
    // Labels: the working folder, free and used space, size, status, result title, and the video
    // and audio captions and descriptions.
    static constexpr UINT kFolderLabel = 2744, kFreeCaption = 2745, kFreeValue = 2746, kUsedCaption = 2747,
                          kUsedValue = 2748, kSizeCaption = 2749, kSizeValue = 2750, kStatusCaption = 2751,
                          kStatusLabel = 2752, kResultTitle = 2753, kWindowsMediaTitle = 2754,
                          kRealMediaTitle = 2755, kAudioCaption = 2756, kVideoCaption = 2757,
                          kVideoDescription = 2758, kAudioDescription = 2759;
    // Below this many kilobytes free on a working drive a running make stops.
    static constexpr uint64_t kMinimumFreeKB = 2000;

    Conformer();
    ~Conformer() override;

    static const char* GetStateName(int32_t state);
    static bool IsWorkingState(int32_t state);
    int32_t GetState() const { return _state; }

    // ---- Lifecycle --------------------------------------------------------------------------------
    virtual void Reload();
    virtual void Activate(bool show);
    virtual void SetStatus(const std::string& text, bool highlight, bool redraw);
    // The output format as the panel describes it: compressor, size and rate; sound kind.
    virtual std::string GetVideoDescription();
    virtual std::string GetAudioDescription();
    virtual void LoadPanelSettings() {}
    virtual void Refresh();
    virtual std::string GetFileExtension();
    virtual std::string GetFileFilter();
    virtual UINT GetCreateTextId() { return 54208; }
    virtual void SetOutputFileName(const std::string& name);
    virtual bool AskOutputFileName();
    virtual int OnDeviceTimer() { return 0; }
    // A disc or card came into a drive, or went: hooks for panels that write to one.
    virtual int OnMediaArrived(const DEV_BROADCAST_VOLUME* device) { (void)device; return 1; }
    virtual int OnMediaRemoved(const DEV_BROADCAST_VOLUME* device) { (void)device; return 1; }
    virtual void ReadMovieFormat(ClipList* clips);
    virtual void OnCreate();
    virtual bool IsCreateEnabled() const { return _create_enabled; }
    // The make menu's create and stop: create as the create button, stop whenever a make works.
    void UpdateCreateCommand(CCmdUI* ui);
    void UpdateAbortCommand(CCmdUI* ui);
    virtual std::string GetReadyText();
    virtual std::string GetPlayingText();
    virtual std::string GetTemporaryFileName();
    virtual void Shutdown();
    virtual void SetState(int32_t state);
    virtual void Fail(const std::string& message);
    virtual void UpdateDefaultOutputName();
    virtual std::string GetPlayFileName() { return GetOutputFileName(); }
    virtual bool IsSourceFileName(const std::string& name);
    virtual void Step();
    virtual bool PrepareOutputFile();

    // ---- Sizes and space ---------------------------------------------------------------------------
    virtual double EstimateOutputSize();
    virtual double EstimateTotalSize() { return EstimateOutputSize() + EstimateTemporarySize(); }
    virtual double EstimateTemporarySize();
    // The copied stretches at their sources' rates plus the rendered segments at the format's.
    double EstimateSizeFromSegments();
    double EstimateClipListSize(ClipList* clips);
    // A rendered segment's own format, else the clip's media file, else the output format.
    double GetClipBytesPerSecond(Clip* clip, int stream);
    // True until a result is made; then whether the estimate is within `tolerance_percent` of the
    // measured size (the deviation in whole percent when asked).
    bool IsEstimateClose(int tolerance_percent, int* deviation_percent);
    virtual int GetSecondsRemaining();
    virtual double MeasureOutputSize();
    virtual void BeginProgress();
    virtual void EndProgress();
    virtual void Stop();
    virtual bool CheckSpaceWhileMaking();
    virtual void EnableControls(bool enable);
    // The movie window, the top bar, the make-movie bar and the main menus.
    void EnableSurroundings(bool enable);
    virtual void ApplyFormat(const MovieFormat& format) { SetOutputFileName(format.GetName()); }
    virtual void CommitFormat(MovieFormat& /*format*/) { _measured_size = 0; }
    virtual std::string GetOutputFileName() { return _format.GetName(); }
    virtual UINT GetSaveTitleId() { return 52111; }
    virtual std::string GetDoneText();
    virtual std::string GetRenderingText();
    virtual std::string FixExtension(const std::string& path);
    virtual bool ValidateFormat(const MovieFormat& format);
    virtual bool CheckDiskSpace();
    virtual std::string GetDiskMessage() { return _disk_message; }
    virtual double GetBytesPerSecond(const MovieFormat& format, int stream);

    // ---- The make -----------------------------------------------------------------------------------
    virtual void StartMake();
    // Whether the make writes the output file, which it then does through a working file of its
    // own; a disc's make writes its pieces and image elsewhere.
    virtual bool MakesOutputFile() const { return true; }
    virtual void UpdateIdle();
    virtual bool Initialize(bool clear_status);
    // Re-captures the movie's offline clips from tape through the batch capture the capture code
    // installs; false at once without it. A capture that fails fails the make: the movie is never
    // made of the preview clips it was to replace.
    virtual bool StartBatchCapture();
    virtual bool BatchCaptureStep();
    virtual bool StartRenderSegments();
    virtual bool UsesSegments(SegmentJob* maker);
    // Whether a make in `format` renders the planned segments and joins them with copied pieces,
    // rather than rendering the whole movie in one run.
    static bool JoinsSegments(SegmentJob* maker, const MovieFormat& format);
    virtual bool SegmentStep(SegmentJob* maker);
    virtual bool UsesSegmentsForFile() { return UsesSegments(GetSegmentMaker()); }
    virtual bool StartConcatenate();
    virtual bool ConcatenateStep();
    virtual void StartRenderFile();
    virtual bool RenderFileStep();
    virtual bool StartUpload() { return false; }
    virtual bool UploadStep() { return false; }
    virtual bool StartPlayingResult() { return false; }
    virtual bool IsPlayingResult() { return false; }
    virtual void StopPlayingResult() {}
    virtual bool StartBurningDisc() { return false; }
    virtual bool BurnStep() { return false; }
    virtual bool FinishConcatenate();
    virtual bool FinishFile();
    virtual bool OnMakeComplete() { return true; }
    virtual bool IsResultMade() { return _result_made != 0; }
    virtual bool IsMakeBlocked() { return false; }
    virtual bool IsMpegPanel() { return false; }

    // ---- Workers ------------------------------------------------------------------------------------
    // The movie's segment maker, and the file maker and concatenator, made on first use.
    virtual SegmentJob* GetSegmentMaker();
    FileJob* GetFileMaker();
    FileJob* GetConcatenator();

    // ---- Finishing actions ----------------------------------------------------------------------------
    virtual std::string GetServiceName() { return std::string(); }
    virtual std::string GetWebAddress() { return std::string(); }
    void OnMediaPlayer();
    void OnRealPlayer();
    void OnMail();
    void OnWeb();
    // The desktop's opener, else the player registered by path; the file is one argument.
    static bool OpenInMediaPlayer(const std::string& path);
    // The e-mail program with the file attached; a missing file or a failed start says so.
    bool MailFile(const std::string& path);
    // A registered command's words, quotes removed.
    static std::vector<std::string> SplitCommand(const std::string& command);
    // The stream player's registered open command up to its "%1", then the file as its own word.
    static std::vector<std::string> StreamPlayerCommand(const std::string& open_command, const std::string& path);

    // The cancel command while a make runs: asks, then stops the make.
    virtual void OnAbort();
    bool ConfirmAbort();
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // ---- Play-back volume ------------------------------------------------------------------------------
    // The mixer that plays the computer's sound.
    virtual AudioMixer* GetPlaybackMixer();
    // Whether the panel plays to a device whose sound it can set: only then are the volume slider
    // and the level meter shown and refreshed.
    virtual bool HasPlaybackControls() { return HasPreviewPlayee(); }
    // 0-1000: moves the slider, keeps the value in the settings and applies it.
    void SetMasterVolume(int volume);
    int GetMasterVolume() const { return _master_volume; }
    // The play-back mixer's volume in percent (a tenth of `volume`); false when it cannot be set.
    virtual bool ApplyVolume(int volume);
    // The play-back level and volume, 0-1000; false without play-back controls or an answer.
    bool GetLevel(int& level);
    bool GetVolume(int& volume);
    // The meter shows the level, and the slider, unless it is being dragged, the volume.
    void UpdateVolumeDisplay();
    // The play-back button, slider and meter, for a panel that plays to a device; else hidden.
    void ShowPlaybackControls();

    // Clip-list notifications.
    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    // ---- Controls and display ----------------------------------------------------------------------
    // The base part of every panel's own InitializeSkin, run once the panel's skin is loaded: the
    // labels, the buttons its hooks ask for, the play-back controls and the disk pie. False without
    // a skin or when a required control cannot be made.
    bool InitializeSkin() override;
    virtual void DrawStatus();
    virtual void DrawTitles();
    virtual void DrawResultTitle();
    // The two stream kinds' names, "Windows Media" and "RealMedia", on their labels.
    void DrawMediaTitles();
    virtual void CreateDiskMeter();
    // Maps a control id to the id of its tool tip's string; the base keeps it.
    virtual void MapTooltipId(int& /*id*/) {}
    // The tool tip of a control: its string with line breaks made blanks, at most 299 characters;
    // empty when the string is missing.
    std::string GetToolTipText(int control_id);
    static std::string ToolTipFromString(std::string text);
    std::string ToolTipText(HWND control) override { return GetToolTipText(::GetDlgCtrlID(control)); }
    bool LongToolTips() const override { return true; }
    using SkinnedWnd::OnNotify;
    virtual bool HasFolderButton() { return false; }
    virtual bool HasOptionsButton() { return true; }
    virtual bool HasMediaPlayerButton() { return false; }
    virtual bool HasRealPlayerButton() { return false; }
    virtual bool HasMailButton() { return false; }
    virtual bool HasWebButton() { return false; }
    virtual bool HasPlayButton() { return true; }
    virtual UINT GetPlayTextId() { return 52131; }
    // Only the panel that plays to a device has a preview playee.
    virtual bool HasPreviewPlayee() { return false; }
    virtual void ShowOptions() {}
    // The make-movie options sheet on its page `page` (1 tape to 6 disc); true when it closed with OK.
    bool ShowOutputOptions(int page);
    static bool IsRealPlayerInstalled();
    void SetResultTitle(const std::string& name);

    // ---- Disk display --------------------------------------------------------------------------------
    void RefreshDiskInfo();
    virtual void DrawFreeSpace();
    virtual void DrawSizeEstimate();
    void DrawTemporaryFolder();
    // The working folder's mount point, as the panel names the drive of its working files.
    std::string GetTemporaryDrive();
    void OnBrowseFolder();
    void SetTemporaryFolder(const std::string& path);
    // "%.1f MB" below 10000 (unless the smallest screen), else whole megabytes.
    static std::string FormatMegabytes(double free_mb, double used_mb, double value, int screen_size_index);
    double MeasureTotalSize();

    // For the status line and tests.
    const std::string& GetStatusText() const { return _status_text; }
    bool IsStatusHighlighted() const { return _status_highlight; }
    MovieFormat& GetFormat() { return _format; }
    ClipList* GetMakeList() const { return _make_list.Get(); }
    int32_t GetTotal() const { return _total; }
    int32_t GetProgress() const { return _progress; }
    double GetMeasuredSize() const { return _measured_size; }

protected:
    // The play-back button and the result title, hidden; false when the skin lacks their marks.
    bool CreatePlaybackControls();
    // The format lines of a panel that shows them: captions and the two descriptions.
    virtual void DrawFormat();
    // The video and audio captions and descriptions, for the panels that show the format.
    void CreateFormatLabels();
    // A label of the display, hidden, on the skin's window reference of `key`.
    bool CreateLabel(UINT id, uint32_t key);
    XStatic* Label(UINT id);
    // The movie the panel makes; the current document unless a test hands one over.
    virtual Movie* GetMovie();
    ClipList* GetMovieClipList();
    virtual std::unique_ptr<FileJob> CreateFileMaker();
    virtual std::unique_ptr<FileJob> CreateConcatenator();
    // The sources of `clips` that cannot give them what a make reads, named in one text for the
    // user; empty when every one can.
    virtual std::string UnreadableSources(const ClipList& clips);
    // A picture that the workers could not decode would be black in the movie: the make fails,
    // naming it. True when it did.
    bool FailOnUnreadPictures();
    // Fails the make, naming them, when `job`'s graph could not read some of the movie's files,
    // which it would have made into black pictures or silence; false when it read them all.
    bool FailOnUnconnectedSources(FileJob* job);
    void StopWorkers();
    // Opens a web address in the desktop's browser; anything but an http or https address is refused.
    virtual bool OpenWebAddress(const std::string& address);
    // The movie's name as the default output names take it: its title, else its path, else the
    // settings' movie file, else the default project name.
    std::string GetMovieName();
    // An open-file dialog for a finished file; false on cancel.
    bool AskFinishedFile(UINT title_id, std::string& path);
    void FollowRenderPosition(Timecode position);
    // Shows `_progress` on the player's progress bar; with `range`, its range becomes `_total` first.
    void ShowProgressBar(bool range);
    void MemoryLog(const char* line);
    // The name the workers write while a make runs; renamed to the output when it has finished.
    std::string GetWorkingFileName();
    // Puts the finished working file in the output's place; false with the failure shown.
    bool CommitWorkingFile();
    void DiscardWorkingFile();
    // `_format` as the workers get it: named with the working name while a make runs.
    MovieFormat MakingFormat();

    MovieFormat _format;
    RefPtr<ClipList> _make_list;
    double _measured_size = 0;
    int32_t _made_movie_length = 0;
    std::string _made_file_name;
    std::string _result_title;
    std::string _last_movie_name;
    std::string _pending_message;
    std::string _disk_message;
    std::unique_ptr<DiskSpace> _temp_space;
    std::unique_ptr<FileJob> _file_maker;
    std::unique_ptr<FileJob> _concatenator;
    ClipList* _subscribed = nullptr;
    int32_t _movie_position = 0;
    bool _reinit = false;
    bool _play_chosen = false;
    bool _restore_preview = false;
    bool _follow_render = false;
    bool _in_step = false;
    bool _create_enabled = false;
    int _result_made = 0;
    int32_t _total = 0;
    int32_t _completed = 0;
    int32_t _progress = 0;
    int32_t _progress_at_start = 0;
    uint32_t _start_time = 0;
    double _phase_fraction = 0;
    std::string _status_text;
    bool _status_highlight = false;
    std::string _create_caption;
    // The output path a running make writes to under its working name; empty when none runs.
    std::string _making_output;
    std::unique_ptr<WorkingFile> _working;  // held for as long as that make runs
    std::unique_ptr<class KeepAwake> _keep_awake;
    bool _realplayer_available = false;
    int _master_volume = 750;
    Slider _volume_slider;
    Meter _level_meter;
    DibButton _create_button, _abort_button, _folder_button, _options_button, _media_player_button,
        _real_player_button, _mail_button, _web_button, _play_button;
    // The labels of the status line, the disk and size display, the result title and the format
    // lines, by control id from 2744.
    std::array<XStatic, 16> _display_labels;
    SpaceGaugePie _pie;

private:
    int32_t _state = OFF;
};

// Batch capture of a movie's offline clips, installed by the capture code: Start with the movie's
// clips and the make's format (false: nothing to capture), then Step until it answers false. When
// it has ended, `failure` says why it could not capture everything, and is empty when it did.
class BatchCaptureService {
public:
    virtual ~BatchCaptureService() = default;
    virtual bool Start(Conformer& conformer, ClipList* clips, const MovieFormat& format) = 0;
    virtual bool Step(Conformer& conformer, std::string& failure) = 0;
};
void InstallBatchCaptureService(BatchCaptureService* service);
BatchCaptureService* GetBatchCaptureService();

}  // namespace fw
