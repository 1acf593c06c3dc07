#include "app/pending/titler.h"

namespace fw::pending {

bool IsTitleEditorActive() { return false; }
CWnd* GetTitlerWindow() { return nullptr; }
bool TitlerUndoPossible() { return false; }
bool TitlerRedoPossible() { return false; }

bool MakeOverlayTitle(fw::Clip&) { return false; }

}  // namespace fw::pending

namespace fw::pending {

bool IsTitleFile(const std::string&) { return false; }
std::optional<TitleFacts> LoadTitle(const std::string&) { return std::nullopt; }
bool RenderTitle(const std::string&, Dib&, float) { return false; }
bool RenderTitleThumbnail(const std::string&, Dib&) { return false; }
bool SaveTitleWithTextures(const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                           const std::string&) {
    return false;
}

}  // namespace fw::pending

namespace fw::pending {

bool LoadNewTitleIntoTitler(const fw::NewTitleCommand&) { return false; }
bool LoadTitleClipIntoTitler(fw::Timecode, int32_t) { return false; }

}  // namespace fw::pending
