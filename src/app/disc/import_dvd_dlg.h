#pragma once

// The DVD import dialog: the folder browser dressed in its own skin. The user picks the folder of
// a disc (or of its copy) in the browser's tree, watches its titles in the preview, ticks the ones
// to import, names the imported files and chooses where they go; the import runs under the
// progress dialog. The dialog object drives the browser and owns the controls; its hook paints the
// skin on the browser's window and hands the controls' messages to it.

#include <functional>
#include <memory>
#include <string>

#include "app/disc/import_dvd_job.h"
#include "app/foundation/timecode.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/slider.h"
#include "app/uikit/small_dialogs.h"
#include "app/uikit/x_edit.h"
#include "app/uikit/x_list_box.h"
#include "app/uikit/x_static.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/tooltip.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

class DiscTitlePlayee;
class ImportDvdDlg;

// Paints the dialog's skin on the browser's window and routes the controls' messages to the
// dialog; whatever else the window hears goes on as the background hook handles it.
class ImportDvdHook : public TDialogBgdHook {
public:
    explicit ImportDvdHook(ImportDvdDlg& dialog) : _dialog(dialog) {}
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void OnCommand(WPARAM wparam, LPARAM lparam);
    ImportDvdDlg& _dialog;
};

class ImportDvdDlg : public ImportDvdJob {
public:
    static constexpr uint32_t kSkin = ids::kSkinImportDvd;
    // The controls.
    static constexpr UINT kPlay = 3301, kStop = 3302, kRewind = 3303, kFastForward = 3304, kSlider = 3305,
                          kTime = 3306, kTitleList = 3308, kTitlesLabel = 3310, kFolderLabel = 3311,
                          kPreviewLabel = 3312, kBaseName = 3313, kNameLabel = 3314, kImport = 3315,
                          kClose = 3316, kDestinationLabel = 3317, kDestinationButton = 3319,
                          kDestinationFolder = 3320;
    // Play states; the play button shows its second state exactly while playing.
    static constexpr int kStateNone = 0, kStatePaused = 1, kStatePlaying = 2, kStateForward = 3,
                         kStateBackward = 4;
    static constexpr UINT_PTR kPositionTimer = 0;

    explicit ImportDvdDlg(CWnd* parent);
    ~ImportDvdDlg() override;
    ImportDvdDlg(const ImportDvdDlg&) = delete;
    ImportDvdDlg& operator=(const ImportDvdDlg&) = delete;

    // The captured-scenes album, as the caller hands it over: the source it shows (whose folder the
    // titles go to at first) and the opening of a file in it after an import.
    void SetAlbum(std::function<std::string()> source, std::function<void(const std::string&)> open) {
        _album_source = std::move(source);
        _album_open = std::move(open);
    }

    // Runs the browser under the title of the string id, starting at the folder: 1 with the chosen
    // folder stored, 2 otherwise.
    int Browse(UINT title_id, const std::string& initial_folder);
    const std::string& GetFolder() const { return _folder; }

    // Also shown under the dialog's destination label.
    void SetDestination(const std::string& path);
    using ImportDvdJob::GetBaseName;
    using ImportDvdJob::GetDestination;
    using ImportDvdJob::SetBaseName;

    // What the browser tells.
    int OnBrowserEvent(HWND window, UINT event, LPARAM param);
    // Hands the folder to the preview and lists its titles; nothing is listed when it holds none.
    void OpenFolder(const std::string& path);
    void FillTitleList(int count);

    void SelectTitle(int n);
    void LoadTitle();
    void Play();
    void FastForward();
    void Rewind();
    void Pause();
    void Stop();
    void UpdatePosition();
    void StartPositionTimer();
    void OnSliderMoved(int position);
    void BrowseDestination();
    // Queues the ticked titles and copies them under the progress dialog; then the browser closes.
    void Import();

    // What the user sees, for the hook and for checks.
    CWnd* GetBrowserWindow() const { return _browser; }
    DiscTitlePlayee* GetPreview() const { return _preview.get(); }
    XCheckListBox& GetTitleList() { return _title_list; }
    Slider& GetSlider() { return _slider; }
    DibButton* GetButton(UINT id);
    XStatic& GetTimeLabel() { return _labels[4]; }
    XStatic& GetDestinationFolderLabel() { return _labels[6]; }
    XEdit& GetBaseNameEdit() { return _base_name_edit; }
    int GetPlayState() const { return _play_state; }
    int GetSelectedTitle() const { return _selected_title; }
    int GetLoadedTitle() const { return _loaded_title; }
    bool IsImporting() const { return _importing; }
    bool IsDone() const { return _done; }
    const XBitmap& GetBackgroundBitmap() const { return _background_bitmap; }

private:
    bool BuildControls();
    void SetPlayButton(bool second_state);

    CWnd* _parent_window;
    CWnd* _browser = nullptr;
    std::function<std::string()> _album_source;
    std::function<void(const std::string&)> _album_open;
    std::string _title_text;
    std::string _folder;
    std::string _initial_folder;
    Skin _skin;
    XBitmap _background_bitmap;
    Dib _background;
    DibButton _buttons[7];
    Slider _slider;
    XStatic _labels[7];
    XCheckListBox _title_list;
    XEdit _base_name_edit;
    CToolTipCtrl _tips;
    ImportDvdHook _hook;
    std::unique_ptr<DiscTitlePlayee> _preview;
    bool _importing = false;
    bool _done = false;
    bool _timer_running = false;
    bool _updating = false;
    int _selected_title = 1;
    int _loaded_title = -1;
    Timecode _last_position = 0;
    int _play_state = kStateNone;
};

// The import dialog's controls as a skinned dialog of its own: its title check list holds 22
// titles, a change of the selection there is passed on to the target window, OK closes it and
// Cancel only reads the controls.
class ImportDvdTemplate : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogImportDvdTemplate;
    static constexpr int kTitleCount = 22;

    ImportDvdTemplate(CWnd* parent, CWnd* target) : TDialog(kTemplate, parent), _target(target) {}
    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;
    void OnCancel() override;
    XCheckListBox& GetTitleList() { return _titles; }

private:
    CWnd* _target;
    XCheckListBox _titles;
    DialogButtons _buttons;
};

}  // namespace fw
