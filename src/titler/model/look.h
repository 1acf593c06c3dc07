#pragma once

// A look is the ordered list of details that paint a node; each detail paints one layer of its
// appearance with a shader. Details are chained: each starts from the shape an earlier one
// exported (`import`) and hands its own shape on (`export`).

#include <cstdint>
#include <vector>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/shader.h"

namespace fw::titler {

class DNODE;
class LookExtent;

enum : std::uint8_t { kImportPrevious = 0, kImportFace = 1, kImportUnderline = 2, kImportFrame = 3 };
enum : std::uint8_t { kExportPrevious = 0, kExportThis = 1, kExportMerged = 2 };

class DETAIL : public KOBJ {
    DECLARE_DYNAMIC(DETAIL)
    KOBJ_DECLARE_REGISTRATION
public:
    DETAIL(KREGISTRATION* registration, SHADER* shader, double priority, double blur, std::uint8_t import,
           std::uint8_t export_mode, std::uint8_t hide);

    void Serialize(CArchive& ar) override;
    int IsShareable(CDocument* document) override;
    // Similar, the same `hide`, and equal shaders.
    int IsEqual(KOBJ* other) override;
    // Same kind, priority, blur, export, import and the kind's own fields.
    int Matches(KOBJ* other) override;
    // An edit's result of the same kind: every field and the shader are taken over.
    int EditInPlace(KOBJ* other) override;

    // Adds the detail's box to a look extent calculation; the base adds nothing.
    virtual void ComputeExtent(LookExtent& extent) { (void)extent; }
    virtual bool IsHidden() const { return hide != 0; }

    KPTR<SHADER> shader;
    double priority;
    double blur;
    std::uint8_t import;
    std::uint8_t export_mode;
    std::uint8_t hide;
    std::uint8_t joined = 0;

protected:
    DETAIL(const DETAIL& other);
    // The kind's own fields equal.
    virtual bool SameOwnFields(const DETAIL& other) const { (void)other; return true; }
    // Takes the kind's own fields of a detail of the same kind.
    virtual void CopyOwnFields(const DETAIL& other) { (void)other; }
};

class FACE : public DETAIL {
    DECLARE_SERIAL(FACE)
    KOBJ_DECLARE_REGISTRATION
public:
    // The command call that makes the detail again.
    ACTION* MakeAction() override;
    FACE();
    FACE(SHADER* shader, double priority, double blur, std::uint8_t export_mode, std::uint8_t hide);
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    void ComputeExtent(LookExtent& extent) override;
};

// A contour in 1/2048 of a node's unit: points with their kinds (6 opens the contour, 2 ends a
// straight segment, 4 belongs to a curve, 3 and 5 close it), and the offset that centres it.
struct DetailPolygon {
    struct Point { std::int32_t x, y; std::uint8_t kind; };
    std::vector<Point> points;
    std::int32_t offset_x = 0, offset_y = 0;
    // The points moved by minus the offset, in unit space.
    DBOX Bounds() const;
};

class UNDERLINE : public DETAIL {
    DECLARE_SERIAL(UNDERLINE)
    KOBJ_DECLARE_REGISTRATION
public:
    // The command call that makes the detail again.
    ACTION* MakeAction() override;
    UNDERLINE();
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    void ComputeExtent(LookExtent& extent) override;
    DetailPolygon BuildPolygon(const DNODE& node) const;

    std::uint8_t shape = 1;  // square 1, round 2
    std::uint8_t spaces = 1;
    double height = 100, width = 0, offset = 0;

protected:
    bool SameOwnFields(const DETAIL& other) const override;
    void CopyOwnFields(const DETAIL& other) override;
};

class FRAME : public DETAIL {
    DECLARE_SERIAL(FRAME)
    KOBJ_DECLARE_REGISTRATION
public:
    // The command call that makes the detail again.
    ACTION* MakeAction() override;
    FRAME();
    FRAME(SHADER* shader, double priority, double blur, std::uint8_t export_mode, std::uint8_t hide);
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    void ComputeExtent(LookExtent& extent) override;
    DetailPolygon BuildPolygon(const DNODE& node) const;

    std::uint8_t shape = 1;  // square 1, round 2
    std::uint8_t spaces = 1;
    std::uint8_t descender = 1;
    double height = 140, width = 20, hzoffset = 0, vtoffset = 0;

protected:
    bool SameOwnFields(const DETAIL& other) const override;
    void CopyOwnFields(const DETAIL& other) override;
};

class EDGE : public DETAIL {
    DECLARE_SERIAL(EDGE)
    KOBJ_DECLARE_REGISTRATION
public:
    // The command call that makes the detail again.
    ACTION* MakeAction() override;
    EDGE();
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    void ComputeExtent(LookExtent& extent) override;
    bool IsHidden() const override { return hide != 0 || size == 0; }

    std::uint8_t shape = 1;  // round 1, square 2
    std::uint8_t type = 1;   // filled 1, outer 2, inner 3, border 4
    double size = 4;

protected:
    bool SameOwnFields(const DETAIL& other) const override;
    void CopyOwnFields(const DETAIL& other) override;
};

class SHADOW : public DETAIL {
    DECLARE_SERIAL(SHADOW)
    KOBJ_DECLARE_REGISTRATION
public:
    // The command call that makes the detail again.
    ACTION* MakeAction() override;
    SHADOW();
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    void ComputeExtent(LookExtent& extent) override;
    bool IsHidden() const override { return hide != 0 || distance == 0; }
    // How far the shadow lies from what casts it, in the node's own units.
    DPOINT Offset() const;
    // The box the shadow covers when it is cast from `box`: moved, and for a deep shadow joined
    // to the box.
    DBOX Cast(const DBOX& box, DPOINT offset) const;

