/*
 * Formats a wave clip's duration text and its tab-separated list line.
 */
#include "app/model/assets/wave_asset.h"

#include "app/model/clip.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"

namespace fw {

std::string WaveAsset::GetDetailText(const Clip* clip) const {
    std::string text = AString::LoadResourceString(ids::kDurationLabel);
    text += " = ";
    // Without a clip the text ends after the equals sign.
    if (clip != nullptr) text += clip->GetDuration(false).FormatShort();
    return text;
}

std::string WaveAsset::GetListLine(const Clip* clip) const {
    if (clip == nullptr) return {};
    // Tabs separate description, file mark-in, duration and start; readers of the line depend on
    // this order.
    return "    " + clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

}  // namespace fw
