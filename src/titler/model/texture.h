#pragma once

// Picture shaders. A TEXTURE fills a detail or the background with a picture file, or with a
// picture taken from a frame buffer that lives only in memory and in the title file (a literal
// texture, named "!!Literal" and an identifier). It records how the picture is laid on the letters,
// words, rows or page it fills; the render folder builds its fill picture through the glyph cache.
//
// VIDEO_SHDR, CLIP_SHDR and KEYHOLE carry nothing: they mark details and backgrounds through which
// live video, a clip or what lies below shows.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/object/gdi_types.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kobj.h"
#include "titler/model/shader.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class DETAIL;
class DNODE;
class FBUF;
class GLYPH_DESC;
class GLYPH_OWNER;
class KGEN_DOC;

inline constexpr const char* kLiteralPrefix = "!!Literal";
inline constexpr const char* kFromFrameBufferName = "(from frame buffer)";
inline constexpr const char* kNameNotRecorded = "(original name not recorded)";

// Fitting choices of nonnative_aspect and how_to_scale_to_target.
enum : std::int32_t { kAspectScale = 0, kAspectClip = 1, kAspectPad = 2, kAspectNoScaling = 3 };
// Choices of unknown_resolution.
enum : std::int32_t {
    kResolutionFullScreen = 0,
    kResolutionPreserveHeight = 1,
    kResolutionPreserveWidth = 2,
    kResolutionNoScaling = 3
};
// Their names, for the commands that take them.
extern const EnumChoice kTextureAspectChoices[4];
extern const EnumChoice kTextureResolutionChoices[4];

struct TexturePoint {
    double x = 0, y = 0;
    bool operator==(const TexturePoint&) const = default;
};
// Bottom-left, bottom-right, top-right, top-left.
using TextureQuad = std::array<TexturePoint, 4>;

class TEXTURE : public SHADER {
    DECLARE_SERIAL(TEXTURE)
    KOBJ_DECLARE_REGISTRATION
public:
    TEXTURE();
    // The name is resolved as picture names are (see ResolvePictureName).
    TEXTURE(const std::string& name, double opacity, int group, int hgroup, int vgroup, double tx, double ty,
            bool replaceable, int nonnative_aspect, int unknown_resolution, bool scale_to_target,
            int how_to_scale_to_target);
    // A literal texture holding the part `rect` of the frame buffer.
    TEXTURE(FBUF* buffer, const RECT& rect, double opacity, int group, int hgroup, int vgroup, double tx,
            double ty, bool replaceable, int nonnative_aspect, int unknown_resolution, bool scale_to_target,
            int how_to_scale_to_target);
    ~TEXTURE() override;

    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;
    int IsEqual(KOBJ* other) override;
    // The glyph cache's test: the same picture, unchanged on disk.
    int Matches(KOBJ* other) override { return IsUnchanged(other); }
    int IsShareable(CDocument*) override { return 1; }

    // 0 unless other is a texture; copies every setting but the anchor and placement box.
    int AssignFrom(KOBJ* other);
    int IsUnchanged(KOBJ* other);
    bool IsLiteral() const;
    bool IsGraphicFile() const;
    // Lays the texture on the node's group for the detail: placement box and anchor.
    void Place(DNODE* node, DETAIL* detail);
    void ApplyHook(DNODE* node, DETAIL* detail) override { Place(node, detail); }
    // The fill picture's descriptor for a renderer (built in the render folder); none for an
    // empty name or a picture that cannot be read.
    KOBJ* PrepareForRenderer(KOBJ* renderer) override;
    GLYPH_DESC* GetGlyphDesc(KOBJ* renderer);

