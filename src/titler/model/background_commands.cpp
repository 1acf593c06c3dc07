// The background commands: a shader or a picture file as the graphic's background, new pictures
// for selected shapes, and the operations that render the graphic, process the picture and make
// it the background (colour bars, flattening, keying).

#include <filesystem>
#include <string>

#include "titler/control/control_module.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/utils.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/look.h"
#include "titler/model/text_edit.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/render/fbuf.h"
#include "titler/render/fill_glyph.h"
#include "titler/render/picture_file.h"
#include "titler/render/renderer.h"

namespace fw::titler {

namespace {

// Null until SetChannelOutputHandler is called; until then the channel command does nothing.
ChannelOutputHandler g_channel_output = nullptr;

// The document a `type` names: the program (-6) or preview (-5) channel's, else the active one.
KGEN_DOC* ChosenDocument(int type) {
    if (type == -6)
        return KiroModule::Get().ProgramDocument();
    if (type == -5)
        return KiroModule::Get().PreviewDocument();
    // Other values, among them the default -1 of the picture commands, lead here. The result can
    // be null, and callers test for it.
    return ActiveGraphicDoc();
}

// Changes the given texture itself: it is stretched over the screen box before the document
// receives it. The whole screen is then invalidated, because a new background can show through
// anywhere. Mode 0 shows the background, and the handlers pass 1 to hide it.
void MakeBackground(KGEN_DOC* document, TEXTURE* texture, int mode) {
    const ScreenBox& screen = GetScreenBox();
    PlaceBackgroundTexture(texture);
    document->SetBackgroundShader(texture, mode);
    document->InvalidateBox(DBOX{screen.left, screen.top, screen.right, screen.bottom});
    document->RefreshViews();
    RequestEditorIdle();
}

// The whole graphic rendered at the output frame size.
KPTR<FBUF> RenderGraphic(KGEN_DOC* document) {
    const ScreenBox& screen = GetScreenBox();
    const SizeBox frame = OutputFrame();
    // The source is the screen box in the graphic's coordinates and the target a pixel rectangle
    // starting at 0,0, so the picture has the output's size even where the two differ.
    return RenderToBuffer(document, DBOX{screen.left, screen.top, screen.right, screen.bottom},
                          RECT{0, 0, frame.width, frame.height}, kClientOutput, kRenderFull);
}

// The processed picture becomes the background, as a texture taken from the frame buffer.
void SetProcessedBackground(KGEN_DOC* document, FBUF* buffer) {
    // The source rectangle covers the entire buffer, so whatever the operation left in it becomes
    // the background.
    KPTR<TEXTURE> texture =
        new TEXTURE(buffer, RECT{0, 0, buffer->Width(), buffer->Height()}, 100, kGroupLetter, 1, 1, 0, 0,
                    false, kAspectScale, kResolutionPreserveHeight, false, kAspectScale);
    MakeBackground(document, texture.get(), 0);
}

// Runs one picture operation in place on a rendering of the active graphic and installs the result
// as background. The operation is any callable that takes an FBUF&. Pass clear_layers as true when
// the picture is to replace the layers, false to keep them.
template <class Operation>
void ProcessBackground(bool clear_layers, Operation operation) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    KPTR<FBUF> buffer = RenderGraphic(document);
    // Leaving here keeps the graphic as it was, since neither its layers nor its background have
    // been touched yet.
    if (!buffer)
        return;
    operation(*buffer);
    // Clearing has to follow the rendering, which needs the layers. They are now part of the
    // picture and would otherwise be drawn a second time over it.
    if (clear_layers)
        document->ClearKeepBackground();
    SetProcessedBackground(document, buffer.get());
}

// ---- handlers

constexpr ParamRecord kBackgroundShaderParams[] = {
    {"shader", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0},
    {"hide", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0,
     nullptr, 0, nullptr, 0},
};

void background_shader(KOBJ* given, std::int32_t hide) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    // The cast of a null pointer gives null, so an undefined shader passes through to
    // SetBackgroundShader as null.
    auto* shader = dynamic_cast<SHADER*>(given);
    // A texture needs its quad and anchor fitted to the screen, which MakeBackground does; other
    // shaders go to the document as they are.
    if (auto* texture = dynamic_cast<TEXTURE*>(shader)) {
        MakeBackground(document, texture, hide ? 1 : 0);
        return;
    }
    document->SetBackgroundShader(shader, hide ? 1 : 0);
    document->RefreshViews();
    RequestEditorIdle();
}

