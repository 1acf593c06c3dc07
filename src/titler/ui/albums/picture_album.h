#pragma once

// The album of picture files of the user's picture folder: a click gives the selected object that
// picture, a double click places it as a new object, and a picture can be dragged into the view.

#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/dib_button.h"

namespace fw::titler {

class KiroPictureAlbum : public KiroAlbum {
public:
    static constexpr UINT kTemplate = 0;
    static constexpr UINT kLoad = 3190;

    explicit KiroPictureAlbum(CWnd* parent);
    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    BOOL Show(bool show) override;
    int ThumbnailStep() override { return FileThumbnailStep(); }
    void SetPath(const std::string& path) override;

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;
    LRESULT OnDoubleClick() override;
    LRESULT OnBeginDrag(int item) override;

private:
    DibButton _load;
};

}  // namespace fw::titler
