// The menu commands that the movie document answers by running editing commands.

#include "app/model/commands/album_commands.h"
#include "app/model/transitions/transition.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "resources/command_ids.h"

namespace fw {

namespace {

// Takes the command by value, so a handler can pass a temporary that lives just for this call. The
// command objects that the handlers below execute all get the same two Execute arguments from
// here.
template <class C>
void Run(C command) {
    command.Execute(true, false);
}

}  // namespace

// Each editing command is paired with an update handler that sets the state of its menu item. New
// and Open are registered without one.
void Movie::RegisterMenuCommands() {
    Commands().On(ID_FILE_NEW, &Movie::OnFileNew);
    Commands().On(ID_FILE_OPEN, &Movie::OnFileOpen);
    Commands().On(ids::kCommandSplitClip, &Movie::OnSplitClip).Update(&Movie::OnUpdateSplitClip);
    Commands().On(ids::kCommandReverseTransition, &Movie::OnReverseTransition).Update(&Movie::OnUpdateReverseTransition);
    Commands().On(ids::kCommandFindSceneInAlbum, &Movie::OnFindSceneInAlbum).Update(&Movie::OnUpdateFindSceneInAlbum);
    Commands().On(ids::kCommandCombineClips, &Movie::OnCombineClips).Update(&Movie::OnUpdateCombineClips);
    Commands().On(ids::kCommandSetThumbnail, &Movie::OnSetThumbnail).Update(&Movie::OnUpdateSetThumbnail);
    Commands().On(ids::kCommandRippleTransition, &Movie::OnRippleTransition).Update(&Movie::OnUpdateRippleTransition);
    Commands().On(ids::kCommandMenuSceneIndex, &Movie::OnMenuSceneIndex).Update(&Movie::OnUpdateMenuSceneIndex);
    Commands().On(ids::kCommandMenuAutoReturn, &Movie::OnMenuAutoReturn).Update(&Movie::OnUpdateMenuAutoReturn);
    Commands().On(ids::kCommandMenuSetLink, &Movie::OnMenuSetLink).Update(&Movie::OnUpdateMenuSetLink);
    Commands().On(ids::kCommandMenuTrackEnd, &Movie::OnMenuTrackEnd).Update(&Movie::OnUpdateMenuTrackEnd);
    Commands().On(ids::kCommandRemoveTransitions, &Movie::OnRemoveTransitions).Update(&Movie::OnUpdateRemoveTransitions);
}

void Movie::OnSplitClip() {
    Run(SplitClipCommand(GetEditPosition(), -1));
}

void Movie::OnUpdateSplitClip(CCmdUI* ui) {
    // Builds the command with the same arguments as OnSplitClip, so the item is enabled for
    // exactly the split that would run. Change both together.
    ui->Enable(SplitClipCommand(GetEditPosition(), -1).IsEnabled());
}

// Gives the selected transition at the edit position, or null when there is none, it has no asset,
// the asset is no known transition, or that kind cannot be reversed. The handler and its update
// both rely on this one test.
Clip* Movie::ReversibleTransition() const {
    Clip* transition = _clip_list->FindClipAt(GetPosition(), track::kAll, asset_type::kTransition, selection::kSelected);
    if (!transition || !transition->GetAsset()) return nullptr;
    const Transition* kind = TransitionOfAsset(transition->GetAsset());
    return kind && kind->CanReverse(transition) ? transition : nullptr;
}

void Movie::OnReverseTransition() {
    // The command takes the wanted state, not a toggle, so the opposite of the current state is
    // passed.
    if (const Clip* transition = ReversibleTransition()) Run(ReverseTransitionCommand(!transition->IsReversed()));
}

void Movie::OnUpdateReverseTransition(CCmdUI* ui) {
    const Clip* transition = ReversibleTransition();
    ui->Enable(transition != nullptr);
    ui->SetCheck(transition && transition->IsReversed() ? 1 : 0);
}

// A selected scene wins over others at the same position, whatever its track; without one, any
// scene found there will do. Null means no scene covers the position.
Clip* Movie::SceneAtPosition() const {
    const Timecode position = GetPosition();
    if (Clip* selected = _clip_list->FindClipAt(position, track::kAll, asset_type::kScene, selection::kSelected))
        return selected;
    return _clip_list->FindClipAt(position, track::kAll, asset_type::kScene);
}

void Movie::OnFindSceneInAlbum() {
    const Clip* scene = SceneAtPosition();
    if (!scene) return;
    // A clip made before its video was captured stands for the clip attached to it.
    const Clip& source = scene->GetAttachment() ? *scene->GetAttachment() : *scene;
    // Turns the movie position into a position in the source: the distance into the scene plus the
    // source's mark-in. With position 250, scene start 200 and mark-in 30, the command looks for
    // 80. The start comes from the scene in the movie, while name and mark-in come from the
    // attached clip if there is one.
    Run(FindSceneInAlbumCommand(source.GetName(), GetPosition() - scene->GetStart(false) + source.GetMarkIn()));
}

void Movie::OnUpdateFindSceneInAlbum(CCmdUI* ui) {
    ui->Enable(SceneAtPosition() != nullptr);
}

void Movie::OnCombineClips() {
    Run(CombineClipsCommand());
}

void Movie::OnUpdateCombineClips(CCmdUI* ui) {
    ui->Enable(CombineClipsCommand().IsEnabled());
}

void Movie::OnSetThumbnail() {
    Run(SetThumbnailCommand());
}

void Movie::OnUpdateSetThumbnail(CCmdUI* ui) {
    const Timecode position = GetPosition();
    const Clip* scene = _clip_list->FindClipAt(position, track::kVideo1, asset_type::kScene);
    // Thumbnail offsets count from the start of the clip. With a clip starting at 200 and the
    // position at 250, the item is disabled when the stored offset is already 50, since setting it
    // again would change nothing.
    ui->Enable(scene && scene->GetThumbnailOffset() != position - scene->GetStart(false));
}

void Movie::OnRippleTransition() {
    Run(RippleTransitionCommand());
}

void Movie::OnUpdateRippleTransition(CCmdUI* ui) {
    ui->Enable(RippleTransitionCommand().IsEnabled());
}

namespace {

// The disc menu that covers the position, with its clip.
DiscMenu* DiscMenuAt(const ClipList& list, Timecode position, Clip** clip) {
    *clip = list.FindClipAt(position, track::kAll, asset_type::kDiscMenu);
    // The cast gives null for a clip without an asset or with an asset of another class. A
    // non-null menu therefore means that *clip is set too, which the handlers below rely on when
    // they use the clip unchecked.
    return *clip ? dynamic_cast<DiscMenu*>((*clip)->GetAsset()) : nullptr;
}

}  // namespace

// The command gets the start of the menu clip, not a pointer to it, along with the opposite of the
// current setting. Where no disc menu covers the position nothing happens.
void Movie::OnMenuSceneIndex() {
    Clip* clip = nullptr;
    if (const DiscMenu* menu = DiscMenuAt(*_clip_list, GetPosition(), &clip))
        Run(MenuSceneIndexCommand(clip->GetStart(false), !menu->IsSceneIndex()));
}

void Movie::OnUpdateMenuSceneIndex(CCmdUI* ui) {
    Clip* clip = nullptr;
    const DiscMenu* menu = DiscMenuAt(*_clip_list, GetPosition(), &clip);
    ui->Enable(menu != nullptr);
    ui->SetCheck(menu && menu->IsSceneIndex() ? 1 : 0);
}

void Movie::OnMenuAutoReturn() {
    Clip* clip = nullptr;
    if (const DiscMenu* menu = DiscMenuAt(*_clip_list, GetPosition(), &clip))
        Run(MenuAutoReturnCommand(clip->GetStart(false), !menu->IsAutoReturn()));
}

void Movie::OnUpdateMenuAutoReturn(CCmdUI* ui) {
    Clip* clip = nullptr;
    const DiscMenu* menu = DiscMenuAt(*_clip_list, GetPosition(), &clip);
    ui->Enable(menu != nullptr);
    ui->SetCheck(menu && menu->IsAutoReturn() ? 1 : 0);
}

void Movie::OnMenuSetLink() {
    // The open disc-menu tool links the button the user picked in it.
    if (GetViewState().GetOpenMenuToolClip()) {
        // The open tool takes precedence: even if a menu clip is found at the position, the
        // first-free-button link below is not tried.
        GetViewState().MenuToolLinkTo(GetPosition());
        return;
    }
    // Without the tool, the menu found for the position is linked from its first free button to
    // that same position.
    if (const Clip* menu = MenuHelper(_clip_list.Get()).FindMenuAt(GetPosition()))
        Run(MenuSetLinkCommand(menu->GetStart(false), DiscMenuCommand::kFirstFreeButton, GetPosition()));
}

void Movie::OnUpdateMenuSetLink(CCmdUI* ui) {
    // Follows the same two branches as OnMenuSetLink, so the item's state speaks for the link that
    // would really be made.
    if (GetViewState().GetOpenMenuToolClip()) {
        ui->Enable(GetViewState().MenuToolCanLinkTo(GetPosition()));
        return;
    }
    const Clip* menu = MenuHelper(_clip_list.Get()).FindMenuAt(GetPosition());
    ui->Enable(menu && MenuSetLinkCommand(menu->GetStart(false), DiscMenuCommand::kFirstFreeButton, GetPosition())
                           .IsEnabled());
}

// The menu open in the tool comes before the one found from the edit position. The result may be
// null, so both callers test it first.
Clip* Movie::MenuForTrackEnd() const {
    if (Clip* edited = GetViewState().GetOpenMenuToolClip()) return edited;
    return MenuHelper(_clip_list.Get()).FindMenuAt(GetPosition());
}

void Movie::OnMenuTrackEnd() {
    Clip* menu = MenuForTrackEnd();
    // The condition is the one the update handler shows, tested again here so that the command
    // does nothing when run while it does not hold.
    if (menu && GetViewState().CanSetMenuTrackEnd(menu)) GetViewState().SetMenuTrackEnd(menu);
}

void Movie::OnUpdateMenuTrackEnd(CCmdUI* ui) {
    Clip* menu = MenuForTrackEnd();
    ui->Enable(menu && GetViewState().CanSetMenuTrackEnd(menu));
}

void Movie::OnRemoveTransitions() {
    Run(RemoveTransitionsCommand());
}

void Movie::OnUpdateRemoveTransitions(CCmdUI* ui) {
    ui->Enable(RemoveTransitionsCommand().IsEnabled());
}

}  // namespace fw