    std::uint8_t type = 1;  // drop 1, deep 2
    double direction = 135, distance = 10;

protected:
    bool SameOwnFields(const DETAIL& other) const override;
    void CopyOwnFields(const DETAIL& other) override;
};

// What a new underline is painted with: a copy of the shader of the first detail of the style's
// current look, or opaque white when the style has none.
SHADER* NewUnderlineShader();

// Look flags, recomputed whenever the details change. The last two mark shaders that are
// spread over their node before drawing (textures and ramps).
enum : std::uint8_t {
    kLookHasUnderline = 0x01,
    kLookUnderlineSpaces = 0x02,
    kLookHasFrame = 0x04,
    kLookFrameSpaces = 0x08,
    kLookNodeHooks = 0x10,
    kLookNodeHooks2 = 0x20,
};
constexpr std::uint8_t kLookHasTexture = kLookNodeHooks;
constexpr std::uint8_t kLookHasRamp = kLookNodeHooks2;


class LOOK : public KOBJ {
    DECLARE_SERIAL(LOOK)
    KOBJ_DECLARE_REGISTRATION
public:
    LOOK();

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // The `look` call with the details as its list.
    ACTION* MakeAction() override;
    int IsEqual(KOBJ* other) override;
    int Matches(KOBJ* other) override;
    // An edit that changed the number of details gets its priorities normalised.
    void BeforeEdit(KOBJ* other) override;
    // Takes the details of an edit's result.
    int EditInPlace(KOBJ* other) override;

    int GetDetailCount() const { return static_cast<int>(_details.size()); }
    DETAIL* GetDetail(int index) const;
    // At a 0-based position, clamped to the count; the look takes a reference.
    void InsertDetail(DETAIL* detail, int position);
    void ReplaceDetail(int index, DETAIL* detail);
    void RemoveDetail(int index);
    // The first detail with that four-character tag, or none.
    DETAIL* FindDetail(std::uint32_t tag) const;
    int CountKind(std::uint32_t tag) const;
    int DetailIndex(const DETAIL* detail) const;
    std::uint8_t Flags() const { return _flags; }
    // The colour that stands for the look (selection outlines, lists): the first visible
    // detail's colour over the window colour, opaque white when none gives one.
    std::uint32_t Colour() const { return _colour; }

    // Where a new detail of that kind goes: before the first detail whose priority is not below
    // the kind's default, else at the end.
    int InsertIndexForKind(std::uint32_t tag) const;
    // A copy of the detail goes in at the index (clamped); priorities are normalised.
    DETAIL* InsertAt(DETAIL* detail, int index);
    // A detail of that kind made by its command with no arguments, put in by its priority.
    DETAIL* InsertDefault(std::uint32_t tag);
    // Every detail of the detail's kind leaves and the detail takes the place of the first; a
    // new face also gives the first underline its shader.
    void ReplaceKind(DETAIL* detail);
    // The detail of that kind takes a copy of the shader (made when there is none, shown when
    // hidden); no shader removes the detail and answers none.
    DETAIL* SetKindShader(std::uint32_t tag, SHADER* shader);
    SHADER* FindVideoShader() const;
    SHADER* FindClipShader() const;
    // Details filled with video or clip shaders are filled with @black instead.
    void BlackenVideoShaders();
    void BlackenClipShaders();
    // Clip shaders become opaque white, video shaders opaque black; the counts grow by the
    // number of each replaced when given.
    void ScreenMediaShaders(int* clips = nullptr, int* videos = nullptr);
    // A look kept apart from any title (a preset, say) holds no clip or video shader: screens
    // them and answers 1.
    int IsLegal() {
        ScreenMediaShaders();
        return 1;
    }

    // Recomputes the flags, the colour and every detail's `joined` mark.
    void Analyse();

private:
    SHADER* FindShader(const char* class_name) const;
    void BlackenShaders(const char* class_name);

    std::vector<KPTR<DETAIL>> _details;
    std::uint8_t _flags = 0;
    std::uint32_t _colour = 0xFFFFFFFFu;
};

void SerializeLookPtr(KPTR<LOOK>& slot, CArchive& ar);

// The default priority of a new detail of that kind (its command's `priority` default).
double DefaultDetailPriority(std::uint32_t kind);
// Priorities raised where needed so that they grow by at least 1 along the list.
void NormaliseLookPriorities(LOOK& look);

// The bounding box of everything a node's look paints, in the node's unit space.
class LookExtent {
public:
    DBOX Compute(DNODE* node, bool use_typeface_extents, DETAIL* up_to, bool all_directions, bool no_offsets);
    // The box a detail starts from.
    DBOX GetImportBox(int import);

    DNODE* node = nullptr;
    bool use_typeface_extents = false;
    bool all_directions = false;
    bool no_offsets = false;
    DBOX result, current, face_box, previous_box, underline_box, frame_box;
};

}  // namespace fw::titler
