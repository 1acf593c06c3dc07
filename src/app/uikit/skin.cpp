/*
 * Finds Photoshop skin documents by id and takes rectangles, colours and images out of their
 * layers. Skin::Load asks the one process-wide SkinCache, which reads either a file in the module
 * folder or a resource, and the Skin shares the document until Unload. The rectangle and image
 * getters return false when no document is loaded. GetLayerImageAt and GetLayerBitmapAt first find
 * a rectangle by its colour in a reference layer and then cut another layer at that place.
 */
#include "app/uikit/skin.h"

#include <algorithm>
#include <cstring>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "common/bitmap/layer_dib.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "resources/skin_ids.h"

namespace fw {
namespace {

// Ties a skin id to the file that replaces its resource in file mode.
struct SkinFile {
    uint32_t id;
    const char* name;
};

// Searched from the top; the table ends at id 0.
constexpr SkinFile kSkinFiles[] = {
    {ids::kSkinColors, "SkinColors.psd"},
    {ids::kSkinDialogBitmaps, "SkinDialogBitmaps.psd"},
    {ids::kSkinSplashScreenBasic, "SkinSplashScreen.psd"},
    {ids::kSkinAbout, "SkinFramewellAboutDlg.psd"},
    {ids::kSkinTransitionBitmaps, "SkinTransitionBitmaps.psd"},
    {ids::kSkinWelcome, "SkinWelcome.psd"},
    {ids::kSkinSplashScreen, "SkinPlusSplashScreen.psd"},
    {ids::kSkinAboutPlus, "SkinFramewellPlusAboutDlg.psd"},
    {ids::kSkinSplashScreenXq, "SkinXQSplashScreen.psd"},
    {ids::kSkinAboutXq, "SkinFramewellXQAboutDlg.psd"},
    {ids::kSkinCamcorder, "SkinCamcorder.psd"},
    {ids::kSkinCamcorderSmall, "SkinCamcorderSmall.psd"},
    {ids::kSkinSpaceGauge, "SkinCaptureSpaceGauge.psd"},
    {ids::kSkinCaptureDv, "SkinCaptureDV.psd"},
    {ids::kSkinCaptureNle, "SkinCaptureNLE.psd"},
    {ids::kSkinCaptureAudioPanel, "SkinCaptureNLEAudioPanel.psd"},
    {ids::kSkinCaptureVideoPanel, "SkinCaptureNLEVideoPanel.psd"},
    {ids::kSkinClient, "SkinClient.psd"},
    {ids::kSkinAlbum, "SkinLibrary.psd"},
    {ids::kSkinMakeDisc, "SkinMakeVideoDisc.psd"},
    {ids::kSkinMakeVideoGeneric, "SkinMakeVideoGeneric.psd"},
    {ids::kSkinMakeVideoShare, "SkinMakeVideoShare.psd"},
    {ids::kSkinMakeVideoStream, "SkinMakeVideoStream.psd"},
    {ids::kSkinMovieMakerBar, "SkinMakeVideoTab.psd"},
    {ids::kSkinMovieMaker, "SkinMovieMakerWnd.psd"},
    {ids::kSkinMovieWindow, "SkinMovieWnd.psd"},
    {ids::kSkinPlayerCapture, "SkinPlayerCapture.psd"},
    {ids::kSkinPlayerMenu, "SkinPlayerDvd.psd"},
    {ids::kSkinPlayer, "SkinPlayerEdit.psd"},
    {ids::kSkinPlayerProgress, "SkinPlayerMakeMovie.psd"},
    {ids::kSkinStoryboardSmall, "SkinStoryboard.psd"},
    {ids::kSkinStoryboardLarge, "SkinStoryboardBig.psd"},
    {ids::kSkinStoryboardSmallWide, "SkinStoryboard16x9.psd"},
    {ids::kSkinStoryboardLargeWide, "SkinStoryboardBig16x9.psd"},
    {ids::kSkinTextlist, "SkinTextView.psd"},
    {ids::kSkinTimeline, "SkinTimeline.psd"},
    {ids::kSkinToolAudio, "SkinToolAudio.psd"},
    {ids::kSkinToolbox, "SkinToolbox.psd"},
    {ids::kSkinToolboxAudioTab, "SkinToolboxAudioTab.psd"},
    {ids::kSkinToolboxVideoTab, "SkinToolboxVideoTab.psd"},
    {ids::kSkinToolCd, "SkinToolCd.psd"},
    {ids::kSkinToolKiro, "SkinToolKiro.psd"},
    {ids::kSkinToolEffect, "SkinToolEffect.psd"},
    {ids::kSkinToolEffectBrowser, "SkinToolEffectBrowser.psd"},
    {ids::kSkinToolEffectEditor, "SkinToolEffectEditor.psd"},
    {ids::kSkinToolFrameGrabber, "SkinToolFrameGrabber.psd"},
    {ids::kSkinToolOverlay, "SkinToolOverlay.psd"},
    {ids::kSkinToolPip, "SkinToolPip.psd"},
    {ids::kSkinToolChroma, "SkinToolChroma.psd"},
    {ids::kSkinToolPhoto, "SkinToolPhoto.psd"},
    {ids::kSkinToolGraphic, "SkinToolGraphic.psd"},
    {ids::kSkinToolMenu, "SkinToolMenu.psd"},
    {ids::kSkinToolMenuSimple, "SkinToolMenuSimple.psd"},
    {ids::kSkinToolMusicGenerator, "SkinToolMusicGenerator.psd"},
    {ids::kSkinToolMusicVideo, "SkinToolMusicVideo.psd"},
    {ids::kSkinToolTransition, "SkinToolTransition.psd"},
    {ids::kSkinToolVideo, "SkinToolVideo.psd"},
    {ids::kSkinToolVoiceover, "SkinToolVoiceover.psd"},
    {ids::kSkinToolVolumeThree, "SkinToolVolume.psd"},
    {ids::kSkinToolVolumeFour, "SkinToolVolumeOverlay.psd"},
    {ids::kSkinTopBar, "SkinTopBar.psd"},
    {ids::kSkinVideoReels, "SkinVideoReels.psd"},
    {ids::kSkinImportDvd, "SkinImportDvdTitles.psd"},
    {0, nullptr},
};

// Zero width or zero height counts as empty: {10, 5, 10, 20} has no width and is rejected. The
// test is for inequality, so a rectangle with swapped edges passes.
bool NonEmpty(const RECT& r) { return r.right != r.left && r.bottom != r.top; }

}  // namespace

// One cache for all skins of the process, built on first use; flushing it therefore concerns every
// Skin, not just the caller's.
SkinCache* GetSkinCache() {
    static SkinCache cache;
    return &cache;
}

// The loop stops at the entry with id 0, so that entry must stay last. An id not in the table
// gives an empty string.
std::string SkinCache::FileName(uint32_t id) {
    for (const SkinFile* f = kSkinFiles; f->id != 0; ++f)
        if (f->id == id) return f->name;
    return {};
}

// The override has three states: negative leaves the choice to the settings, 0 forces resources
// and a positive value forces files. Without settings the answer is resources.
bool SkinCache::FileMode() const {
    if (_file_mode_override >= 0) return _file_mode_override != 0;
    Settings* settings = GetSettings();
    return settings && settings->GetUseFileSkins() != 0;
}

void SkinCache::Flush() { _documents.Flush(); }

// The mode is asked again on each call, so a changed setting takes effect at the next load.
std::shared_ptr<psd::PhotoshopDoc> SkinCache::Get(uint32_t id) {
    if (FileMode()) {
        auto folder = ModuleFolder();
        // A slash is added only to a folder that is not empty. An empty folder thus leaves a
        // relative file name, where a lone slash would point to the root.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return _documents.FromFile(folder + FileName(id));
    }
    return _documents.FromResource(id);
}

Skin::~Skin() { Unload(); }

bool Skin::Load(uint32_t id) {
    // Replaces the document held so far even when the new one fails to load, so after a false
    // result the skin is empty. The trace text is the same in file mode.
    _document = GetSkinCache()->Get(id);
    if (!_document) {
        TracePrintf("Skin::Load - Failed to load skin ID %d from resource\n", int(id));
        return false;
    }
    return true;
}

// The flush goes to the shared cache and happens even if this skin holds nothing. The destructor
// comes through here too, so each Skin going out of scope flushes the cache. Calling it twice is
// harmless to the skin, whose pointer is simply null by then.
void Skin::Unload() {
    GetSkinCache()->Flush();
    _document.reset();
}

// Layers are found by index, so 0 is a valid find and a negative value means there is none.
bool Skin::HasLayer(const std::string& name) const { return _document && _document->FindLayer(name) >= 0; }

// The rectangle is zeroed first, so without a document the caller gets an empty one and not its
// old values. A layer that exists but has empty bounds also gives false.
bool Skin::GetLayerBounds(const std::string& name, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    return _document && _document->GetLayerBounds(name, rect) && NonEmpty(rect);
}

// Finds the area marked with the colour `key` in the named layer. Skins can so keep their geometry
// in a layer of coloured boxes, which the ...At image getters use as their reference.
bool Skin::GetLayerRect(const std::string& name, uint32_t key, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    return _document && _document->FindColorRect(name, key, rect) && NonEmpty(rect);
}

// When there is no document or no colour at the point, `colour` keeps the caller's value, so set
// it to a default beforehand. The result is true either way and does not tell the two cases apart.
bool Skin::GetLayerColorAt(const std::string& name, uint32_t& colour, POINT point) {
    uint32_t found = 0;
    if (_document && _document->GetLayerColor(name, point.x, point.y, found)) colour = found;
    return true;
}

bool Skin::GetLayerImage(const std::string& name, psd::LayerImage& image, const RECT& rect, int bits,
                         bool use_mask) {
    return _document && _document->DrawLayer(name, image, rect, bits, use_mask);
}

// `reference` supplies only the place and `name` the picture. If the key colour is not found, the
// image is not touched.
bool Skin::GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key,
                           psd::LayerImage& image, int bits, bool use_mask) {
    RECT rect{};
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerImage(name, image, rect, bits, use_mask);
}

}  // namespace fw