void subbackground_shader(KOBJ* given, std::int32_t hide) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    const ScreenBox& screen = GetScreenBox();
    const DBOX frame{screen.left, screen.top, screen.right, screen.bottom};
    // No argument means removal. The redraw is skipped when there was no picture to remove.
    if (!given) {
        if (document->GetSubBackground()) {
            document->SetSubBackground(nullptr, true);
            document->InvalidateBox(frame);
            document->RefreshViews();
        }
        return;
    }
    // Only textures are accepted; another kind of object leaves the present picture in place.
    auto* texture = dynamic_cast<TEXTURE*>(given);
    if (!texture)
        return;
    document->SetSubBackground(texture, hide != 0);
    document->InvalidateBox(frame);
    document->RefreshViews();
}

// The numbers are passed unchanged to the installed output handler, so they are a contract with it
// and not positions in this table.
constexpr EnumChoice kChannelUsages[] = {
    {"offline", 0, "Disable video output", 0, 0},
    {"online", 3, "Assign Program to Kiro's video output", 0, 0},
    {"program_preview", 1, "Assign Preview to Channel A output and Program to Channel B", 0, 0},
    {"single_channel", 4, "Assign Program to Channel A output, disable Channel B output", kChoiceLast, 0},
};

constexpr ParamRecord kChannelParams[] = {
    {"usage", nullptr, kTypeChoice | kParLast, nullptr, kChannelUsages, nullptr, 0, nullptr, 0, nullptr, 0},
};

void channel(std::int32_t usage) {
    if (g_channel_output)
        g_channel_output(usage);
}

// These values must agree with the tests in ChosenDocument. The default -1 of the commands below
// matches neither and so selects the active graphic.
constexpr EnumChoice kChannelKinds[] = {{"program", -6, nullptr, 0, 0},
                                        {"preview", -5, nullptr, kChoiceLast, 0}};
constexpr ParamRecord kReplaceBackgroundParams[] = {
    {"name", nullptr, kTypeString | kParFileName | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0,
     nullptr, 0},
    {"type", nullptr, kTypeChoice | kParConstantDefault, nullptr, kChannelKinds, nullptr, -1, nullptr, 0,
     nullptr, 0},
    {"nonnative_aspect", nullptr, kTypeChoice | kParConstantDefault, nullptr, kTextureAspectChoices, nullptr,
     kAspectScale, nullptr, 0, nullptr, 0},
    {"unknown_resolution", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr,
     kTextureResolutionChoices, nullptr, kResolutionFullScreen, nullptr, 0, nullptr, 0},
};

// Returns 1 when the picture is the shown background afterwards, even if it already was, and 0
// when there is no document or the file can't be used. A file problem is also reported in a
// message.
std::int32_t replace_background(const char* name, std::int32_t type, std::int32_t nonnative,
                                std::int32_t unknown) {
    KGEN_DOC* document = ChosenDocument(type);
    if (!document)
        return 0;
    const std::string path = ResolvePictureName(name ? name : "");
    // With an error code the file test returns false on a file system error instead of throwing,
    // so such a path is reported as not found. A folder fails the test as well.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        ShowMessage(ModelMessage(kMsgPictureNotFound, name ? name : ""));
        return 0;
    }
    // Kept as a named object so that it outlives the opening of the picture. The texture below is
    // given the resolved path, not the one from this object.
    const ReadablePicture readable(path);
    PICTURE_FILE picture;
    picture.Open(readable.Path(), 0, false);
    // The outcome of Open is read from the picture's own fields: it needs a supported type and a
    // size that isn't empty.
    if (picture.type == kPictureUnsupported || picture.size_record.IsEmpty()) {
        ShowMessage(ModelMessage(kMsgPictureUnusable, path.c_str()));
        return 0;
    }
    KPTR<TEXTURE> texture =
        new TEXTURE(path, 100, kGroupLetter, 1, 1, 0, 0, false, nonnative, unknown, false, kAspectScale);
    // An equal picture that is already shown needs no redraw. The mode is part of the test because
    // an equal but hidden background still has to be set again to appear.
    SHADER* current = document->GetBackgroundShader();
    if (current && document->GetBackgroundMode() == 0 && current->IsEqual(texture.get()))
        return 1;
    MakeBackground(document, texture.get(), 0);
    return 1;
}

constexpr ParamRecord kReplaceTextureParams[] = {
    {"name", nullptr, kTypeString | kParFileName | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0,
     nullptr, 0},
    {"type", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kChannelKinds, nullptr, -1,
     nullptr, 0, nullptr, 0},
};

