#pragma once

// The user's numbered style presets (up to 1000), each a font and a look: stored from the current
// style, selected (which gives the style and the selection that font and look), inserted and
// removed. An empty slot that is read takes its built-in default. UI thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "titler/model/folio_doc.h"
#include "titler/model/font.h"
#include "titler/model/look.h"

namespace fw::titler {

class KGEN_DOC;

class PRESETS_DOC : public FOLIO_DOC {
    DECLARE_SERIAL(PRESETS_DOC)
public:
    static constexpr int kMaxPresets = 1000;
    static constexpr int kDefaultPresets = 6;
    // Collecting from a graphic fills at most the presets shown as buttons.
    static constexpr int kCollectedPresets = 24;

    PRESETS_DOC();
    ~PRESETS_DOC() override;

    // Schema 1: the fonts and looks of presets 1 to 24 as object references; looks read back
    // hold no clip or video shader.
    void Serialize(CArchive& ar) override;
    // Presets 1 to 24 take their built-in defaults where empty.
    BOOL OnNewDocument() override;

    // Presets up to the first empty slot.
    int GetCount() const;
    // Preset n (1 to 1000), its default made first when the slot is empty; null outside.
    FONT* GetFont(int n);
    LOOK* GetLook(int n);
    // The number of the preset holding that very object; 0 when none.
    int IndexOfFont(FONT* font);
    int IndexOfLook(LOOK* look);
    // The first preset equal to the font and/or look given; 0 when none or both are null.
    int FindPreset(FONT* font, LOOK* look);
    void SetFont(int n, FONT* font);
    void SetLook(int n, LOOK* look);
    // Null arguments take the style's current font and look.
    void SetPreset(int n, FONT* font, LOOK* look);
    // A new preset of the current style at `position` (1 to count + 1, else appended); the later
    // ones move up. 0 when the presets are full, else the position.
    int InsertPreset(int position);
    // The preset at a 0-based index goes and the later ones move down; 0 for a bad index.
    int RemovePreset(int index);
    // The preset equal to the style's font and look: the current one when it still is, else the
    // first such (which becomes current); 0 when none.
    int FindCurrent();
    void SelectPreset(int n);
    // Presets 1, 2, ... take the distinct font and look pairs of the graphic's letters (break
    // letters aside) in tree order, up to preset 24; then preset 1 is selected.
    void CollectPresets(KGEN_DOC* graphic);
    int Current() const { return _current; }
    // The six built-in presets when nothing else was stored.
    void LoadDefaults();
    // The presets stored as K text under the control's styles key ("font1", "look1", ...), up to
    // the first pair that is missing or does not read back; the built-in ones when none does.
    void LoadPresets();
    // Writes presets 1 to count and deletes the stored ones after them; 0 when a preset lacks
    // its font or look or either has no text form (those before it are written), else 1.
    int SavePresets();
    bool UsedFallback(int n) const { return n >= 1 && n <= kMaxPresets && _fallback[std::size_t(n - 1)]; }

    // The defaults of preset n.
    static KPTR<FONT> DefaultFont(int n);
    KPTR<LOOK> DefaultLook(int n);

private:
    std::vector<KPTR<FONT>> _fonts;
    std::vector<KPTR<LOOK>> _looks;
    std::vector<std::uint8_t> _fallback;
    int _current = 0;
};

// The presets document of the editor, made on first use.
PRESETS_DOC* GetPresetsDoc(bool create = true);
void SetPresetsDoc(PRESETS_DOC* document);

// Gives `set_style_preset`, `select_style_preset` and the `pick_*` commands their handlers.
void InstallPresetCommands();

}  // namespace fw::titler
