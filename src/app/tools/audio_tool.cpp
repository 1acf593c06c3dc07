/*
 * Draws a sound clip's source as a horizontal band, with the used part in its own colour and the
 * waveform on top. UpdateControls leads to Refresh, which compares the asset, marks, length and
 * working file with those last drawn and calls DrawBand only when one of them differs. The
 * waveform is kept between drawings, so moving a mark repaints the band without reading the sound
 * again.
 */
#include "app/tools/audio_tool.h"

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/uikit/ui_colors.h"
#include "app/views/trimmer.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kPictureKey = 0x32FFFF;  // (255, 255, 50)
// The colour table's entries of the band: the parts before the mark-in and after the mark-out,
// the part the clip uses, and the waveform.
constexpr uint32_t kUnusedKey = 2621440, kUsedKey = 1966080, kWaveformKey = 7208960;

}  // namespace

AudioTool::AudioTool() = default;
AudioTool::~AudioTool() = default;

BOOL AudioTool::Create(CWnd* parent, int x, int y) {
    return TrimmerTool::Create(kWindowId, "Audio Tool", parent, x, y);
}

bool AudioTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("AudioTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // The base class sets up its own controls first; if that fails, the band is not created. The
    // skin is released after either result.
    const bool ok = MediaTool::InitializeSkin() && _picture.CreateFromSkin(kPicture, this, _skin, kFrameKey, kPictureKey);
    FreeSkin();
    return ok;
}

void AudioTool::UpdateControls() {
    MediaTool::UpdateControls();
    Refresh();
}

void AudioTool::Refresh() {
    if (!_picture.m_hWnd) return;
    // The clip loaded in the trimmer takes precedence over the tool's own clip.
    Clip* clip = _trimmer && _trimmer->GetClip() ? _trimmer->GetClip() : _clip.Get();
    if (!clip) {
        _picture.ShowWindow(SW_HIDE);
        return;
    }
    const Timecode length = GetSourceLength();
    // DrawBand divides by the length, so a zero length must not get past this point.
    if (length == 0) return;
    Asset* asset = clip->GetAsset();
    if (asset != _drawn_asset.Get()) {
        _waveform = nullptr;
        _drawn_path.clear();
    }
    const Timecode mark_in = GetTrimmedStart(), mark_out = GetTrimmedEnd();
    const std::string path = asset ? asset->GetWorkingFile() : std::string();
    if (asset == _drawn_asset.Get() && mark_in == _drawn_in && mark_out == _drawn_out && length == _drawn_length &&
        path == _drawn_path)
        return;
    _drawn_asset = RefPtr<Asset>(asset);
    _drawn_in = mark_in, _drawn_out = mark_out, _drawn_length = length;
    // The same asset can get another working file; its waveform then no longer fits and DrawBand
    // prepares a new one.
    if (path != _drawn_path) _waveform = nullptr;
    _drawn_path = path;
    DrawBand(asset, mark_in, mark_out, length);
    _picture.Invalidate(FALSE);
    _picture.ShowWindow(SW_SHOW);
}

void AudioTool::DrawBand(Asset* asset, Timecode mark_in, Timecode mark_out, Timecode length) {
    DibSection& picture = _picture.Picture();
    if (!picture.IsValid()) return;
    ++_draw_count;
    const int w = picture.Width(), h = picture.Height();
    const int64_t n = length.GetValue();
    // Marks are scaled to pixels, with the product taken in 64 bits so that long sources do not
    // overflow an int. With a width of 400, a length of 1000 and marks at 250 and 750, in_x is 100
    // and out_x is 300, which gives parts 100, 200 and 100 pixels wide.
    const int in_x = static_cast<int>(int64_t(w) * mark_in.GetValue() / n);
    const int out_x = static_cast<int>(int64_t(w) * mark_out.GetValue() / n);
    Ui* ui = GetUi();
    DibSectionDC dc(&picture);
    dc.FillSolidRect(0, 0, in_x, h, ui->ColorOf(kUnusedKey));
    dc.FillSolidRect(in_x, 0, out_x - in_x, h, ui->ColorOf(kUsedKey));
    dc.FillSolidRect(out_x, 0, w - out_x, h, ui->ColorOf(kUnusedKey));
    if (!asset || !asset->GetAudioMediaFile()) return;
    if (!_waveform) {
        CWaitCursor wait;
        _waveform = RefPtr<WaveformData>(new WaveformData);
        const RECT rect{0, 0, w, h};
        _waveform->PrepareForAsset(asset, rect);
    }
    // The working file's material starts at the asset's working offset: where the copy of a CD track
    // begins in the track, 0 for the sound files the program reads.
    const int64_t offset = asset->GetType() == asset_type::kCd ? int64_t(asset->GetPreparedStart()) : 0;
    // With a width of 400, a length of 1000 and an offset of 100, the waveform is drawn from x =
    // 40 to the right edge.
    const int offset_x = n > 0 ? static_cast<int>(int64_t(w) * offset / n) : 0;
    CPen pen(PS_SOLID, 1, ui->ColorOf(kWaveformKey));
    CPen* old = dc.SelectObject(&pen);
    const RECT clip_rect{offset_x, 0, w, h};
    _waveform->Draw(&dc, clip_rect, clip_rect, 1);
    // The old pen goes back in before pen is destroyed, since GDI must not delete an object that
    // is still selected.
    dc.SelectObject(old);
}

// The caller owns the tool; if its window cannot be created, the tool is destroyed here and null
// is returned.
std::unique_ptr<Tool> CreateAudioTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<AudioTool>();
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

}  // namespace fw
