#pragma once

// The make-disc panel of the make-movie window: the output panel for a VCD, SVCD or DVD. It applies
// the disc settings to its output format, shows the disc's capacity, the movie's time on it and the
// time left, checks the movie before a make, hands the planned disc to the disc creation worker for
// compiling and burning and polls it, and watches the recorder for an inserted disc.
//
// Its capacity and estimate operations turn the make-disc settings into numbers: the capacity of
// the target medium, the estimated size of the disc and of the project folder, the video data rate
// that fills the disc, the audio mode the installed encoders allow and the time that still fits.
// The options page and the worker use them too; the estimates are cached until the next plan.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/disc/disc_creater.h"
#include "app/disc/space_gauge.h"
#include "app/export/disc_segment_maker.h"
#include "app/export/conformer.h"
#include "app/uikit/x_static.h"
#include "resources/skin_ids.h"

namespace fw {

class DiscRecorder;
class FolderLock;
struct DiscInfo;

class DiscConformer : public Conformer, public DiscMakeHost {
public:
    static constexpr UINT kWindowId = 10030;
    static constexpr UINT kSkin = ids::kSkinMakeDisc;
    static constexpr UINT kDiscMeterId = 1989;
    static constexpr UINT kFirstInfoLabel = 2760;
    static constexpr UINT_PTR kDiscWatchTimer = 3043;
    static constexpr UINT kDiscWatchPeriod = 6000;
    // The stored "Disc type" values.
    static constexpr int kVcd = 1, kSvcd = 2, kDvd = 3;

    DiscConformer();
    ~DiscConformer() override;

    bool MakesOutputFile() const override { return false; }

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;
    void Activate(bool show) override;
    UINT GetCreateTextId() override { return 52632; }
    UINT GetSaveTitleId() override { return 52632; }
    std::string GetReadyText() override { return GetIdleText(); }
    std::string GetIdleText();
    bool HasFolderButton() override { return true; }
    bool HasPlayButton() override { return false; }
    bool AskOutputFileName() override { return true; }
    bool CheckDiskSpace() override { return true; }
    void ShowOptions() override;
    void MapTooltipId(int& id) override;
    void ReadMovieFormat(ClipList* clips) override;
    void LoadPanelSettings() override;
    int OnDeviceTimer() override;
    int OnMediaArrived(const DEV_BROADCAST_VOLUME* device) override;
    int OnMediaRemoved(const DEV_BROADCAST_VOLUME* device) override;
    void OnCreate() override;
    // The plan starts and ends with fresh estimates.
    bool Initialize(bool clear_status) override;
    void SetState(int32_t state) override;
    bool StartBurningDisc() override;
    // The disc's sections and menus are rendered whole by the disc segment maker, never joined
    // into one file.
    SegmentJob* GetSegmentMaker() override;
    bool UsesSegments(SegmentJob* maker) override { return maker != nullptr; }
    // The rendered pieces go to the disc as they are: nothing is joined, and no join is counted in
    // the make's work.
    std::unique_ptr<FileJob> CreateConcatenator() override { return nullptr; }
    bool StartConcatenate() override { return true; }
    bool ConcatenateStep() override { return false; }
    bool BurnStep() override;
    bool OnMakeComplete() override;
    // A cancel while the worker waits for a disc keeps the made image and says so.
    void OnAbort() override;
    // While the worker waits for a disc no time left is shown: it depends on the user.
    int GetSecondsRemaining() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    bool IsMakeDone() const { return _make_done != 0; }
    // A movie changed after its disc was made is a movie whose disc is still to be made: the
    // space it needs counts again, and the panel is ready for it.
    void OnNotify(Notifier* notifier) override;
    using Conformer::OnNotify;
    // After a disc is made the status line keeps the worker's last word ("image ready", "all
    // copies done") until the panel is shown again or the next make starts.
    bool IsResultMade() override { return IsMakeDone(); }
    // An over-full disc is said on the status line before the user presses the create button.
    bool IsMakeBlocked() override { return IsDiscOverfull(); }
    bool CanPreviewDisc() const { return true; }
    // The make's image is ready and its worker waits for a disc it may write.
    bool IsWaitingForDisc() { return _creater && _creater->IsWaitingForDisc(); }

