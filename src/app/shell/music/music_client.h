#pragma once

// The program's one client of the music engine. It starts the engine on first use (the object
// engine first, the older one only when that fails), keeps the browsing selection (grouping list,
// style, song, version list, the loaded item), turns a request (style, song, version, length) into
// a new sound file in the project's auxiliary folder, plays previews, follows media changes and
// reports failures. The music generator tool is its face; generated-music clips ask it for their
// files. UI thread, except the export, which runs on the progress dialog's worker.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/timecode.h"
#include "app/uikit/progress_dialog.h"
#include "common/interfaces/music_engine.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "platform/ui/command.h"

namespace fw {

namespace music {
class SPresto;
class SRequestStruct;
}  // namespace music

class MusicGeneratorTool;
class ZudavEzedoro;

// Receives the player's events; it needs none of them.
class SPlaybackSink final : public ComObject<IPlaybackNotify> {
public:
    explicit SPlaybackSink(ZudavEzedoro* owner) : _owner(owner) {}
    HRESULT PositionChanged(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    HRESULT Ended(int32_t) override { return 0; }
    void SetOwner(ZudavEzedoro* owner) { _owner = owner; }

private:
    ZudavEzedoro* _owner;
};

// Progress of an export into its progress dialog; after a cancel it stops the export.
class SExportingSink final : public ComObject<IProcessNotify> {
public:
    SExportingSink(ZudavEzedoro* owner, ProgressDlg* dialog) : _owner(owner), _dialog(dialog) {}
    HRESULT Progress(float done) override;
    HRESULT Status(int32_t) override { return 0; }

private:
    ZudavEzedoro* _owner;
    ProgressDlg* _dialog;
};

// Progress and end of a preview download, into the tool.
class SDownloadingSink final : public ComObject<IProcessNotify> {
public:
    SDownloadingSink(ZudavEzedoro* owner, MusicGeneratorTool* tool) : _owner(owner), _tool(tool) {}
    HRESULT Progress(float done) override;
    HRESULT Status(int32_t status) override;
    void SetTool(MusicGeneratorTool* tool) { _tool = tool; }

private:
    ZudavEzedoro* _owner;
    MusicGeneratorTool* _tool;
};

class ZudavEzedoro : public CCmdTarget, public ProgressDlgCallback {
public:
    // Kinds of SelectItem.
    enum SelectKind {
        kSelectSong = 1,
        kSelectStyle = 3,
        kSelectSecondGrouping = 4,
        kSelectFirstGrouping = 5
    };
    enum EngineKind { kNoEngineYet = 0, kOlderEngine = 1, kObjectEngine = 2, kNoEngine = -1 };
    enum RestartCode { kNoRestart = 0, kMediumArrived = 1, kMediumRemoved = 2, kRefresh = 3 };
    static constexpr const char16_t* kProductName = u"Talverne Framewell";
    static constexpr const char16_t* kMakerId = u"TLVFRMWELL";
    static constexpr const char* kFallbackStyle = "Talverne 1";
    static constexpr const char* kHardDisk = "HardDisk";

    ZudavEzedoro();
    ~ZudavEzedoro() override;
    ZudavEzedoro(const ZudavEzedoro&) = delete;
    ZudavEzedoro& operator=(const ZudavEzedoro&) = delete;

    // ---- Engine start and state ----------------------------------------------------------------
    int GetEngineKind();
    IMusicEngine* GetEngine();
    music::SPresto* GetPresto();
    void ApplyLibraryMode();
    void SetLibraryMode(int mode);
    void SetContentKind(int index);
    void SetBrowseMode(int mode) { _browse_mode = mode == 1 ? 1 : 0; }
    int GetBrowseMode() const { return _browse_mode; }
    int GetLibraryMode() const { return _library_mode; }

    // ---- Browsing --------------------------------------------------------------------------------
    void GetNames(std::vector<std::string>& names, Timecode length, const std::string& style,
                  const std::string& song);
    IUnknown* SelectItem(int kind, const std::string& name, int seconds = 0);
    void ClearSong();
    bool CanDownloadPreview();
    bool CanAcquireSong(int busy);
    HRESULT AcquireSong();
    bool IsSongMediumPresent();
    std::string GetSongMediumName();
    void ResyncGroupingList();
    void ResyncStyle();
    void ResyncVersions(int seconds);
    void SetSong(IMusicSong* song, int seconds);
    void SetPlayerItem(IMusicItem* item);
    void SetVersionList(IMusicVersionList* list);

