#include "app/export/mpg2_conformer.h"

#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/shell/app_services.h"
#include "app/shell/astring.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

struct Label {
    UINT id;
    uint32_t key;
};
constexpr Label kLabels[] = {{2757, 0x464646}, {2756, 0x505050}, {2758, 0x5A5A5A}, {2759, 0x646464}};

constexpr const char* kMakeMpeg = "Make mpeg";

}  // namespace

bool Mpg2Conformer::CreatePanel(CWnd* parent, int x, int y) {
    return SkinnedWnd::Create("Mpg2Conformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN);
}

bool Mpg2Conformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("Mpg2Conformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    SkinnedWnd::InitializeSkin();
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        RECT rect{};
        if (GetSkinRect("Window reference", kLabels[i].key, rect) && !_labels[i].GetSafeHwnd()) {
            _labels[i].Create("", WS_CHILD | SS_LEFT, rect, this, kLabels[i].id);
        }
    }
    FreeSkin();
    return true;
}

std::string Mpg2Conformer::GetFileExtension() {
    const bool video = _format.IsVideoEnabled();
    const bool audio = _format.IsAudioEnabled();
    if (video && !audio) {
        return _format.GetMpegType() == MovieFormat::kMpeg2 ? ".m2v" : ".m1v";
    }
    if (!video && audio) {
        return ".mpa";
    }
    return _format.GetMpegType() == MovieFormat::kMpeg4 ? ".mp4" : ".mpg";
}

std::string Mpg2Conformer::GetFileFilter() {
    return Text(ids::kMpegFileFilter);
}

std::string Mpg2Conformer::GetDoneText() {
    const bool audio_only = !_format.IsVideoEnabled() && _format.IsAudioEnabled();
    return Text(audio_only ? ids::kMpegAudioDone : ids::kMpegDone);
}

std::string Mpg2Conformer::GetRenderingText() {
    return Text(ids::kMpegRendering);
}

void Mpg2Conformer::MapTooltipId(int& id) {
    if (id == 2180) {
        id = 50593;
    } else if (id == 2179) {
        id = 52126;
    }
}

int32_t Mpg2Conformer::FieldOrder(int predominant, bool user_defined, bool progressive) {
    if (!user_defined) {
        return predominant;
    }
    if (progressive) {
        return 0;
    }
    return predominant == 0 ? 1 : predominant;
}

void Mpg2Conformer::ApplyFieldOrder(ClipList* clips) {
    Settings* settings = GetSettings();
    if (!settings || _format.GetMpegType() != MovieFormat::kMpeg2) {
        return;
    }
    const int predominant = clips ? clips->GetPredominantAspect() : 0;
    const bool user_defined = settings->GetInt(HKEY_CURRENT_USER, kMakeMpeg, "Use user defined frame format", 0, false) != 0;
    if (!user_defined) {
        settings->SetInt(HKEY_CURRENT_USER, kMakeMpeg, "Encode Progressive", predominant == 0 ? 1 : 0);
        _format.SetInterleave(FieldOrder(predominant, false, false));
        return;
    }
    const bool progressive = settings->GetInt(HKEY_CURRENT_USER, kMakeMpeg, "Encode Progressive", 1, false) != 0;
    _format.SetInterleave(FieldOrder(predominant, true, progressive));
}

void Mpg2Conformer::LoadPanelSettings() {
    Settings* settings = GetSettings();
    if (!settings) {
        return;
    }
    settings->LoadMakeMpegFormat(_format);
    ApplyFieldOrder(GetMovieClipList());
    _format.SetAudioCompression("MPEG");
}

void Mpg2Conformer::ReadMovieFormat(ClipList* clips) {
    Conformer::ReadMovieFormat(clips);
    ApplyFieldOrder(clips ? clips : GetMovieClipList());
    _format.SetAudioCompression("MPEG");
}

void Mpg2Conformer::SetOutputFileName(const std::string& name) {
    Conformer::SetOutputFileName(name);
    if (Settings* settings = GetSettings()) {
        settings->SetMpegOutputFile(name);
    }
}

}  // namespace fw