// Gives the textures of the selected shapes a new picture name. Returns 1 if at least one shape
// changed and 0 otherwise, including when nothing is selected.
std::int32_t replace_texture(const char* name, std::int32_t type) {
    KGEN_DOC* document = ChosenDocument(type);
    if (!document || !document->GetRoot())
        return 0;
    const std::string path = ResolvePictureName(name ? name : "");
    int changed = 0;
    if (!document->HasSelection())
        return 0;
    document->ApplyToSelection(kSelectSelected, [&](DNODE* node) {
        if (!dynamic_cast<SHAPE*>(node))
            return;
        LOOK* look = node->GetLook(false);
        if (!look)
            return;
        // The look is copied only when its first texture turns up, so a shape without textures
        // keeps its look and isn't counted.
        KPTR<LOOK> copy;
        // The loop reads the original look and writes to the copy, so both must keep the same
        // order of details. With three details and a texture only at index 1, the copy is made at
        // i = 1 and just that entry is replaced.
        for (int i = 0; i < look->GetDetailCount(); ++i) {
            auto* texture = dynamic_cast<TEXTURE*>(look->GetDetail(i)->shader.get());
            if (!texture)
                continue;
            if (!copy)
                copy = static_cast<LOOK*>(look->Duplicate());
            // Detail and texture are duplicated too. Renaming the texture in place would change
            // the picture for everything else that refers to it.
            auto* detail = static_cast<DETAIL*>(copy->GetDetail(i)->Duplicate());
            auto* renamed = static_cast<TEXTURE*>(texture->Duplicate());
            renamed->SetName(path);
            detail->shader = renamed;
            copy->ReplaceDetail(i, detail);
        }
        // Without a copy no texture was found, and there is nothing to set or redraw.
        if (!copy)
            return;
        node->SetLook(copy.get());
        document->InvalidateBox(node->GetScreenBox());
        ++changed;
    });
    // The document is marked as modified and redrawn once, after all shapes are done, and only if
    // one of them changed.
    if (changed) {
        document->SetModifiedFlag(TRUE);
        document->RefreshViews();
    }
    return changed ? 1 : 0;
}

// The bars are drawn into a new buffer, so the graphic isn't rendered first and its layers stay in
// place above the new background.
void colorbars() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    const SizeBox frame = OutputFrame();
    KPTR<FBUF> buffer = new FBUF(frame.width, frame.height);
    buffer->ColourBars();
    SetProcessedBackground(document, buffer.get());
}

constexpr ParamRecord kUnshapeParams[] = {
    {"widen", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"threshold", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
};

// The layers are flattened into the picture. Unpremultiply has to run first, so that Unshape works
// on colours no longer scaled by their alpha.
void unshape(std::int32_t widen, std::int32_t threshold) {
    ProcessBackground(true, [&](FBUF& buffer) {
        buffer.Unpremultiply();
        buffer.Unshape(widen, threshold);
    });
}

constexpr ParamRecord kDuplicateLineParams[] = {
    {"line", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0},
};

void duplicate_line(std::int32_t line) {
    ProcessBackground(true, [&](FBUF& buffer) {
        // Rows run from 0 to Height() - 1, so a buffer of 1080 rows accepts 0 to 1079. Another
        // number skips the duplication, but the graphic is still flattened into its background.
        if (line >= 0 && line < buffer.Height())
            buffer.DuplicateRow(line);
    });
}

// Without arguments the command works with field 1 and interpolates.
constexpr ParamRecord kMotionSuppressParams[] = {
    {"field_number", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0,
     nullptr, 0},
    {"interpolate", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr,
     nullptr, 1, nullptr, 0, nullptr, 0},
};

void motion_suppress(std::int32_t field_number, std::int32_t interpolate) {
    // Only the parity of the field number counts: 1 and 3 choose the same field, 0 and 2 the
    // other.
    ProcessBackground(true,
                      [&](FBUF& buffer) { buffer.SuppressMotion(field_number % 2 != 0, interpolate != 0); });
}

constexpr EnumChoice kMaskSenses[] = {{"darker", 0, nullptr, 0, 0}, {"lighter", 1, nullptr, kChoiceLast, 0}};

constexpr ParamRecord kMaskKeyLumaParams[] = {
    {"clear_threshold", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "black",
     KTag("colr"), nullptr, 0},
    {"tolerance", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 10, nullptr, 0, nullptr,
     0},
    {"mask_sense", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kMaskSenses, nullptr, 0,
     nullptr, 0, nullptr, 0},
};

void mask_key_luma(KCOLOR* clear_threshold, std::int32_t tolerance, std::int32_t mask_sense) {
    // The level is the colour's first component in its own colour space.
    const double first = clear_threshold ? clear_threshold->Component(0, clear_threshold->Space()) : 0;
    // Turns a component on a scale of 0 to 100 into a level of 0 to 255, rounded to the nearest:
    // 50 gives 127.5 + 0.5 = 128, and 100 gives 255. Without a colour the level is 0.
    const int level = int(first * 255 / 100 + 0.5);
    // The keying commands pass false, so the layers remain while the keyed picture becomes the
    // background.
    ProcessBackground(false, [&](FBUF& buffer) { buffer.LumaKey(level, tolerance, mask_sense != 0); });
}

constexpr ParamRecord kMaskKeyColorParams[] = {
    {"color", nullptr, kTypeObject | kParNamedDefault, nullptr, nullptr, nullptr, 0, "black", KTag("colr"),
     nullptr, 0},
    {"tolerance", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 10, nullptr,
     0, nullptr, 0},
};

void mask_key_color(KCOLOR* color, std::int32_t tolerance) {
    // The fixed value stands in when no colour arrives, so Packed isn't called on a null pointer.
    const std::uint32_t key = color ? color->Packed() : 0xFF000000u;
    ProcessBackground(false, [&](FBUF& buffer) { buffer.ColourKey(key, tolerance); });
}

}  // namespace

