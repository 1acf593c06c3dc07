#pragma once

// The toolbox's automatic movie tool: the styles of the style file, the opening and closing credit
// lines, random scene order and the balance of the scenes' own sound against the music; Make runs
// the automatic movie, Reset brings back the movie as it was before the first one. A status line
// says what is missing; when it is the music, a click on it offers three ways of getting some.
// UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/shell/automovie/clipweave_style.h"
#include "app/shell/credits_ctrl.h"
#include "app/tools/tool.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/slider.h"
#include "app/uikit/x_static.h"
#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

class ClipList;

// Where the music for the automatic movie shall come from.
class AutoReelMusicDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogAutoMovieMusic, kFirstChoice = 2661;
    enum Choice { kAlbum = 0, kCd = 1, kGenerated = 2 };

    explicit AutoReelMusicDlg(CWnd* parent = nullptr);
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    int GetChoice() const { return _choice; }

private:
    DibButton _ok, _cancel;
    int _choice = 0;
};

class MusicVideoTool : public Tool {
public:
    static constexpr UINT kWindowId = 10036;
    static constexpr uint32_t kSkin = ids::kSkinToolMusicVideo;
    static constexpr UINT kOpeningCredits = 1280, kClosingCredits = 1281, kStatusLine = 1282, kResetButton = 1283,
                          kRandomOrder = 1284, kMakeButton = 1285, kStyleList = 1286, kVolumeSlider = 1289;
    static constexpr UINT kStyleLabel = 1275, kVolumeLabel = 1277, kOpeningLabel = 1278, kClosingLabel = 1279,
                          kMusicLabel = 1288;
    enum State { kNoStyle = 0, kNoVideo = 1, kNoMusic = 2, kSoundEffectsOnly = 3, kVideoShorter = 4, kReady = 5,
                 kVideoShort = 6, kMade = 7 };
    // The generator tool's message for a new length, and the parameter that says so.
    static constexpr UINT kLengthMessage = 3026;
    static constexpr WPARAM kLengthParameter = 2210;

    MusicVideoTool();
    ~MusicVideoTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override { UpdateControls(); }
    void OnMovieReplaced() override { ResetForNewMovie(true); }
    bool IsVideoTool() const override { return true; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // ---- What others ask of the tool --------------------------------------------------------
    // The toolbox's tool, made when asked; without a toolbox the last tool made.
    static MusicVideoTool* GetCurrent(bool create = true);
    // The movie as it was before the first automatic movie; null when none is kept.
    static RefPtr<ClipList> GetSavedMovie();
    // The maker's call during a run.
    static void SaveCurrentMovie();
    void SaveMovie();
    // A new or opened movie: nothing is remembered, the credits start over.
    void ResetForNewMovie(bool refill);

    // ---- The tool's steps ----------------------------------------------------------------------
    void FillStyleList();
    void LoadStyle(const std::string& name);
    void OnStyleChanged();
    void FillCredits();
    int GetState() const;
    void UpdateControls();
    void OnMake();
    void OnReset();
    void OnSliderMoved(int position);
    void ApplyRelativeVolume(int position);
    void OnStatusAction();
    // Runs the music choice; true on OK.
    bool ChooseMusic();
    // The dialog's answer; -1 when the user cancels. A test answers here.
    virtual int AskMusicChoice();
    void ForgetMovies();

    // The shown text of a style name and back; unknown names are shown as "Music video".
    static std::string TextOfStyle(const std::string& name);
    static std::string StyleOfText(const std::string& text);
    // A third of the video, from 5 seconds to a minute and a half.
    static Timecode SuggestedMusicLength(const ClipList& movie);
    static Timecode TrackDuration(const ClipList& movie, int32_t track);
    static int SliderPositionOf(int relative_volume) { return relative_volume * 2000 / 100 - 1000; }
    // The two levels at a slider position: the scenes' own sound and the music.
    static void LevelsAt(int position, float& scenes, float& music);
    static std::string UserName();

    ClipweaveStyle* GetStyle() const { return _style.get(); }
    const std::vector<std::string>& StyleTexts() const { return _style_texts; }
    std::vector<std::string> OpeningLines() const;
    std::vector<std::string> ClosingLines() const;
    void SetOpeningLines(const std::vector<std::string>& lines);
    void SetClosingLines(const std::vector<std::string>& lines);
    bool IsRandomOrder() const { return _random_order; }
    void SetRandomOrder(bool on);
    int GetSliderPosition() const { return _slider_position; }
    bool IsSliderEnabled() const { return _slider_enabled; }
    bool IsMakeEnabled() const { return _make_enabled; }
    bool IsResetEnabled() const { return _reset_enabled; }
    const std::string& GetStatusText() const { return _status_text; }
    RefPtr<ClipList> GetResult() const { return _result; }
    RefPtr<ClipList> GetOwnSavedMovie() const { return _saved_movie; }

private:
    void SetSlider(int position, bool enabled);
    void EnableMake(bool on);
    void EnableReset(bool on);
    void ShowHint(const std::string& hint);

    std::unique_ptr<ClipweaveStyle> _style;
    std::vector<std::string> _style_texts;
    int _selected_style = -1;
    RefPtr<ClipList> _saved_movie;
    RefPtr<ClipList> _result;
    bool _volume_moved = false;
    // The hint of the status action is on the status line, to go once the tool shows a new state.
    bool _hint_shown = false;
    int _state = kNoStyle;
    bool _random_order = false;
    int _slider_position = 0;
    bool _slider_enabled = true;
    bool _make_enabled = false;
    bool _reset_enabled = false;
    std::string _status_text;
    // The credit lines while the editors have no window, and whether the user typed in them.
    std::vector<std::string> _opening_lines, _closing_lines;
    bool _opening_edited = false, _closing_edited = false;

    XStatic _style_label, _volume_label, _opening_label, _closing_label, _music_label, _status_line;
    CComboBox _style_list;
    DibButton _random_box, _make_button, _reset_button;
    CreditsCtrl _opening_editor, _closing_editor;
    Slider _slider;
};

std::unique_ptr<Tool> CreateMusicVideoTool(CWnd* toolbox, int x, int y);

}  // namespace fw
