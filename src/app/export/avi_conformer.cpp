#include "app/export/avi_conformer.h"

#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/ui/controls.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The DV compressor as the options page names it.
constexpr const char* kDvName = "DV Video Encoder";

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

}  // namespace

bool AviConformer::CreatePanel(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create("AviConformer", kWindowId, "", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) {
        return false;
    }
    return true;
}

bool AviConformer::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("AviConformer::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Conformer::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    CreateFormatLabels();
    FreeSkin();
    return true;
}

std::string AviConformer::GetFileExtension() {
    return Text(ids::kMovieFileExtension);
}
std::string AviConformer::GetFileFilter() {
    return Text(ids::kMovieFileFilter);
}
std::string AviConformer::GetDoneText() {
    return Text(ids::kAviDone);
}
std::string AviConformer::GetRenderingText() {
    return Text(ids::kAviRendering);
}

void AviConformer::MapTooltipId(int& id) {
    if (id == 2180) {
        id = 50592;
    } else if (id == 2179) {
        id = 52128;
    }
}

void AviConformer::LoadPanelSettings() {
    Settings* settings = GetSettings();
    if (!settings) {
        return;
    }
    if (settings->GetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "Make file initialized", 0, false) == 0) {
        settings->SetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "Make file initialized", 1);
        MovieFormat first;
        first.SetDefaults();
        // The capture device's compression, an MPEG one giving DV; without a device the movie's
        // own kind decides, and a movie of camcorder scenes or none at all is made as DV. The
        // plain defaults (a quarter picture, uncompressed, with 16 kHz mono sound) fit no movie.
        Compressor* dv = GetCompressors().FindDv();
        const std::string dv_name = dv ? dv->GetName() : std::string(kDvName);
        std::string compression = CapturerDvCompressionName().value_or(dv_name);
        if (compression == "MPEG") compression = dv_name;
        first.SetVideoCompression(compression);
        first.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
        // Its picture size, frame rate and sound follow the movie's clips and the compressor.
        ClipList* clips = GetMovieClipList();
        if (clips && first.GetVideoCompressor()) clips->GetMovieFormat(first, std::string());
        first.SetName(std::string());
        settings->SaveMakeMovieFormat(first);
    }
    settings->LoadMakeMovieFormat(_format);
    AdjustFormatToCompressor();
}

void AviConformer::AdjustFormatToCompressor() {
    if (Compressor* compressor = GetCompressors().FindByName(_format.GetVideoCompression(false))) {
        compressor->ConformFormat(_format);
    }
}

void AviConformer::ReadMovieFormat(ClipList* clips) {
    Conformer::ReadMovieFormat(clips);
    AdjustFormatToCompressor();
}

void AviConformer::CommitFormat(MovieFormat& format) {
    Conformer::CommitFormat(format);
    if (Settings* settings = GetSettings()) {
        settings->SaveMakeMovieFormat(format);
    }
}

void AviConformer::SetOutputFileName(const std::string& name) {
    Conformer::SetOutputFileName(name);
    if (Settings* settings = GetSettings()) {
        settings->SetMovieOutputFile(name);
    }
}

void AviConformer::ShowOptions() {
    ShowOutputOptions(2);
}

}  // namespace fw