namespace fw {

// The Dib counterpart of the overload above: RenderLayerToDib does the drawing. The null test must
// stay first, since the document is dereferenced in the call after it.
bool Skin::GetLayerImage(const std::string& name, Dib& dib, const RECT& rect, int bits, bool use_mask) {
    return _document && RenderLayerToDib(*_document, name, dib, rect, bits, use_mask);
}

bool Skin::GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, Dib& dib, int bits,
                           bool use_mask) {
    RECT rect{};
    // The same two steps as for a LayerImage, with the overload chosen by the type of `dib`.
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerImage(name, dib, rect, bits, use_mask);
}

// Renders into a temporary Dib and copies that to the bitmap. A `bits` of 0 means 32 here.
bool Skin::GetLayerBitmap(const std::string& name, XBitmap& bitmap, const RECT& rect, int bits, bool use_mask) {
    Dib dib;
    if (!GetLayerImage(name, dib, rect, bits ? bits : 32, use_mask)) return false;
    // The bitmap is created anew only if its size or depth differs from the Dib's, so a caller
    // that draws the same layer area repeatedly keeps its bitmap. The depth compared is the one
    // the Dib really has, not the one asked for.
    if (bitmap.Width() != dib.Width() || bitmap.Height() != dib.Height() || bitmap.BitsPerPixel() != dib.BitCount()) {
        if (!bitmap.Create(dib.Width(), dib.Height(), dib.BitCount())) return false;
    }
    // A copy that reports zero or less counts as failure, though the bitmap may already have been
    // created anew by then.
    return bitmap.CopyFromDib(dib) > 0;
}

// A `bits` of 0 is passed on and becomes 32 in GetLayerBitmap.
bool Skin::GetLayerBitmapAt(const std::string& name, const std::string& reference, uint32_t key, XBitmap& bitmap,
                            int bits, bool use_mask) {
    RECT rect{};
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerBitmap(name, bitmap, rect, bits, use_mask);
}

}  // namespace fw
