#pragma once

// The toolbox's music generator: the user picks a style, one of its songs and a version for the
// wanted length from the music engine's library, listens to it, and puts it into the movie's music
// track as a generated-music clip, or gives the current generated-music clip other music or another
// length (trimming re-times the music in one undoable step). With the object engine it also offers
// the engine's two groupings, its library modes and content kinds. UI thread.

#include <memory>
#include <string>
#include <vector>

#include "app/tools/trimmer_tool.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/x_button.h"
#include "app/uikit/x_list_box.h"
#include "app/uikit/x_static.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class SonicAsset;

class MusicGeneratorTool : public TrimmerTool {
public:
    static constexpr UINT kWindowId = 10014;
    static constexpr uint32_t kSkin = ids::kSkinToolMusicGenerator,
                              kObjectEngineSkin = ids::kSkinToolMusicGeneratorLibrary;
    static constexpr UINT kStylesLabel = 1080, kStyleList = 1055, kVersionsLabel = 1081, kVersionList = 1056,
                          kSongsLabel = 1082, kSongList = 1057, kPreviewButton = 1083, kAddButton = 1084,
                          kReplaceButton = 1085, kAboutButton = 1098, kFirstGrouping = 3217,
                          kSecondGrouping = 3216, kLibraryLabel = 2766, kContentLabel = 2765,
                          kAcquireButton = 2761, kLibraryList = 2764, kContentList = 2763;
    static constexpr UINT kTimerId = 1, kTimerMs = 500;
    static constexpr int kMusicTrack = 4;
    static constexpr int kShortestSeconds = 3;

    MusicGeneratorTool();
    ~MusicGeneratorTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using TrimmerTool::Create;
    bool InitializeSkin() override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    int GetClipKind() const override;
    bool IsAudioTool() const override { return true; }
    // The trimmer's length change.
    void SetDuration(Timecode length) override { OnLengthChanged(length); }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL DestroyWindow() override;

    // ---- The tool's steps --------------------------------------------------------------------
    void Refresh();
    void AddMusic();
    void ReplaceMusic();
    void OnLengthChanged(Timecode length);
    void SetProgressPosition(int position);
    void ShowDownload(bool on);
    void SetWantedDuration(Timecode duration);
    void SetStyle(const std::string& name);
    void SetSong(const std::string& name);
    void SetVersion(const std::string& name);
    void ResetLists();
    void UpdateButtons();
    void OnStyleSelected();
    void OnSongSelected();
    void OnVersionSelected();
    void StartPreview();
    bool StopPreview();
    void TogglePreview();
    void OnAcquire();
    void FillStyles();
    void FillSongs();
    void FillVersions();

    Timecode GetWantedDuration() const { return _wanted; }
    const std::string& GetStyle() const { return _style; }
    const std::string& GetSong() const { return _song; }
    const std::string& GetVersion() const { return _version; }
    bool IsPreviewing() const override { return _previewing != 0; }
    XListBox& StyleList() { return _style_list; }
    XListBox& SongList() { return _song_list; }
    XListBox& VersionList() { return _version_list; }
    DibButton& AddButton() { return _add_button; }
    DibButton& ReplaceButton() { return _replace_button; }
    DibButton& PreviewButton() { return _preview_button; }
    CComboBox& LibraryList() { return _library_list; }

private:
    // The current clip when it is a generated-music clip.
    SonicAsset* CurrentSonicAsset();
    void ReleasePlayer();
    void HoldPlayer();
    void ListReset();
    void StartTimer(UINT_PTR& duty);
    void StopTimer(UINT_PTR& duty);
    // Selects the held text in a list by prefix, else the first entry, which becomes the held text.
    void SelectHeld(XListBox& list, std::string& held);
    void ShowTexts(XListBox& list, std::initializer_list<UINT> texts);
    bool ObjectEngine();

    Timecode _wanted = 0;
    std::string _style;
    int _styles_stale = 1;
    int _versions_stale = 1;
    std::string _version;
    int _songs_stale = 1;
    std::string _song;
    UINT_PTR _preview_timer = 0;
    int _player_held = 0;
    UINT_PTR _disc_timer = 0;
    UINT_PTR _restart_timer = 0;
    int _progress_made = 0;
    int _player_mode = 0;
    int _previewing = 0;

    XStatic _styles_label, _versions_label, _songs_label, _library_label, _content_label;
    XListBox _style_list, _version_list, _song_list;
    DibButton _preview_button, _add_button, _replace_button, _about_button, _acquire_button;
    XRadioButton _first_grouping, _second_grouping;
    CComboBox _library_list, _content_list;
    DibProgress _progress;
};

std::unique_ptr<Tool> CreateMusicGeneratorTool(CWnd* toolbox, int x, int y);

}  // namespace fw