void PlaceBackgroundTexture(TEXTURE* texture) {
    const ScreenBox& screen = GetScreenBox();
    // The corners go round from left bottom through right bottom and right top to left top.
    // PlaceBackgroundRamp uses the same order, and a changed order would turn or mirror the
    // picture.
    texture->placement =
        TextureQuad{TexturePoint{screen.left, screen.bottom}, TexturePoint{screen.right, screen.bottom},
                    TexturePoint{screen.right, screen.top}, TexturePoint{screen.left, screen.top}};
    // The anchor is the middle of the screen box: edges at 0 and 1920 give 960.
    texture->anchor_x = (screen.left + screen.right) / 2;
    texture->anchor_y = (screen.top + screen.bottom) / 2;
}

void PlaceBackgroundRamp(RAMP* ramp) {
    const ScreenBox& screen = GetScreenBox();
    ramp->SetQuad(RampQuad{RampPoint{screen.left, screen.bottom}, RampPoint{screen.right, screen.bottom},
                           RampPoint{screen.right, screen.top}, RampPoint{screen.left, screen.top}});
}

// Unlike replace_background, this neither checks the file nor shows a message. An empty path
// removes the background, and a null document is ignored.
void SetBackgroundPicture(KGEN_DOC* document, const std::string& path) {
    if (!document)
        return;
    if (path.empty()) {
        // No background at all: a shown background without a shader would be stored as none and
        // read back as the default grey, so the title keeps no background.
        document->SetBackgroundShader(nullptr, 1);
        document->RefreshViews();
        return;
    }
    // Padded to the frame's shape, as the background album lays a picture.
    KPTR<TEXTURE> texture = new TEXTURE(path, 100, kGroupLetter, 1, 1, 0, 0, false, kAspectPad,
                                        kResolutionFullScreen, false, kAspectScale);
    // Setting the picture that is already shown causes no redraw; a hidden one is set again with
    // mode 0.
    SHADER* current = document->GetBackgroundShader();
    if (current && document->GetBackgroundMode() == 0 && current->IsEqual(texture.get()))
        return;
    MakeBackground(document, texture.get(), 0);
}

// Replaces the handler set before; null makes the channel command do nothing again.
void SetChannelOutputHandler(ChannelOutputHandler handler) {
    g_channel_output = handler;
}

void KGEN_DOC::SetSubBackground(SHADER* picture, bool hidden) {
    _sub_background = picture;
    // Without a picture the hidden flag is set whatever the caller asked for, so a shown state
    // implies that a picture exists. Redrawing is left to the caller.
    _sub_background_hidden = hidden || !picture;
}

void KGEN_DOC::ClearKeepBackground() {
    // The layers must be saved before the root is dropped, or undo would have nothing to bring
    // back. The background shader isn't touched.
    SaveLayersForUndo(this);
    SetRoot(nullptr);
    const ScreenBox& screen = GetScreenBox();
    InvalidateBox(DBOX{screen.left, screen.top, screen.right, screen.bottom});
    NotifyChanged(true);
}

void InstallBackgroundCommands() {
    // The initializer of a static local runs once, so repeated calls don't install the handlers
    // again.
    static const bool installed = [] {
        InstallHandler<&background_shader>("background_shader", kBackgroundShaderParams);
        // Shares its parameter table with background_shader, so a change to that table affects
        // both commands and must suit both signatures.
        InstallHandler<&subbackground_shader>("subbackground_shader", kBackgroundShaderParams);
        InstallHandler<&channel>("channel", kChannelParams);
        InstallHandler<&replace_background>("replace_background", kReplaceBackgroundParams);
        InstallHandler<&replace_texture>("replace_texture", kReplaceTextureParams);
        InstallHandler<&colorbars>("colorbars");
        InstallHandler<&unshape>("unshape", kUnshapeParams);
        InstallHandler<&duplicate_line>("duplicate_line", kDuplicateLineParams);
        InstallHandler<&motion_suppress>("motion_suppress", kMotionSuppressParams);
        InstallHandler<&mask_key_luma>("mask_key_luma", kMaskKeyLumaParams);
        InstallHandler<&mask_key_color>("mask_key_color", kMaskKeyColorParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
