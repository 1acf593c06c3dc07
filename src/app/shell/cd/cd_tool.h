#pragma once

// The toolbox's CD tool: puts a track of an audio CD into the movie's music track and gives a CD
// clip another disc or track. It watches the drive once a second while it is shown, asks for the
// title of a disc it has not seen, and remembers every named disc with its tracks in the settings,
// so that a disc's tracks can be chosen also when the disc is not in the drive. UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/tools/trimmer_tool.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/x_static.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class CdDevice;

class CdTool : public MediaTool {
public:
    static constexpr UINT kWindowId = 10017;
    static constexpr uint32_t kSkin = ids::kSkinToolCd;
    static constexpr UINT kTitleLabel = 1099, kTrackLabel = 1100, kAddButton = 1101, kTitleList = 1102,
                          kTrackList = 1103;
    static constexpr UINT kTimer = 3038, kTimerMs = 1000;
    static constexpr int kMusicTrack = 4;
    enum DiscState { kIdle = 0, kInUse = 1, kNoDisc = 2, kNaming = 3 };

    CdTool();
    ~CdTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using MediaTool::Create;
    bool InitializeSkin() override;
    int GetClipKind() const override;
    bool IsAudioTool() const override { return true; }
    void Activate(bool active, bool following) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    // The preview clip of the chosen track while no CD clip of the movie is current.
    Clip* GetOwnClip() override { return GetPreviewClip(); }
    // The preview plays the track straight from the disc.
    Playee* CreatePlayee(int id) override;
    void UpdateControls() override;

    // ---- The tool's steps --------------------------------------------------------------------
    void CheckDisc();
    void OnNewDisc(const std::string& identity);
    void SelectTitle(const std::string& title);
    void ShowSelection(const std::string& title, const std::string& track_name);
    void FillTitles(const std::string& title);
    void FillTracks(const std::string& title, const std::string& track_name);
    void ResetToNoDisc();
    void OnTitleChosen();
    void OnTitleEdited();
    void OnTrackChosen();
    void CommitEdit();
    Clip* GetPreviewClip();
    void AddToMovie();
    void Refresh();

    // "No CD in drive X" for the settings' CD drive.
    static std::string NoDiscText();
    // The user's title for a new disc; empty when the user gives none. A test answers here.
    virtual std::string AskTitle();

    int GetDiscState() const { return _disc_state; }
    const std::string& GetDiscId() const { return _disc_id; }
    CComboBox& TitleList() { return _title_list; }
    CComboBox& TrackList() { return _track_list; }
    DibButton& AddButton() { return _add_button; }
    const std::vector<uint32_t>& TrackLengths() const { return _track_lengths; }

private:
    std::string SelectedTitle() const;
    bool IsStoredTitle(const std::string& title);
    // The current clip of the movie when it is a CD clip.
    Clip* CurrentCdClip();
    void ReleasePreviewClip();
    // The movie's music clips take the discs' stored titles again.
    void ResetMovieMusicTitles();

    CdDevice* _device = nullptr;
    std::string _disc_id;
    int _disc_state = kIdle;
    std::vector<uint32_t> _track_lengths;
    std::vector<std::string> _track_names;
    UINT_PTR _timer = 0;
    bool _checking = false;
    RefPtr<Clip> _preview_clip;
    XStatic _title_label, _track_label;
    CComboBox _title_list, _track_list;
    DibButton _add_button;
};

std::unique_ptr<Tool> CreateCdTool(CWnd* toolbox, int x, int y);

}  // namespace fw
