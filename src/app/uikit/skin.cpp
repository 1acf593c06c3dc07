#include "app/uikit/skin.h"

#include <algorithm>
#include <cstring>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "common/bitmap/layer_dib.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"

namespace fw {
namespace {

struct SkinFile {
    uint32_t id;
    const char* name;
};

// Searched from the top; the table ends at id 0.
constexpr SkinFile kSkinFiles[] = {
    {6011, "SkinColors.psd"},
    {6052, "SkinDialogBitmaps.psd"},
    {6054, "SkinSplashScreen.psd"},
    {6053, "SkinFramewellAboutDlg.psd"},
    {6056, "SkinTransitionBitmaps.psd"},
    {138, "SkinWelcome.psd"},
    {6066, "SkinPlusSplashScreen.psd"},
    {6065, "SkinFramewellPlusAboutDlg.psd"},
    {6068, "SkinXQSplashScreen.psd"},
    {6067, "SkinFramewellXQAboutDlg.psd"},
    {6033, "SkinCamcorder.psd"},
    {6034, "SkinCamcorderSmall.psd"},
    {6036, "SkinCaptureSpaceGauge.psd"},
    {6037, "SkinCaptureDV.psd"},
    {6038, "SkinCaptureNLE.psd"},
    {6039, "SkinCaptureNLEAudioPanel.psd"},
    {6040, "SkinCaptureNLEVideoPanel.psd"},
    {6005, "SkinClient.psd"},
    {6004, "SkinLibrary.psd"},
    {6045, "SkinMakeVideoDisc.psd"},
    {6043, "SkinMakeVideoGeneric.psd"},
    {6044, "SkinMakeVideoShare.psd"},
    {6049, "SkinMakeVideoStream.psd"},
    {6042, "SkinMakeVideoTab.psd"},
    {6048, "SkinMovieMakerWnd.psd"},
    {6041, "SkinMovieWnd.psd"},
    {6001, "SkinPlayerCapture.psd"},
    {6002, "SkinPlayerDvd.psd"},
    {6000, "SkinPlayerEdit.psd"},
    {6003, "SkinPlayerMakeMovie.psd"},
    {6046, "SkinStoryboard.psd"},
    {6047, "SkinStoryboardBig.psd"},
    {6057, "SkinStoryboard16x9.psd"},
    {6058, "SkinStoryboardBig16x9.psd"},
    {6050, "SkinTextView.psd"},
    {6008, "SkinTimeline.psd"},
    {6024, "SkinToolAudio.psd"},
    {6013, "SkinToolbox.psd"},
    {6016, "SkinToolboxAudioTab.psd"},
    {6015, "SkinToolboxVideoTab.psd"},
    {6025, "SkinToolCd.psd"},
    {6019, "SkinToolKiro.psd"},
    {6028, "SkinToolEffect.psd"},
    {6030, "SkinToolEffectBrowser.psd"},
    {6029, "SkinToolEffectEditor.psd"},
    {6031, "SkinToolFrameGrabber.psd"},
    {6060, "SkinToolOverlay.psd"},
    {6061, "SkinToolPip.psd"},
    {6062, "SkinToolChroma.psd"},
    {6064, "SkinToolPhoto.psd"},
    {6021, "SkinToolGraphic.psd"},
    {6022, "SkinToolMenu.psd"},
    {6035, "SkinToolMenuSimple.psd"},
    {6026, "SkinToolMusicGenerator.psd"},
    {6051, "SkinToolMusicVideo.psd"},
    {6027, "SkinToolTransition.psd"},
    {6023, "SkinToolVideo.psd"},
    {6017, "SkinToolVoiceover.psd"},
    {6018, "SkinToolVolume.psd"},
    {6063, "SkinToolVolumeOverlay.psd"},
    {6006, "SkinTopBar.psd"},
    {6032, "SkinVideoReels.psd"},
    {6069, "SkinImportDvdTitles.psd"},
    {0, nullptr},
};

bool NonEmpty(const RECT& r) { return r.right != r.left && r.bottom != r.top; }

}  // namespace

SkinCache* GetSkinCache() {
    static SkinCache cache;
    return &cache;
}

std::string SkinCache::FileName(uint32_t id) {
    for (const SkinFile* f = kSkinFiles; f->id != 0; ++f)
        if (f->id == id) return f->name;
    return {};
}

bool SkinCache::FileMode() const {
    if (_file_mode_override >= 0) return _file_mode_override != 0;
    Settings* settings = GetSettings();
    return settings && settings->GetUseFileSkins() != 0;
}

void SkinCache::Flush() { _documents.Flush(); }

std::shared_ptr<psd::PhotoshopDoc> SkinCache::Get(uint32_t id) {
    if (FileMode()) {
        auto folder = ModuleFolder();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        return _documents.FromFile(folder + FileName(id));
    }
    return _documents.FromResource(id);
}

Skin::~Skin() { Unload(); }

bool Skin::Load(uint32_t id) {
    _document = GetSkinCache()->Get(id);
    if (!_document) {
        TracePrintf("Skin::Load - Failed to load skin ID %d from resource\n", int(id));
        return false;
    }
    return true;
}

void Skin::Unload() {
    GetSkinCache()->Flush();
    _document.reset();
}

bool Skin::HasLayer(const std::string& name) const { return _document && _document->FindLayer(name) >= 0; }

bool Skin::GetLayerBounds(const std::string& name, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    return _document && _document->GetLayerBounds(name, rect) && NonEmpty(rect);
}

bool Skin::GetLayerRect(const std::string& name, uint32_t key, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    return _document && _document->FindColorRect(name, key, rect) && NonEmpty(rect);
}

bool Skin::GetLayerColorAt(const std::string& name, uint32_t& colour, POINT point) {
    uint32_t found = 0;
    if (_document && _document->GetLayerColor(name, point.x, point.y, found)) colour = found;
    return true;
}

bool Skin::GetLayerImage(const std::string& name, psd::LayerImage& image, const RECT& rect, int bits,
                         bool use_mask) {
    return _document && _document->DrawLayer(name, image, rect, bits, use_mask);
}

bool Skin::GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key,
                           psd::LayerImage& image, int bits, bool use_mask) {
    RECT rect{};
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerImage(name, image, rect, bits, use_mask);
}

}  // namespace fw

namespace fw {

bool Skin::GetLayerImage(const std::string& name, Dib& dib, const RECT& rect, int bits, bool use_mask) {
    return _document && RenderLayerToDib(*_document, name, dib, rect, bits, use_mask);
}

bool Skin::GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, Dib& dib, int bits,
                           bool use_mask) {
    RECT rect{};
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerImage(name, dib, rect, bits, use_mask);
}

bool Skin::GetLayerBitmap(const std::string& name, XBitmap& bitmap, const RECT& rect, int bits, bool use_mask) {
    Dib dib;
    if (!GetLayerImage(name, dib, rect, bits ? bits : 32, use_mask)) return false;
    if (bitmap.Width() != dib.Width() || bitmap.Height() != dib.Height() || bitmap.BitsPerPixel() != dib.BitCount()) {
        if (!bitmap.Create(dib.Width(), dib.Height(), dib.BitCount())) return false;
    }
    return bitmap.CopyFromDib(dib) > 0;
}

bool Skin::GetLayerBitmapAt(const std::string& name, const std::string& reference, uint32_t key, XBitmap& bitmap,
                            int bits, bool use_mask) {
    RECT rect{};
    if (!GetLayerRect(reference, key, rect)) return false;
    return GetLayerBitmap(name, bitmap, rect, bits, use_mask);
}

}  // namespace fw
