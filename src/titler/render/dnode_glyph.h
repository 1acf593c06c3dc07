#pragma once

// Glyph descriptors of letters and shapes, and the builder that makes their glyphs: for every
// detail of the node's look (face, edge, shadow, frame, underline) an outline shell, filtered
// into 16-bit samples by the tap filter, softened by the detail's blur and coded as a coverage
// pixel array. Building is cut into slices of about 50 ms; with no time limit one call builds
// the whole glyph. A glyph has exactly one pixel array per detail and pass, in look order.

#include <chrono>
#include <cstdint>
#include <memory>

#include "titler/model/geometry/vectors.h"
#include "titler/render/glyph.h"
#include "titler/render/tap_filter.h"
#include "titler/render/xshell.h"

namespace fw::titler {

class DETAIL;
class FONT;
class SHAPE;
class LOOK;
class POLYDATA;
class TFCHAR;
class TYPEFACE;
class DNODE_RENDER;
class PictureGlyphJob;

class DNODE_GLYPH_DESC : public GLYPH_DESC {
    DECLARE_DYNAMIC(DNODE_GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    ~DNODE_GLYPH_DESC() override;
    void Serialize(CArchive& ar) override;
    // Only the kinds compare.
    bool IsSame(GLYPH_DESC*) override { return false; }
    void StartBuild() override;
    int Step(bool no_time_limit) override;
    void EndBuild() override;
    bool HasBuilder() override { return _builder != nullptr; }
    virtual DNODE_RENDER* GetBuilder() { return _builder.get(); }
    virtual std::unique_ptr<DNODE_RENDER> CreateBuilder() { return nullptr; }

    MAT4 transform;

protected:
    DNODE_GLYPH_DESC(KREGISTRATION* registration, GLYPH_OWNER* owner, const MAT4& m, const SizeBox& size, int mode);
    explicit DNODE_GLYPH_DESC(KREGISTRATION* registration);
    bool SameTransform(const DNODE_GLYPH_DESC& other) const;

private:
    std::unique_ptr<DNODE_RENDER> _builder;
};

class LTR_GLYPH_DESC : public DNODE_GLYPH_DESC {
    DECLARE_SERIAL(LTR_GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    LTR_GLYPH_DESC();
    // `owner` stands for the letter's font.
    LTR_GLYPH_DESC(GLYPH_OWNER* owner, std::uint16_t char_code, std::uint16_t glyph_code, const MAT4& m,
                   const SizeBox& size, int mode);
    void Serialize(CArchive& ar) override;
    bool IsSame(GLYPH_DESC* other) override;
    std::unique_ptr<DNODE_RENDER> CreateBuilder() override;
    FONT* GetFont() const;

    std::uint16_t char_code = 0;
    std::uint16_t glyph_code = 0;
};

class SHAPE_GLYPH_DESC : public DNODE_GLYPH_DESC {
    DECLARE_SERIAL(SHAPE_GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    SHAPE_GLYPH_DESC();
    // `owner` stands for the shape; `outline` is its outline in 1/2048 of its unit, `look` the
    // shape's effective look and `metrics` its node values (A to F and the width).
    struct ShapeSource {
        KPTR<POLYDATA> outline;
        KPTR<LOOK> look;
        double metric[6] = {1, 1, 0, 1, 0.1, -0.1};
        double width = 1;
    };
    SHAPE_GLYPH_DESC(GLYPH_OWNER* owner, const MAT4& m, const SizeBox& size, int mode, ShapeSource source);
    void Serialize(CArchive& ar) override;
    bool IsSame(GLYPH_DESC* other) override;
    std::unique_ptr<DNODE_RENDER> CreateBuilder() override;
    // The owner's object when it is a shape, else none.
    SHAPE* GetShape() const;

    ShapeSource source;
};

// The step-wise glyph builder of a letter or shape.
class DNODE_RENDER {
public:
    explicit DNODE_RENDER(DNODE_GLYPH_DESC* descriptor);
    virtual ~DNODE_RENDER();

    // 1 for a slice done or the build finished, 0 when the build failed.
    int Step(bool no_time_limit);
    int State() const { return _state; }

    // What the source of the glyph gives.
    virtual TYPEFACE* GetTypeface() { return nullptr; }
    virtual TFCHAR* GetCharacter() { return nullptr; }
    virtual FONT* GetFont() { return nullptr; }
    virtual LOOK* GetLook() { return nullptr; }
    virtual std::uint16_t GetCharCode() { return 0; }
    virtual POLYDATA* GetOutline() { return nullptr; }
    virtual bool IsPicture() { return false; }
    virtual int FilterQuality() { return kFilterMedium; }
    virtual int FilterType() { return kFilterGaussWide; }
    virtual int FilterWidth() { return 60; }
    // Metrics A-F: design units, ascent, descent, cap height, underline thickness and position.
    virtual double Metric(int index);
    virtual double Width() { return 1; }

    // The render context's operations.
    void BuildBaseShell();
    void BuildUnderlineShell(const DETAIL& detail);
    void BuildFrameShell(const DETAIL& detail);
    XSHELL* SelectSourceShell(int selector);
    KPTR<XSHELL> Dilate(const XSHELL& source, double size, int shape);
    KPTR<XSHELL> Erode(const XSHELL& source, double size, int shape);
    KPTR<XSHELL> BuildEdgeShell(const XSHELL& source, int kind, double size, int shape);
    KPTR<XSHELL> BuildDropShadowShell(const XSHELL& source, double angle, double distance);
    KPTR<XSHELL> BuildExtrudedShadowShell(const XSHELL& source, double angle, double distance);
    void StoreDetailShell(XSHELL* shell, int stacking, int detail_class);
    void BuildBevelShells(const XSHELL& edge);
    void XshellToBitmap(const XSHELL& shell, double softness);
    bool FilterStep(const XSHELL& shell, double softness);
    KPTR<PIXARR> MakeCoveragePixarr();
    // A picture character's picture through the glyph matrix, scaled by the typeface's picture
    // unit to the frame: prepared once, then made a band of rows a call. Finish answers the
    // colour pixel array once it is made, else none.
    void PreparePictureGlyph();
    KPTR<PIXARR> FinishPictureGlyph();

    const MAT4& Transform() const { return _transform; }
    double PixelsPerUnit() const { return _pixels_per_unit; }
    const SampleBitmap& Bitmap() const { return _bitmap; }

protected:
    DNODE_GLYPH_DESC* _descriptor;

private:
    void SetState(int state);
    void NextUnit();
    void NextDetail();
    void AppendEmpty();
    bool SoftenStep(double radius);
    void ReleaseAll();
    double PixelRatio() const;

    int _state = 1;
    int _pass = 0;
    int _detail_index = 0;
    std::chrono::steady_clock::time_point _deadline;
    MAT4 _transform;
    double _pixels_per_unit = 1;
    KPTR<XSHELL> _base, _underline, _frame, _accumulated, _detail_shell;
    KPTR<XSHELL> _last_face, _last_underline, _last_frame;
    KPTR<XSHELL> _pass_shells[3];
    SampleBitmap _bitmap;
    bool _bitmap_made = false;
    int _soften_direction = 1, _soften_index = 0;
    std::vector<std::uint16_t> _column;
    std::unique_ptr<PictureGlyphJob> _picture_job;
    KPTR<PIXARR> _picture_ready;
    std::int32_t _picture_origin_x = 0, _picture_origin_y = 0;
};

}  // namespace fw::titler
