#pragma once

// The make-movie panel that shares the movie on the web: it makes the movie as a small MPEG file,
// asks the video-sharing service for a video identifier and an FTP account, uploads the file and
// two JPEG thumbnails there on a worker thread, tells the service that the upload is complete and
// opens the service's page for the video in the browser.
//
// The account's password lives in this object's memory only: no trace line, status text or file
// ever holds it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/conformer.h"
#include "app/uikit/picon_wnd.h"
#include "platform/system/thread.h"
#include "resources/skin_ids.h"

namespace fw {

class FtpConnection;
class InternetSession;
class Settings;

// The service's settings, in the settings' "Web share" section.
namespace share_settings {
// The service's display name, its domain name.
std::string GetServiceName(Settings& settings);
void SetServiceName(Settings& settings, const std::string& name);
// The service's home address (scheme and host) that the default request addresses start with.
std::string GetServiceAddress(Settings& settings);
void SetServiceAddress(Settings& settings, const std::string& address);
// Whether the user lets the service and the upload go over plain connections (off by default):
// then the login that the service hands back crosses the network in the clear.
bool GetPlainTransfers(Settings& settings);
void SetPlainTransfers(Settings& settings, bool allowed);
}  // namespace share_settings

// The value of `key` in a service answer: the text after the key's first occurrence, without
// leading blanks and tabs, cut before the first "<", line feed or carriage return, without trailing
// white space; empty when the key is missing.
std::string ParseShareAnswer(const std::string& answer, const std::string& key);
// Whether an answer reports success: the word "success" stands in it, in any case, and not as part
// of a longer word ("unsuccessful" does not count).
bool ShareAnswerReportsSuccess(const std::string& answer);
// The seconds of movie that an account of `max_space_kb` kilobytes takes.
int32_t ShareAllowedSeconds(int32_t max_space_kb);

class ShareConformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10029;
    static constexpr UINT kSkin = ids::kSkinMakeVideoShare;
    static constexpr UINT kPreviewId = 2319;
    static constexpr UINT kThumbnailCommand = 2178;
    static constexpr UINT kThumbnailSkinId = 3027;
    // Posted by the upload thread when it has new status or progress for the panel.
    static constexpr UINT kUploadNotice = 0x8000 + 3081;
    static constexpr int kFtpPort = 21;
    static constexpr size_t kBlockSize = 4096;
    static constexpr int32_t kDefaultMaxSpaceKb = 10240;
    static constexpr int kThumbnailWidth = 100, kThumbnailHeight = 75;
    static constexpr const char* kAgent = "Talverne Reelhaven";

    ShareConformer();
    ~ShareConformer() override;

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    void LoadPanelSettings() override;
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    UINT GetCreateTextId() override { return 52273; }
    std::string GetReadyText() override;
    std::string GetDoneText() override;
    std::string GetRenderingText() override;
    std::string GetVideoDescription() override { return std::string(); }
    std::string GetAudioDescription() override { return std::string(); }
    void DrawTitles() override {}
    bool AskOutputFileName() override;
    void UpdateDefaultOutputName() override;
    void Step() override;
    double EstimateOutputSize() override;
    void StartRenderFile() override;
    bool RenderFileStep() override;
    bool StartUpload() override;
    bool UploadStep() override { return ApplyUploadNotice(); }
    bool StartPlayingResult() override { return false; }
    void Stop() override;
    std::string GetServiceName() override;
    std::string GetWebAddress() override;
    bool HasOptionsButton() override { return false; }
    bool HasPlayButton() override { return false; }
    bool HasWebButton() override { return true; }
    UINT GetPlayTextId() override { return 52132; }
    void MapTooltipId(int& id) override;

    // Command 2178: the player's position becomes the movie's thumbnail position.
    void OnThumbnailButton();

    // The full addresses of the service's requests; the string, else the home address and path.
    std::string GetRequestAddress(UINT string_id, const char* default_path);
    // The identifier request's query for a video, its size in bytes and its length in seconds.
    std::string MakeVideoIdQuery(const std::string& name, const std::string& description, int32_t size,
                                 double seconds);
    // The completion request's address for the thumbnail and MPEG file names.
    std::string MakeCompletionUrl(const std::string& thumbnail, const std::string& mpeg);
    // The name a file of the upload list gets on the server.
    std::string RemoteNameFor(const std::string& local_path) const;

    bool IsUploading() const { return _uploading.load() != 0; }
    const std::string& GetVideoId() const { return _video_id; }
    int32_t GetMaxSpaceKb() const { return _max_space_kb; }

protected:
    // The port of the service's FTP accounts.
    virtual int GetFtpPort() { return kFtpPort; }
    // Asks the service for a video identifier and an FTP account for `name`; false, with the
    // user told, when none is given or the movie is too long for the account.
    bool RequestVideoId(const std::string& name, const std::string& description, int32_t size, double seconds);
    // The output file's two thumbnails from the frame at the movie's thumbnail position.
    bool MakeThumbnails();
    void RedrawPreview();

private:
    DWORD UploadThread();
    bool Transfer(const std::string& local_path, const std::string& remote_name);
    // Hands a status string, the time left or the progress to the panel from the upload thread.
    void PostStatus(UINT string_id, bool highlight);
    void PostTimeLeft(int32_t seconds);
    void PostProgress(int32_t position_kb);
    void Notify();
    // Shows what the upload thread handed over; whether the upload still runs.
    bool ApplyUploadNotice();
    // Cancels a running upload and waits for its thread.
    void EndUpload();
    void CloseHandles();
    int32_t MovieSeconds();

    PiconWnd _preview;
    std::string _preview_name;
    DibButton _thumbnail_button;
    std::atomic<int32_t> _uploading{0};
    std::atomic<int32_t> _cancel{0};
    std::unique_ptr<InternetSession> _internet;
    std::unique_ptr<FtpConnection> _ftp;
    std::string _ftp_server, _ftp_user, _ftp_password, _video_id;
    std::vector<std::string> _upload_files;
    int32_t _max_space_kb = kDefaultMaxSpaceKb;
    int32_t _kb_before = 0;
    uint64_t _total_bytes = 0, _sent_bytes = 0;
    uint32_t _start_ms = 0;
    // Whether this make's file maker was started, so that the render step knows what to wait for.
    bool _rendering = false;
    // Read on the UI thread for the upload thread.
    std::string _language;
    std::string _completion_address;
    Thread _thread;
    // What the upload thread has for the panel: a status string or the time left (the newest
    // wins), and the progress.
    std::mutex _notice_lock;
    UINT _notice_string = 0;
    bool _notice_highlight = false;
    int32_t _notice_time_left = -1;
    std::atomic<int32_t> _notice_progress{-1};
    std::atomic<int32_t> _notice_range{-1};
    HWND _hwnd_for_thread = nullptr;
};

}  // namespace fw
