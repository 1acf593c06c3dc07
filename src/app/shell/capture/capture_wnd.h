#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/capture/capture_window_link.h"
#include "app/uikit/skinned_window.h"
#include "platform/ui/command.h"

namespace fw {

class Capturer;
class DibDecoder;
class DiskSpace;
class KeepAwake;
class Player;

// The window that fills the capture mode: it opens the current capture device when the mode is
// entered, runs its live preview into the player's video window, asks for the file name and the
// longest capture, starts the capture, watches it on a timer, stops it when a stop condition holds
// and hands the captured file and its scenes to the album of captured scenes. While capturing the
// system is kept awake and the screen saver off. The DV and the analog face derive from it and add
// their controls; all of the capture logic is here.
//
// The capturer's own threads reach the window only by the two posted messages. UI thread only.
class CaptureWnd : public SkinnedWnd, public CaptureWindowLink {
public:
    enum State { kInactive = 0, kPrepared = 1, kPreviewing = 2, kStarting = 3, kCapturing = 4, kStopped = 5 };
    static constexpr UINT_PTR kPollTimer = 3039, kRefreshTimer = 3041, kLevelTimer = 3051,
                              kDeviceTimer = 3065;
    static constexpr UINT kPollMs = 200, kLevelMs = 100, kDeviceMs = 1000, kSlowRefreshMs = 2000,
                          kFastRefreshMs = 1000;
    static constexpr UINT kCaptureEndedMessage = 3053, kEngineMessage = 3081;
    static constexpr UINT kOptionsCommand = 2034;

    CaptureWnd();
    ~CaptureWnd() override;

    // ---- The window's own slots --------------------------------------------------------------------
    virtual BOOL Create(UINT id, const char* class_name, CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    // Enters (true) or leaves capture mode. True when the device could be opened.
    bool Activate(bool on) override;
    // Leaves capture mode; with `reopen_album` the album of captured scenes shows its file again.
    void Deactivate(bool reopen_album) override;
    CWnd* GetMessageWindow() override { return GetSafeHwnd() ? this : nullptr; }
    virtual void SetAppActive(bool active);
    virtual void Shutdown();
    virtual void UpdateDisplay(int unused = 0);
    virtual void StopCapture();
    virtual void SetCaptureFile(const std::string& path);
    virtual void UpdateControls() {}
    virtual void SetStopReason(const std::string& reason) { _stop_reason = reason; }
    virtual bool BeginCapture();
    virtual bool ChooseCaptureFile(CWnd* parent);
    virtual void InitializeDevice();
    virtual void StartMonitoring();
    virtual void StartCapture();
    virtual bool InitializeForCapture();
    virtual void DisableScreenSaver();
    virtual void UpdateCounters();
    virtual void CollectSceneThumbnails();
    virtual void StartPreview();
    virtual void StopPreview(int unused = 0);
    virtual void SetBusy(bool busy);
    virtual void UpdateLevels() {}
    virtual void OnBackground() {}
    virtual void RestoreScreenSaver();
    virtual void StopLevelTimer();
    virtual bool CanSplitScene();
    virtual bool IsCaptureDone();
    virtual std::string TakeStopReason();
    // The message for a recording that ended as `result` tells; empty for one that succeeded.
    static std::string StopReasonFor(HRESULT result);
    // The faces make themselves with their own id and class name, then their controls.
    virtual BOOL Create(CWnd* parent, int x, int y) = 0;

    // The capture device the window drives: the capture manager's current one.
    virtual Capturer* GetCapturer();

    // ---- Not virtual ----------------------------------------------------------------------------
    int GetState() const { return _state; }
    DiskSpace* GetDiskSpace();
    void UpdatePreviewWindow(bool wide);
    // The data rate and free space test before every capture; false (after telling the user) when
    // the drive cannot take the capture. `file`: the capture file that the test is for, when it is
    // not yet the window's.
    bool CheckCaptureDrive(const std::string& drive, const std::string& file = {});
    // The sustainable rate of the capture file's drive, in bytes per second.
    int64_t QueryDriveDataRate();
    LRESULT OnCaptureEnded();
    LRESULT OnEngineNotification(WPARAM wparam, LPARAM lparam);
    const std::string& GetCaptureFile() const { return _capture_file; }
    int GetMaxSeconds() const { return _max_seconds; }
    bool IsDeviceAllocated() const { return _device_allocated; }
    int GetDroppedShown() const { return _dropped_shown; }
    int GetCapturedShown() const { return _captured_shown; }
    bool IsScreenSaverHeld() const { return _saved_screen_saver >= 0; }

    // The capture dialog and the file choice, as the capture asks them; tests answer them instead.
    struct Questions {
        virtual ~Questions() = default;
        // False when cancelled; else the chosen path and the longest capture in seconds.
        virtual bool AskCapture(CaptureWnd& window, std::string& path, int& max_seconds) = 0;
    };
    void SetQuestions(Questions* questions) { _questions = questions; }

    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    std::string ToolTipText(HWND control) override;

    // Whether a file can be made in `folder`: a probe of a name no file there has is made and
    // removed again, so no file of the user's is touched.
    static bool CanWriteInto(const std::string& folder);
    // The drive as messages name it.
    static std::string DriveOf(const std::string& path);

protected:
    // The timer's work once it holds the lock and no other timer call runs.
    void HandleTimer(UINT_PTR id);
    void StartRefreshTimer(UINT period);
    Player* GetPlayer() const;
    void ShowMessage(const std::string& text, UINT flags);
    bool IsDvCaptureEngine();
    // The commands of the capture menu.
    void SetUpCommands();

    std::string _capture_file;
    int _saved_screen_saver = -1;
    UINT_PTR _refresh_timer = 0;
    UINT_PTR _poll_timer = 0;
    bool _slow_refresh = true;
    bool _refresh_pending = false;
    int _max_seconds = 0;
    UINT_PTR _device_timer = 0;
    int _state = kInactive;
    bool _split_requested = false;
    UINT_PTR _level_timer = 0;
    int _video_standard = -1;
    std::string _device_name;
    std::string _audio_device_name;
    std::recursive_mutex _lock;
    bool _device_allocated = false;
    std::string _stop_reason;
    std::unique_ptr<DibDecoder> _decoder;
    std::unique_ptr<DiskSpace> _disk_space;
    int _dropped_baseline = 0;
    bool _stopping = false;

    int _captured_shown = 0;
    int _dropped_shown = 0;
    int _frames_captured = 0;
    std::unique_ptr<KeepAwake> _keep_awake;
    Questions* _questions = nullptr;
};

// Lets the capture code reach the main view's capture window.
void InstallCaptureWindow();
// The system is going to sleep: a running capture ends, saying why; false when none runs.
bool StopCaptureForSuspend();
// Whether the capture window exists and is capturing.
bool IsCaptureWindowCapturing();
// Hands a command to the capture window; false, and the command not carried out, without one.
bool SendCommandToCaptureWindow(UINT command);
// Closes the capture window of the current capturer when one exists (stop, deactivate, free its
// preview), without making one; false when there is none.
bool CloseCaptureWindow();

}  // namespace fw