    // ---- Checks before a make ------------------------------------------------------------------------
    // 0 = go, 1 = a problem was shown.
    int CheckBeforeStart();
    bool CheckProjectVolume(bool quiet);
    bool IsDiscOverfull() { return GetRemainingBytes() < 0; }
    bool HasProjectSpace();
    // The project folder's estimated size when the make is done: what rendering needs and the image.
    double GetProjectFolderSize();
    // Bytes of that already in the project folder: rendered files and the disc's image folder.
    double GetExistingSize();
    // What the make still needs on the project drive; 0 after a completed make.
    double GetSpaceNeeded();
    // The number of menu pages and content runs of the movie; false when it has no content.
    static bool CountEntries(ClipList& clips, bool dvd, int& entries);

    // ---- Capacity, sizes and rates ---------------------------------------------------------------------
    static int GetMinimumVideoRate(int type);
    static int GetMaximumVideoRate(int type, bool cbr);
    // Sectors of a stored media value; the DVD default for a DVD project.
    static int64_t GetCapacityForMediaType(int media, int disc_type);
    // The stored media value of a recorder's medium kind: 0 when the recorder cannot write it.
    static int StoredMediaType(int recorder_kind, bool supported);
    double GetDiscCapacity();
    double GetUsableCapacity();
    static std::string FormatSize(int disc_type, double bytes);
    std::string GetCapacityText();
    std::string GetDiscTypeText();
    double EstimateDiscSize() override;
    double EstimateDiscSize(double* menu_bytes);
    double EstimateImageSize() override;
    double GetRemainingBytes();
    int GetMovieSeconds();
    int GetRemainingSeconds();
    int GetTotalSeconds() { return GetMovieSeconds() + GetRemainingSeconds(); }
    int GetFittingSeconds(int disc_type, double capacity, int quality, int custom_rate, bool prefilter,
                          bool draft, int audio_mode, bool cbr);
    int SelectVideoRate(int disc_type, double capacity, int quality, int custom_rate, int audio_mode,
                        bool cbr);
    void BuildFormat(MovieFormat& format, int disc_type, double capacity, int quality, int custom_rate,
                     bool prefilter, bool draft, int audio_mode, bool cbr);
    int ComputeVideoRate(int disc_type, double capacity, bool mpeg_audio, bool cbr);
    // The rate that spends `budget` bytes on `seconds` of video after `fixed` bytes, kept within
    // the disc type's limits.
    static int RateForBudget(int disc_type, bool cbr, double budget, double fixed, double seconds);
    void ResetDiscInfo();
    void ResetEstimates();
    void ChooseAudioMode();
    // For tests: the next audio-mode choice asks for the installed encoders again.
    static void ForgetInstalledEncoders();
    // Mode 3 only with the surround encoder, 2 only with the stereo one; else 2 when the stereo
    // encoder is there, else MPEG audio on PAL and PCM on NTSC; a CD keeps MPEG audio.
    static int AudioModeFor(int disc_type, int stored, bool has_surround, bool has_stereo, bool pal);
    void ApplyDiscSettings(MovieFormat& format);
    int MapMediaType(const DiscInfo* info);
    void PrepareRecorder();
    void ReadInsertedDisc();
    int GetDeviceRecorderIndex(const std::string& device_path);
    // Frames on the disc: the menus' frames and the sections'.
    int32_t GetDiscDuration();
    // A menu's frames on the disc: a page each for a still DVD menu with nothing to play under it,
    // else its length for every page.
    int32_t MenuFrames(Clip* menu_clip);
    // The menus' length for every page.
    int32_t GetMenuFrames();