    // A glyph owner standing for this texture (its copies carry no fill).
    std::unique_ptr<GLYPH_OWNER> MakeGlyphOwner();
    const std::string& Name() const { return name; }
    // A new file name (resolved); the fill is made again.
    void SetName(const std::string& file);
    // A picture shown in place of the texture's own, such as a disc-menu button's thumbnail: the
    // texture draws it as a literal texture would, laid as a picture of unknown resolution (at its
    // own size with "no_scaling"), and is stored as it was without it. None
    // gives the texture its own picture back; the same picture again changes nothing.
    void SetPicture(FBUF* buffer);
    FBUF* GetPicture() const;
    // Forgets every picture held for drawing (the name stays).
    void DropFill();

    std::string name;
    std::string display_name;
    double opacity = 0;
    std::int32_t nonnative_aspect = kAspectScale;
    std::int32_t unknown_resolution = kResolutionPreserveHeight;
    std::uint8_t hgroup = 0, vgroup = 0;
    double tx = 0, ty = 0;
    std::uint8_t scale_to_target = 0;
    std::int32_t how_to_scale_to_target = kAspectScale;
    std::int32_t replaceable = 0;
    double anchor_x = 0, anchor_y = 0;
    std::int64_t file_time = 0;
    std::int64_t last_check = 0;
    TextureQuad placement{};
    KPTR<KOBJ> fill;       // the last fill descriptor, or a literal texture's source descriptor
    KPTR<KOBJ> source;     // a literal texture's own picture, kept while the texture lives
    SizeBox picture_size;  // the size of the picture last opened for it (empty: none)

private:
    // The texture as it is without a picture of its own.
    struct Covered {
        std::string name, display_name;
        KPTR<KOBJ> fill, source;
        SizeBox picture_size;
    };
    void SwapCovered();
    void SerializeRecord(CArchive& ar);
    // Makes this a literal texture of the part `rect` of the buffer, a part of a frame when
    // `whole_frame` is set, else a picture of unknown resolution.
    void TakeLiteral(FBUF* buffer, const RECT& rect, bool whole_frame);
    KPTR<KOBJ> picture;  // an FBUF
    Covered covered;

    void Construct(int group, double opacity, int hgroup, int vgroup, double tx, double ty, bool replaceable,
                   int nonnative_aspect, int unknown_resolution, bool scale_to_target,
                   int how_to_scale_to_target);
};

class VIDEO_SHDR : public SHADER {
    DECLARE_SERIAL(VIDEO_SHDR)
    KOBJ_DECLARE_REGISTRATION
public:
    VIDEO_SHDR();
    KOBJ* Duplicate() override {
        auto* copy = new VIDEO_SHDR;
        copy->SetGroup(Group());
        return copy;
    }
    int IsEqual(KOBJ* other) override { return dynamic_cast<VIDEO_SHDR*>(other) != nullptr; }
};

class CLIP_SHDR : public SHADER {
    DECLARE_SERIAL(CLIP_SHDR)
    KOBJ_DECLARE_REGISTRATION
public:
    CLIP_SHDR();
    KOBJ* Duplicate() override {
        auto* copy = new CLIP_SHDR;
        copy->SetGroup(Group());
        return copy;
    }
    int IsEqual(KOBJ* other) override { return dynamic_cast<CLIP_SHDR*>(other) != nullptr; }
};

class KEYHOLE : public SHADER {
    DECLARE_SERIAL(KEYHOLE)
    KOBJ_DECLARE_REGISTRATION
public:
    KEYHOLE();
    KOBJ* Duplicate() override {
        auto* copy = new KEYHOLE;
        copy->SetGroup(Group());
        return copy;
    }
    int IsEqual(KOBJ* other) override { return dynamic_cast<KEYHOLE*>(other) != nullptr; }
};

// The folder picture names are taken from (the face folder of the preferences): the shipped
// textures unless set.
const std::string& PictureFolder();
void SetPictureFolder(const std::string& folder);
// A picture name as textures keep it: empty and literal names unchanged, a relative name under the
// picture folder; a missing file is looked for by its file name in the picture folder and the
// shipped textures.
std::string ResolvePictureName(const std::string& name);

// Installs `texture` and `fbuf_to_texture`.
void InstallTextureHandlers();

}  // namespace fw::titler
