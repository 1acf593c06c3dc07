#include "app/model/midi_asset.h"

#include "app/model/clip.h"
#include "app/shell/astring.h"
#include "common/bitmap/dib.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(MidiAsset, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(MidiAsset, "MidiAsset")

namespace {

// A skin picture loaded on first use and shared from then on.
Dib* SharedPicture(RefPtr<Dib>& picture, const char* name) {
    if (!picture) {
        picture = new Dib;
        picture->LoadResource(name);
    }
    return picture.Get();
}

}  // namespace

RefObject* MidiAsset::Clone() const {
    return new MidiAsset(*this);
}

Dib* MidiAsset::GetSelectedSnapshotImage() {
    static RefPtr<Dib> picture;
    return SharedPicture(picture, "ALBUM_SNAPSHOT_MIDI_SELECTED");
}

Dib* MidiAsset::GetSnapshotImage() {
    static RefPtr<Dib> picture;
    return SharedPicture(picture, "ALBUM_SNAPSHOT_MIDI");
}

std::string MidiAsset::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kMidiKind);
}

std::string MidiAsset::GetDetailText(const Clip* clip) const {
    return AString::LoadResourceString(ids::kDurationLabel) + " = " +
           (clip ? clip->GetDuration(false).FormatShort() : std::string());
}

std::string MidiAsset::GetListLine(const Clip* clip) const {
    return MusicListLine(clip);
}

std::string MusicListLine(const Clip* clip) {
    if (clip == nullptr) return {};
    return "    " + clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

}  // namespace fw
