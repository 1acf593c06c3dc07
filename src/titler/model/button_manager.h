#pragma once

// The disc-menu buttons of one graphic document as the host sees them: numbers given row by row,
// which buttons are linked, their texts and thumbnails, the menu page, and the geometry the
// disc format needs (highlight and thumbnail rectangles, navigation neighbours, highlight
// outlines and palette). Layers and records stay in the document; the manager maps between
// button identifiers and layers.
//
// Identifiers: 0, 1, ... numbered buttons; -1 previous page, -2 next page, -7 root; -3 none
// (or all, as an argument); -4 matches every button. Slots: root 0, identifier i at i + 3.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class BUTTON_INFO;
class FBUF;
class KCOLOR;
class KGEN_DOC;
class LAYER;

// A packed 8 or 32-bit picture opened in place: rows from the top, colour table for 8 bits.
struct ButtonPicture {
    int width = 0, height = 0, bits = 0;
    bool top_down = false;
    std::uint8_t* pixels = nullptr;  // the first stored row
    std::size_t stride = 0;
    RGBQUAD* colours = nullptr;      // 256 entries for 8 bits
    // A BITMAPINFOHEADER with its colour table and pixels; false unless 8 or 32 uncompressed bits.
    static bool Open(std::uint8_t* dib, ButtonPicture* picture);
    std::uint8_t* Row(int y) const { return pixels + stride * std::size_t(top_down ? y : height - 1 - y); }
    // Rows and columns from the top left, clipped to the picture.
    void FillRect(const RECT& rect, std::uint32_t value) const;
};

// The size in bytes of a packed bitmap's header, colour table and pixels; 0 when not one.
std::size_t PackedBitmapSize(const std::uint8_t* dib);

class BUTTON_MANAGER {
public:
    // Measures one button's highlight (or thumbnail) rectangle into the given frame rectangle;
    // false leaves it unchanged.
    using Measure = std::function<bool(std::int32_t id, RECT* rect)>;

    explicit BUTTON_MANAGER(KGEN_DOC* document);

    void Number();
    void Reset();
    void CheckNumbers();
    void Unfreeze();
    void SaveOrigNumbers();
    std::int32_t GetNumberOfButtons(bool specials);
    bool SetButtonInUse(std::int32_t id, std::int32_t in_use);
    bool IsSlotUsable(std::int32_t id);
    bool SetButtonText(std::int32_t slot, const std::string& text);
    std::string GetButtonText(std::int32_t id);
    bool SetButtonThumbnail(std::int32_t slot, const std::uint8_t* dib, float aspect);
    const std::vector<std::uint8_t>* Thumbnail(std::int32_t slot) const;
    std::int32_t GetThumbnailEnabled(std::int32_t id);
    std::int32_t GetButtonOrigId(std::int32_t id);
    bool SetPage(std::int32_t page);
    std::int32_t GetPage() const { return page; }
    void ApplyPage();
    void ApplyButtonTexts();
    // Shows the picture (none: the texture's own) in the layer's first textured detail; false
    // when its look has none.
    static bool SetLayerThumbnail(LAYER* layer, FBUF* picture);
    bool SetThumbnailForButton(std::int32_t id, FBUF* picture);
    std::uint32_t ChangeSerial();
    std::int32_t SelectionHasSeveralButtons();
    std::int32_t SelectionSharesButton();
    void Group();
    void Ungroup();
    void ReplaceSelected(BUTTON_INFO* record);
    void CopyFrom(BUTTON_MANAGER& other);
    void SetLayerVisibility(std::int32_t index);

    // Geometry and pictures.
    void ShowButton(std::int32_t id, bool for_mask);
    bool ShowHighlightParts(std::int32_t id);
    void Colourize(const ButtonPicture& picture, std::uint32_t colour);
    bool DrawOutlines(std::int32_t id, const ButtonPicture& picture, std::uint32_t colour, bool on_copy,
                      const Measure& measure);
    void MakeHighlightPalette(const ButtonPicture& picture);
    RECT GetHighlightRect(std::int32_t id, const RECT& frame, bool on_copy, const Measure& measure);
    RECT GetThumbnailRect(std::int32_t number, const RECT& frame, const Measure& measure);
    void ComputeNeighbours();
    bool GetButtonNeighbors(std::int32_t id, RECT* rect);
    DBOX ButtonBox(std::int32_t id);
    static void LineThickness(const RECT& rect, int* x, int* y);
    // The highlight colours with red in the low byte and alpha in the top one.
    static std::uint32_t HighlightValue(const KCOLOR* colour);

    std::int32_t ButtonCount() const { return button_count; }
    std::int32_t HighlightCacheState() const { return highlight_cache_state; }
    const RECT& ThumbnailReference() const { return thumbnail_reference; }

private:
    template <class F>
    void ForEachButtonLayer(F&& visit);
    bool SelectedForButtons(LAYER* layer);
    std::vector<LAYER*> SelectedLayers();
    std::int32_t PageSize() const;
    std::int32_t Pages() const;
    static std::int32_t SlotOf(std::int32_t id) { return id == -7 ? 0 : id >= -2 ? id + 3 : -1; }
    static std::int32_t IdOfSlot(std::int32_t slot) { return slot == 0 ? -7 : slot - 3; }
    std::pair<double, double>& Distance(int direction, int from, int to);

    KGEN_DOC* doc;
    std::int32_t button_count = 0;
    std::int32_t page = 0;
    std::int32_t has_next_button = 0, has_prev_button = 0, has_root_button = 0;
    std::uint32_t layout_serial = 0;
    std::uint32_t numbered_serial = 0;
    std::int32_t numbering_frozen = 0;
    std::int32_t slot_count = 0;
    std::int32_t prev_in_use = 0, next_in_use = 0, root_in_use = 0;
    std::vector<std::int32_t> in_use;
    std::vector<std::string> button_texts;
    struct HostThumbnail;
    std::vector<std::shared_ptr<HostThumbnail>> thumbnails;
    std::int32_t highlight_cache_state = 0;
    RECT highlight_reference{0, 0, 0, 0};
    RECT thumbnail_reference{0, 0, 0, 0};
    std::vector<RECT> highlight_rects;
    std::vector<RECT> neighbours;
    std::vector<RECT> thumbnail_rects;
    std::vector<std::pair<double, double>> distances;
};

}  // namespace fw::titler
