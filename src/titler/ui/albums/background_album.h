#pragma once

// The album of backgrounds: none (transparent), one colour, a four-corner gradient, or a picture
// or video file of the background folder. It changes the title only through commands, so every
// change is one undo step, and follows the title's background while the editor is idle.

#include <array>

#include "resources/dialog_ids.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/dib_button.h"

namespace fw::titler {

class KiroBgdAlbum : public KiroAlbum {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerBackgroundAlbum;
    static constexpr UINT kSolidColour = 3130, kGradientColour = 3131, kBrowse = 3132, kSolidKind = 3133,
                          kGradientKind = 3134, kTransparentKind = 3135, kPictureKind = 3136;
    enum Kind { kTransparent = 0, kSolid = 1, kGradient = 2, kPicture = 3 };

    explicit KiroBgdAlbum(CWnd* parent);

    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    BOOL Show(bool show) override;
    int UpdateFromDocument() override;
    int ThumbnailStep() override { return FileThumbnailStep(); }
    bool IsAlbumFile(const std::string& name) override;
    std::string FileFilter() override;
    void SetPath(const std::string& path) override;

    // The kind of the active title's background, -1 without a title or with another shader.
    static int DocumentBackgroundKind();
    void SetKind(int kind);
    void SelectDocumentPicture();
    void LoadColorsFromDocument();
    void ApplyGradient();
    int AdjustPathForAspect();

    int ShownKind() const { return _shown_kind; }
    KCOLOR* SolidColour() const { return _solid.get(); }
    KCOLOR* Corner(int i) const { return _corners[std::size_t(i)].get(); }
    DibButton& KindButton(int kind);

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;
    LRESULT OnDoubleClick() override;
    LRESULT OnBeginDrag(int item) override;

private:
    void ReplaceBackground(const std::string& path);
    void ApplySolid();

    DibColorButton _solid_button, _gradient_button;
    DibButton _browse, _transparent_kind, _solid_kind, _gradient_kind, _picture_kind;
    KPTR<KCOLOR> _solid;
    std::array<KPTR<KCOLOR>, 4> _corners;
    DibButton* _checked = nullptr;
    int _shown_kind = -1;
    int _updates_enabled = 1;
};

}  // namespace fw::titler
