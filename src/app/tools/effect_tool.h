#pragma once

// The toolbox tool in which the user applies video or sound effects to the clip under the play
// position: the clip's effects in their order on the left, with a switch to the effect browser and
// buttons to remove an effect and move it; on the right either the parameter editor of the selected
// effect or the browser, in which a category and an effect are picked, previewed on the clip and
// added. Every change is an undoable command.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/effects/effect_tool_editor.h"
#include "app/tools/tool.h"
#include "app/uikit/x_list_box.h"
#include "app/uikit/x_static.h"
#include "platform/object/ref_ptr.h"
#include "resources/skin_ids.h"

namespace fw {

class Clip;
class EffectList;
class EffectType;

// The clip's effects: the type's name, checked while the use is on.
class EffectActiveListBox : public EffectListBox {
public:
    void SetList(EffectList* list) { _list = list; }
    void GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon) override;

private:
    EffectList* _list = nullptr;
};

// One row a category: its group text and the icon of the type that made the row.
class EffectCategoryListBox : public EffectListBox {
public:
    void GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon) override;
};

// The effects of the chosen category, by name.
class EffectEffectListBox : public EffectListBox {
public:
    void GetItemInfo(int index, DWORD_PTR data, std::string& text, int& checked, Dib*& icon) override;
};

struct EffectItem {
    int index;
    std::string name;
};

class EffectToolBrowser : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10005;
    static constexpr uint32_t kSkin = ids::kSkinToolEffectBrowser;
    static constexpr UINT kCloseMessage = 3080;

    BOOL Create(CWnd* parent, POINT origin);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;

    void SetMode(int audio_mode);
    void SetClip(Clip* clip) { _clip = clip; }
    void ForgetSelections();
    void FillCategories();
    void FillEffects();
    void UpdateAddButton();
    // The type whose row is selected in the effect list, or null.
    EffectType* GetSelectedType() const;
    EffectCategoryListBox& Categories() { return _categories; }
    EffectEffectListBox& Effects() { return _effects; }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void OnEffectSelected();
    void OnAdd();

    DibButton _add, _close;
    XStatic _title, _category_label, _effects_label;
    EffectCategoryListBox _categories;
    EffectEffectListBox _effects;
    int _audio_mode = 0;
    int _category_row[2] = {0, 0};
    int _effect_row[2] = {0, 0};
    RefPtr<Clip> _clip;
};

// The audio display effect's processing (any thread): a buffer of its output and its start on the
// timeline, in 100-ns units, go to the spectrum history of the effect tool when one exists.
void FeedEffectToolSpectrum(const float* buffer, int64_t start);

class EffectTool : public Tool {
public:
    static constexpr UINT kWindowId = 10003;
    static constexpr uint32_t kSkin = ids::kSkinToolEffect;

    EffectTool();
    ~EffectTool() override;

    BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    bool IsVideoTool() const override { return _audio_mode == 0; }
    bool IsAudioTool() const override { return _audio_mode == 1; }
    int GetTrackFilter() const override { return _audio_mode == 1 ? -2 : -3; }

    void SetAudioMode(int audio);
    void SetPendingSelection(int rebuild, int index);
    void SelectEffectByType(int rebuild, EffectType* type);
    void SelectEffectType(int manager_index);
    int GetSelectedEffectType() const;
    void SelectEffect(int list_index);
    EffectType* GetShownEffectType() const { return _editor.GetEffectType(); }
    void SetBrowsing(bool on);
    EffectToolEditor& Editor() { return _editor; }
    SpectrumFrames& GetSpectrumHistory() { return _editor.GetSpectrumHistory(); }
    EffectToolBrowser& Browser() { return _browser; }
    Clip* GetClip() const { return _clip.Get(); }

    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    Clip* FindClip() const;
    void UpdateButtons();
    void OnListChanged();
    void OnBrowserClosed();

    DibButton _browse, _remove, _up, _down;
    int _audio_mode = 0;
    EffectToolEditor _editor;
    EffectToolBrowser _browser;
    XStatic _title;
    EffectActiveListBox _active;
    Dib _audio_icon, _video_icon;
    RECT _icon_rect{};
    int _dirty = 1;
    int _pending_index = -1;
    RefPtr<Clip> _clip;
    EffectList* _list = nullptr;
    int _browsing = 0;
    int _reopen_pending = 0;
    int _reopen_browsing = 0;
};

// The toolbox makes its effect tool here; null when the window cannot be made.
std::unique_ptr<Tool> CreateEffectTool(CWnd* toolbox, int x, int y);
// The effect tool serves the video effects and the sound effects in two modes.
void SetEffectToolAudioMode(Tool& effect_tool, bool audio);

}  // namespace fw