    // ---- Sizes of clips and of the disc's sections ----------------------------------------------------
    // Bytes a clip takes on the disc in its own format; a menu for each page, a still one its sound
    // and a picture.
    double EstimateClipBytes(Clip* clip);
    struct ClipBytes {
        double menus = 0, others = 0;
    };
    ClipBytes SumClipBytes(ClipList* list);
    struct DiscWalk {
        double total = -1.0;   // bytes of the sections, video and sound
        int32_t to_encode = 0;  // frames encoded for the disc
        int32_t frames = 0;     // frames of the sections
        double copied = 0;      // bytes taken over from the movie's files
    };
    // Cuts each section into pieces against the stretches the segment maker renders: a piece where
    // one starts is encoded whole, else it runs to the next one or to the end of the movie clip
    // under it and is copied from that clip, or encoded where no clip is. `video_rate` gives the
    // bytes per second of a piece's clip (none for an encoded gap); after each section its sound.
    static DiscWalk WalkSections(const std::vector<DiscSegmentMaker::Section>& sections, ClipList* rendered,
                                 ClipList* movie, const std::function<double(Clip*)>& video_rate,
                                 double audio_rate);
    // The walk over the movie's sections (cached).
    DiscWalk WalkDiscSegments();
    // The project folder's share for the make: the movie's rendered stretches and the sections.
    double EstimateRenderSize();
    bool HasImageFolder(int disc_type);
    std::string GetImageFolder(int disc_type);

    // ---- DiscMakeHost ----------------------------------------------------------------------------------
    uint64_t GetProjectFreeKB() override;
    std::string GetNoSpaceText() override;
    std::string GetProjectFolder() override;
    std::string HeldProjectFolder() override;
    int ShowMessage(const std::string& text, unsigned style) override;
    void OnWorkerIdle() override;
    void OnWorkerWaiting() override;

    void RefreshDiscInfo();
    void UpdateIfChanged();
    // The panel's size lines tell the space the disc image still needs on the project's drive.
    void DrawSizeEstimate() override;
    void ShowSpaceNeeded();
    DiscCreater* GetCreater();
    // For tests: the recorder the panel uses (the process's when none is given).
    void SetRecorder(DiscRecorder* recorder) { _recorder = recorder; }
    const std::string& GetLabelText(int index) const { return _label_texts[size_t(index)]; }

private:
    DiscRecorder* Recorder();
    int StoredDiscType();
    double DiscFactor(int disc_type) const { return disc_type == kDvd ? 0.98 : 0.95; }
    double Budget(int disc_type, double usable) const;
    void SetLabel(int index, const std::string& text, COLORREF colour);
    // Holds the project folder for this make; false, the make failed with the reason, when another
    // make holds it.
    // False, with the make failed naming the folder and why, when a working folder takes no files.
    bool WorkingFoldersTakeFiles();
    bool LockProjectFolder();

    SpaceGaugePie _disc_meter;
    std::array<XStatic, 6> _labels;
    std::array<std::string, 6> _label_texts;
    std::string _status_text;
    // The window that hears from the worker's thread that a make is over.
    std::atomic<HWND> _worker_window{nullptr};
    int _make_done = 0;
    // Cancel was pressed during the compile or the burn: the panel waits on its timer for the worker.
    bool _abort_pending = false;
    // The project folder's lock, held while a make runs: a second make, of this program or another,
    // would write the same working files.
    std::unique_ptr<FolderLock> _make_lock;
    std::string _make_folder;  // the folder `_make_lock` holds
    int _shown_media_type = -1;
    double _shown_needed = -1;
    // The time left and the movie's time, in seconds, as last shown.
    std::pair<int, int> _shown_times{-1, -1};
    bool _timer_running = false;
    DiscRecorder* _recorder = nullptr;
    bool _recorder_fetched = false;
    // The frames of work planned for the disc's compile and burn, counted in `_total` from the
    // start, so that the bar shows the share of the whole make done.
    int32_t _disc_share = 0;
    std::unique_ptr<DiscCreater> _creater;
    std::unique_ptr<DiscSegmentMaker> _disc_maker;
    bool _has_surround = false, _has_stereo = false;
    std::recursive_mutex _estimate_lock;
    double _disc_size = -1.0, _menu_size = -1.0, _render_size = -1.0;
    DiscWalk _walk;
};

}  // namespace fw
