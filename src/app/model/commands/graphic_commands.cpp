/*
 * Carries out the photo tool's edits of a still. Each Do passes ChangeStill a small lambda holding
 * its own setting; ChangeStill finds the clip, clones its asset, runs the lambda on the clone and
 * swaps the result into the clip. The archive given to Do goes unused here, while the Undo
 * overrides hand theirs to ClipListCommand before they ask for a player update. Where a command
 * has arguments, its Serialize stores and loads them with the same code, so the order of the
 * fields is the stored format.
 */
#include "app/model/commands/graphic_commands.h"

#include <bit>
#include <functional>

#include "app/media/images/redeye_reduction.h"
#include "app/model/command_fields.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(ModifyGraphicPanZoomCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyGraphicRotateCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyGraphicRedeyeCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ModifyGraphicClearRedeyeCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// Changes a copy of the selected still's asset under the play position and swaps it in.
void ChangeStill(ClipListCommand& command, const std::function<void(GraphicAsset&)>& change) {
    if (!command.IsEnabled()) return;
    Movie* movie = Movie::GetCurrent();
    ClipList* list = Movie::GetCurrentClipList();
    if (!movie || !list) return;
    // Without a selected still at the play position the lookup leaves `asset` null, and the
    // command ends before it has changed anything.
    Clip* clip = list->FindClipAt(movie->GetPosition(), track::kAll, asset_type::kGraphic, selection::kSelected);
    auto* asset = clip ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    if (!asset) return;
    RefPtr<GraphicAsset> copy = static_cast<GraphicAsset*>(asset->Clone());
    change(*copy);
    // This clip is just a carrier for the new asset; the flag marks the asset as the part that is
    // filled in.
    RefPtr<Clip> partial = new Clip;
    partial->SetAsset(copy.Get());
    partial->SetFlags(Clip::kHasAsset);
    ViewState& view = GetViewState();
    view.RebuildPhotoToolClip();
    command.ReplaceClip(clip, *partial);
    command.KeepPositionOnClip(false);
    list->Notify();
    view.RequestPlayerUpdate(true);
}

// Takes the value by reference because loading overwrites the caller's field.
void SerializeDouble(CArchive& ar, double& value) {
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

}  // namespace

void ModifyGraphicPanZoomCommand::Serialize(CArchive& ar) {
    SerializeDouble(ar, _offset_x);
    SerializeDouble(ar, _offset_y);
    SerializeDouble(ar, _scale);
}

int ModifyGraphicPanZoomCommand::GetNameId() const {
    return ids::kModifyGraphicPanZoomCommand;
}

void ModifyGraphicPanZoomCommand::Do(CArchive& /*ar*/) {
    ChangeStill(*this, [this](GraphicAsset& asset) {
        asset.SetOffset(_offset_x, _offset_y);
        asset.SetScale(_scale);
    });
}

void ModifyGraphicPanZoomCommand::Undo(CArchive& ar) {
    // The base goes first, so that the rebuild and the player update below work from the restored
    // clip.
    ClipListCommand::Undo(ar);
    GetViewState().RebuildPhotoToolClip();
    GetViewState().RequestPlayerUpdate(true);
}

void ModifyGraphicRotateCommand::Serialize(CArchive& ar) {
    SerializeLong(ar, _rotation);
}

int ModifyGraphicRotateCommand::GetNameId() const {
    return ids::kModifyGraphicRotateCommand;
}

void ModifyGraphicRotateCommand::Do(CArchive& /*ar*/) {
    // The angle is passed as the new rotation, not added to the old one.
    ChangeStill(*this, [this](GraphicAsset& asset) { asset.SetRotation(_rotation); });
}

void ModifyGraphicRotateCommand::Undo(CArchive& ar) {
    ClipListCommand::Undo(ar);
    GetViewState().RequestPlayerUpdate(true);
}

// Keeps the bits instead of converting the number: 0.5f is held as 0x3F000000, whereas a
// conversion to int32_t would cut it to 0.
ModifyGraphicRedeyeCommand::ModifyGraphicRedeyeCommand(float left, float top, float width, float height)
    : _rect{std::bit_cast<int32_t>(left), std::bit_cast<int32_t>(top), std::bit_cast<int32_t>(width),
            std::bit_cast<int32_t>(height)} {}

void ModifyGraphicRedeyeCommand::Serialize(CArchive& ar) {
    for (int32_t& side : _rect) SerializeLong(ar, side);
}

int ModifyGraphicRedeyeCommand::GetNameId() const {
    return ids::kModifyGraphicRedeyeCommand;
}

void ModifyGraphicRedeyeCommand::Do(CArchive& /*ar*/) {
    ChangeStill(*this, [this](GraphicAsset& asset) {
        // Turns the stored bits back into floats, in the order the constructor packed them.
        FloatRect region;
        region.left = std::bit_cast<float>(_rect[0]);
        region.top = std::bit_cast<float>(_rect[1]);
        region.width = std::bit_cast<float>(_rect[2]);
        region.height = std::bit_cast<float>(_rect[3]);
        asset.AddRedEyeRegion(region);
    });
}

void ModifyGraphicRedeyeCommand::Undo(CArchive& ar) {
    ClipListCommand::Undo(ar);
    GetViewState().RequestPlayerUpdate(true);
}

int ModifyGraphicClearRedeyeCommand::GetNameId() const {
    return ids::kModifyGraphicClearRedeyeCommand;
}

// With no arguments to keep, this command needs no Serialize of its own, and its undo is the
// base's alone.
void ModifyGraphicClearRedeyeCommand::Do(CArchive& /*ar*/) {
    ChangeStill(*this, [](GraphicAsset& asset) { asset.ClearRedEyeRegions(); });
}

}  // namespace fw