    // ---- Preview ---------------------------------------------------------------------------------
    int StartPreview(const std::string& style, const std::string& version, Timecode length);
    int StopPreview();
    bool IsPreviewing();
    int PlayPreviewItem();
    void OnDownloadFinished(int status);
    bool IsDownloading() const { return _downloading != 0; }

    // ---- Generation ------------------------------------------------------------------------------
    std::string GenerateFile(std::string& style, const std::string& song, std::string& version,
                             Timecode length, const std::string& disc_id, const std::string& disc_title);
    int ExportPlayerItem(std::string& path);
    std::string NewOutputFileName();
    void Run(ProgressDlg* dialog) override;
    void Cancel(ProgressDlg* dialog) override;

    // ---- Library discs and media ------------------------------------------------------------------
    void OnMediaArrival(uint32_t unit_mask);
    void OnMediaRemoval(uint32_t unit_mask);
    void ShowAbout();
    int CheckLibraryDisc();
    int GetLibraryDiscIdentity(std::string& id, std::string& title);
    std::string FindLibraryDrive(int& index);
    bool IsLibraryRoot(const std::string& root);
    bool FindLibraryDisc(const std::string& id, const std::string& title);
    void ReleaseEngine();

    int GetRestartCode() const { return _restart_code; }
    void SetRestartCode(int code) { _restart_code = code; }
    bool IsSongSelected() const { return _song != nullptr; }
    MusicGeneratorTool* GetTool() const { return _tool; }
    void SetTool(MusicGeneratorTool* tool);
    const std::string& GetOutputPath() const { return _output_path; }
    static int LanguageCode(const std::string& language);
    // Samples at 44100 Hz of a length, by whole frames of its rate.
    static uint32_t SamplesOf(Timecode length);

private:
    bool StartObjectEngine();
    void ReleaseStartObjects();
    void ReleaseSelection();
    IMusicGrouping* BrowseList() const;
    music::SRequestStruct& Request();
    int UnitMaskDrive(uint32_t unit_mask) const;

    int _engine_failed = 0;
    int _engine_kind = kNoEngineYet;
    ComPtr<IMusicEngine> _engine;
    ComPtr<IMusicGrouping> _first_grouping;
    ComPtr<IMusicGrouping> _second_grouping;
    ComPtr<IMusicStyle> _style;
    ComPtr<IMusicVersionList> _versions;
    std::map<std::string, int16_t> _song_positions;
    std::map<std::string, int16_t> _version_positions;
    int _browse_mode = 0;
    int16_t _style_position = 0;
    int _library_mode = 2;
    int _content_kind = 1;
    ComPtr<IMusicSong> _song;
    ComPtr<IMusicItem> _player_item;
    ComPtr<IMusicItem> _preview_item;
    ComPtr<IMusicPlayer> _player;
    ComPtr<SPlaybackSink> _playback_sink;
    ComPtr<IConnectionPoint> _connection_point;
    ComPtr<SDownloadingSink> _download_sink;
    ComPtr<IUnknown> _download;
    MusicGeneratorTool* _tool = nullptr;
    DWORD _advise_cookie = 0;
    std::string _output_path;
    int _restart_code = kNoRestart;
    int _song_can_be_acquired = 0;
    int _downloading = 0;
    std::string _song_medium_name;
    std::unique_ptr<music::SPresto> _presto;
    std::string _usage;
    std::string _library_disc_root;
    std::string _enablers_folder = "Library Enablers";
    std::string _sound_folder = "Sound Files";
    int _library_mode_pending = 0;
    std::string _library_disc_id = kHardDisk;
    std::string _library_disc_title;
    int _drive_index = 0;
    std::unique_ptr<music::SRequestStruct> _request;
    std::atomic<bool> _export_cancelled{false};
};

// The main view's client; with `create`, made on first use when the main view has not made it.
ZudavEzedoro* GetZudavEzedoro(bool create = true);
// The main view makes and deletes its client (tests too).
void SetZudavEzedoro(std::unique_ptr<ZudavEzedoro> client);

}  // namespace fw
