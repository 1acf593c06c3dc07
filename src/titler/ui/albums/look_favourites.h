#pragma once

// The favourites page of the look album: the user's style presets, each shown as its look written
// in its font with a line describing it. The current style can be added as a new preset, the
// selected one deleted, and a click applies one.

#include <string>

#include "titler/ui/albums/album_sample.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/dib_button.h"

namespace fw::titler {

class KiroLookFavorites : public KiroAlbum {
public:
    static constexpr UINT kAdd = 3157, kDelete = 3158;

    KiroLookFavorites() = default;
    BOOL OnInitDialog() override;
    BOOL CreateContents() override;
    BOOL Show(bool show) override;
    int ThumbnailStep() override;
    bool StepsOnWorker() const override { return false; }
    int Refill(const std::vector<std::string>* list) override;

    std::string DescribePreset(int n);
    int MakePresetThumbnail(int index);
    // The preview scale of a preset font of size s.
    static double ScaleForSize(double size);
    void ReleasePreviewData() { _preview.sample.Free(); }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;

private:
    void Add();
    void Delete();

    DibButton _add, _delete;
    PreviewRecord _preview;
};

}  // namespace fw::titler
