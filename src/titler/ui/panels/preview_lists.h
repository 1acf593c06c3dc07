#pragma once

// The two large picture lists by which a typeface or a look is picked by sight. Each entry is two
// sample letters rendered by the titler, in that typeface (plain black face) or in that look. The
// generator renders the first ones at once and a placeholder for the rest, then one per idle
// moment while the list is open, visible entries first. It keeps its lists between openings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"
#include "titler/model/font.h"
#include "titler/model/look.h"

class CBitmap;

namespace fw::titler {

class KGEN_DOC;

class PreviewGenerator {
public:
    enum Kind { kTypefaces = 1, kLooks = 2 };

    PreviewGenerator();
    ~PreviewGenerator();

    void BuildTypefaceList(int render_now, int width, int height, CBitmap* placeholder, COLORREF background);
    void BuildLookList(int render_now, int width, int height, CBitmap* placeholder, COLORREF background);
    // One pending thumbnail of the kind, visible entries (first to last) first; false when none is
    // left. `rendered` receives the entry.
    bool RenderNextIdle(int kind, int first_visible, int last_visible, int* rendered = nullptr);
    // Forgets both lists and their pictures, as a new editor's generator has none.
    void Clear();

    CImageList& Images(int kind) { return kind == kTypefaces ? _typeface_images : _look_images; }
    const std::vector<std::string>& Names(int kind) const { return kind == kTypefaces ? _typefaces : _looks; }
    bool IsBuilt(int kind) const { return kind == kTypefaces ? _typefaces_built : _looks_built; }
    bool IsFinished(int kind) const { return kind == kTypefaces ? _typefaces_finished : _looks_finished; }
    bool IsRendered(int kind, int index) const;
    int NextToRender(int kind) const { return kind == kTypefaces ? _next_typeface : _next_look; }
    KGEN_DOC* Document() const { return _document.get(); }

private:
    void Build(int kind, int render_now, int width, int height, CBitmap* placeholder, COLORREF background);
    void MakeSampleLook();
    KPTR<FONT> MakeFont(const std::string& name) const;
    // Renders entry `index` of the kind into its image.
    void RenderEntry(int kind, int index, bool replace);
    void Release();

    CImageList _typeface_images, _look_images;
    std::vector<std::string> _typefaces, _looks;
    std::u16string _sample;
    KPTR<FONT> _sample_font;
    KPTR<LOOK> _sample_look;
    std::unique_ptr<KGEN_DOC> _document;
    COLORREF _background = 0;
    bool _typefaces_built = false, _looks_built = false;
    bool _typefaces_finished = false, _looks_finished = false;
    int _typeface_width = 0, _typeface_height = 0, _look_width = 0, _look_height = 0;
    int _next_typeface = 0, _next_look = 0;
    std::vector<std::uint8_t> _typeface_rendered, _look_rendered;
};

// The editor's generator (one per editor).
PreviewGenerator& GetPreviewGenerator();

// The first stage of the editor's look chooser: the look list with `render_now` looks drawn and
// the rest waiting for idle time.
void PrepareLookPreviews(int render_now, int width, int height, CBitmap* placeholder, COLORREF value);

// What the frame does before it opens the chooser of a kind: the first opening builds its list
// (nothing drawn at once, 64 x 48 thumbnails, the built-in placeholder), later ones keep it.
void PrepareChooserList(int kind);

class PreviewListDialog : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerPreviewList, kList = 3018, kLabel = 3019;

    PreviewListDialog(int kind, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // One idle step: renders a visible entry first; whether more is left.
    bool IdleStep();
    const std::string& ChosenName() const { return _chosen; }
    int SelectedIndex() const { return _selected; }
    CListCtrl& List() { return _list; }
    // The last chosen entry of each kind, for the next opening.
    static int& LastChosen(int kind);

protected:
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnTimer(UINT_PTR id) override;
    // Sizing carries OK and Cancel along and grows the list; moving and sizing keep the
    // placement in the settings for the next opening.
    void OnSize(UINT type, int cx, int cy) override;
    void OnMove(int x, int y) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void RecordPlacement();

    int _kind;
    CListCtrl _list;
    std::string _chosen;
    int _selected = -1;
    UINT_PTR _idle_timer = 0;
    int _last_width = 0, _last_height = 0;
    int _min_width = 0, _min_height = 0;
    bool _initialised = false;
};

}  // namespace fw::titler
