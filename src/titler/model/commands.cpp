#include "titler/model/commands.h"

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/sysvar.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

constexpr std::uint32_t kObjectNamed = kTypeObject | kParNamedDefault;
constexpr std::uint32_t kRealDefault = kTypeReal;
constexpr std::uint32_t kSwitchDefault = kTypeInt | kParSwitch | kParConstantDefault;
constexpr std::uint32_t kChoiceDefault = kTypeChoice | kParConstantDefault;

constexpr EnumChoice kExportChoices[] = {
    {"previous", kExportPrevious, "Export the shape exported from the previous detail", 0, 0},
    {"this", kExportThis, "Export this detail's shape only", 0, 0},
    {"merged", kExportMerged,
     "Export the shape exported from the previous detail, merged with this detail's shape", kChoiceLast, 0},
};
constexpr EnumChoice kImportChoices[] = {
    {"previous", kImportPrevious, "Import the shape exported by the previous detail", 0, 0},
    {"face", kImportFace, "Import the shape exported by the previous face", 0, 0},
    {"underline", kImportUnderline, "Import the shape exported by the previous underline", 0, 0},
    {"frame", kImportFrame, "Import the shape exported by the last frame", kChoiceLast, 0},
};
constexpr EnumChoice kUnderlineShapes[] = {
    {"square", 1, "Underline has squared ends", 0, 0},
    {"round", 2, "Underline has rounded ends", kChoiceLast, 0},
};
constexpr EnumChoice kFrameShapes[] = {
    {"square", 1, "Frame has squared ends", 0, 0},
    {"round", 2, "Frame has rounded ends", kChoiceLast, 0},
};
constexpr EnumChoice kEdgeShapes[] = {
    {"round", 1, nullptr, 0, 0},
    {"square", 2, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kEdgeTypes[] = {
    {"filled", 1, "Edge from character outline outward, fill interior", 0, 0},
    {"outer", 2, "Edge from character outline outward", 0, 0},
    {"inner", 3, "Edge from character outline inward", 0, 0},
    {"border", 4, "Outer edge plus inner edge", kChoiceLast, 0},
};
constexpr EnumChoice kShadowTypes[] = {
    {"drop", 1, "Standard drop shadow", 0, 0},
    {"deep", 2, "Deep shadow (extruded shadow)", kChoiceLast, 0},
};

#define K_SHADER(colour) {"shader", nullptr, kObjectNamed, nullptr, nullptr, nullptr, 0, colour, KTag("shdr"), nullptr, 0}
#define K_BLUR {"blur", nullptr, kRealDefault, CheckPercentReal, nullptr, DefaultReal<0.0>, 0, nullptr, 0, nullptr, 0}
#define K_REAL(name, value, check) {name, nullptr, kRealDefault, check, nullptr, DefaultReal<value>, 0, nullptr, 0, nullptr, 0}
#define K_SWITCH(name, value) {name, nullptr, kSwitchDefault, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
#define K_CHOICE(name, choices, value) {name, nullptr, kChoiceDefault, nullptr, choices, nullptr, value, nullptr, 0, nullptr, 0}
#define K_LAST(record) [] { ParamRecord r = record; r.flags |= kParLast; return r; }()

const ParamRecord kFace[] = {
    K_SHADER("white"), K_BLUR, K_SWITCH("hide", 0), K_REAL("priority", 10.0, (CheckRealRange<0.0, 1000.0>)),
    K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
const ParamRecord kUnderline[] = {
    K_SHADER("underline_shader"), K_BLUR, K_CHOICE("shape", kUnderlineShapes, 1),
    K_REAL("height", 100.0, (CheckRealRange<0.0, 1000.0>)), K_REAL("width", 0.0, (CheckRealRange<0.0, 1000.0>)),
    K_REAL("offset", 0.0, nullptr), K_SWITCH("spaces", 1), K_SWITCH("hide", 0),
    K_REAL("priority", 20.0, (CheckRealRange<0.0, 1000.0>)), K_LAST(K_CHOICE("export", kExportChoices, kExportMerged)),
};
const ParamRecord kFrame[] = {
    K_SHADER("blue"), K_BLUR, K_CHOICE("shape", kFrameShapes, 1), K_SWITCH("descender", 1),
    K_REAL("height", 140.0, nullptr), K_REAL("width", 20.0, nullptr), K_REAL("hzoffset", 0.0, nullptr),
    K_REAL("vtoffset", 0.0, nullptr), K_SWITCH("spaces", 1), K_SWITCH("hide", 0),
    K_REAL("priority", 50.0, (CheckRealRange<0.0, 1000.0>)), K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
const ParamRecord kEdge[] = {
    K_SHADER("black"), K_BLUR, K_CHOICE("shape", kEdgeShapes, 1), K_CHOICE("type", kEdgeTypes, 1),
    K_REAL("size", 4.0, nullptr), K_SWITCH("hide", 0), K_REAL("priority", 30.0, (CheckRealRange<0.0, 1000.0>)),
    K_CHOICE("import", kImportChoices, kImportPrevious), K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
const ParamRecord kShadow[] = {
    K_SHADER("black"), K_BLUR, K_CHOICE("type", kShadowTypes, 1), K_REAL("direction", 135.0, nullptr),
    K_REAL("distance", 10.0, nullptr), K_SWITCH("hide", 0), K_REAL("priority", 40.0, (CheckRealRange<0.0, 1000.0>)),
    K_CHOICE("import", kImportChoices, kImportPrevious), K_LAST(K_CHOICE("export", kExportChoices, kExportMerged)),
};
const ParamRecord kNode[] = {
    {"xform", nullptr, kObjectNamed, nullptr, nullptr, nullptr, 0, "identity", KTag("xfrm"), nullptr, 0},
    K_SWITCH("insert", 0),
    K_LAST(K_SWITCH("attach", 1)),
};

// A shader argument, or the colour that its default names when the variable gave none.
SHADER* ShaderOr(SHADER* given, std::uint32_t packed) { return given ? given : new KCOLOR(packed); }

std::uint8_t Byte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

KOBJ* face(SHADER* shader, double blur, std::int32_t hide, double priority, std::int32_t export_mode) {
    return new FACE(ShaderOr(shader, 0xFFFFFFFFu), priority, blur, Byte(export_mode), Byte(hide));
}

KOBJ* underline(SHADER* shader, double blur, std::int32_t shape, double height, double width, double offset,
                std::int32_t spaces, std::int32_t hide, double priority, std::int32_t export_mode) {
    auto* detail = new UNDERLINE;
    detail->shader = ShaderOr(shader, 0xFFFFFFFFu);
    detail->blur = blur, detail->shape = Byte(shape), detail->height = height, detail->width = width;
    detail->offset = offset, detail->spaces = Byte(spaces), detail->hide = Byte(hide);
    detail->priority = priority, detail->export_mode = Byte(export_mode);
    return detail;
}

KOBJ* frame(SHADER* shader, double blur, std::int32_t shape, std::int32_t descender, double height, double width,
            double hzoffset, double vtoffset, std::int32_t spaces, std::int32_t hide, double priority,
            std::int32_t export_mode) {
    auto* detail = new FRAME(ShaderOr(shader, 0xFF0000FFu), priority, blur, Byte(export_mode), Byte(hide));
    detail->shape = Byte(shape), detail->descender = Byte(descender), detail->height = height;
    detail->width = width, detail->hzoffset = hzoffset, detail->vtoffset = vtoffset, detail->spaces = Byte(spaces);
    return detail;
}

KOBJ* edge(SHADER* shader, double blur, std::int32_t shape, std::int32_t type, double size, std::int32_t hide,
           double priority, std::int32_t import, std::int32_t export_mode) {
    auto* detail = new EDGE;
    detail->shader = ShaderOr(shader, 0xFF000000u);
    detail->blur = blur, detail->shape = Byte(shape), detail->type = Byte(type), detail->size = size;
    detail->hide = Byte(hide), detail->priority = priority, detail->import = Byte(import);
    detail->export_mode = Byte(export_mode);
    return detail;
}

KOBJ* shadow(SHADER* shader, double blur, std::int32_t type, double direction, double distance, std::int32_t hide,
             double priority, std::int32_t import, std::int32_t export_mode) {
    auto* detail = new SHADOW;
    detail->shader = ShaderOr(shader, 0xFF000000u);
    detail->blur = blur, detail->type = Byte(type), detail->direction = direction, detail->distance = distance;
    detail->hide = Byte(hide), detail->priority = priority, detail->import = Byte(import);
    detail->export_mode = Byte(export_mode);
    return detail;
}

KOBJ* node(TFORM* xform, std::int32_t insert, std::int32_t attach) {
    auto* created = new DNODE(nullptr, nullptr, nullptr, xform ? xform : new TFORM, 1, nullptr);
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* cursor = document ? document->CurrentNode() : nullptr;
    if (attach && cursor) {
        if (insert && cursor->Parent())
            cursor->AttachUndoable(created, kAttachWrap);
        else
            cursor->AttachUndoable(created, kAttachLastChild);
    }
    return created;
}

// Without a style document the default underline paints opaque white.
void get_underline_shader(KVAL* destination, SYSVAR*) { k_set_object(new KCOLOR(0xFFFFFFFFu), destination); }

void get_whiteface(KVAL* destination, SYSVAR*) {
    KVAL made = k_execute("face @white");
    k_copy_val(&made, destination);
}

}  // namespace

void InstallModelCommands() {
    SetSysvarRoutines("underline_shader", get_underline_shader, nullptr);
    SetSysvarRoutines("whiteface", get_whiteface, nullptr);
    InstallHandler<&face>("face", kFace);
    InstallHandler<&underline>("underline", kUnderline);
    InstallHandler<&frame>("frame", kFrame);
    InstallHandler<&edge>("edge", kEdge);
    InstallHandler<&shadow>("shadow", kShadow);
    InstallHandler<&node>("node", kNode);
    InstallUndoHandlers();
}

}  // namespace fw::titler
