#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/model/assets/asset.h"
#include "common/bitmap/dib.h"

namespace fw {

class Clip;

// The asset of a transition clip: the clip that overlaps the end of one clip and the start of the
// next. It knows its kind, its display name and album picture, and it renders itself: given the
// outgoing and the incoming picture and the progress, it composes one output frame, or one field of
// it, into a destination picture. Wipes derive from it and supply an 8-bit pattern; the engine's
// transitions derive from it and render through the engine.
//
// Pictures are 8, 24 or 32-bit Dibs, rows addressed from the top. A missing input stands for black.
// Renderers run on the mixer's streaming thread while the UI thread draws album pictures; the
// cached pattern is guarded by its own lock, everything else is only read while rendering.
class Transition : public Asset {
    DECLARE_SERIAL(Transition)
    FW_DECLARE_MEMCLASS()

public:
    // Kinds: the index into the kind-name table.
    enum Kind : int32_t {
        kNone = 0,
        kDissolve = 1,
        kFadeBlack = 2,
        kAlphaWipe = 3,
        kSlideLeft = 4,
        kSlideUp = 5,
        kSlideRight = 6,
        kSlideDown = 7,
        kSlideUpLeft = 8,
        kSlideUpRight = 9,
        kSlideDownLeft = 10,
        kSlideDownRight = 11,
        kPushLeft = 12,
        kPushUp = 13,
        kPushRight = 14,
        kPushDown = 15,
        kWipeLeft = 16,
        kWipeUp = 17,
        kWipeRight = 18,
        kWipeDown = 19,
        kX3DEffect = 34,
        kEngine = 35,
    };
    static constexpr int kKindCount = 36;

    // Field selectors: every row, the even rows, the odd rows (counted from the top of the area).
    enum FieldSelector : int { kAllRows = 0, kEvenRows = 1, kOddRows = 2 };

    Transition();
    Transition(int kind, int name_id);
    Transition(int kind, int picon_id, int name_id);
    // The pattern is not copied.
    Transition(const Transition& other);
    ~Transition() override;

    RefObject* Clone() const override;
    // The asset record, then kind and name id as signed 32-bit values.
    void Serialize(CArchive& ar) override;
    // The asset equality, and the same kind and name id.
    bool IsEqual(const Asset* other) const override;
    // The album picture at the target's size and depth; false when none could be drawn.
    bool CreatePicon(Dib* target, Clip* clip) override;
    int GetType() const override { return asset_type::kTransition; }
    int GetDefaultTrack() const override { return asset_track::kVideo1; }
    bool HasSourceTimeline() const override { return false; }
    std::string GetKindText(const Clip* clip) const override;
    // The string of the name id, or the kind text when it has none.
    std::string GetDisplayName(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    // The "Type" child and, for another base, its "Base" attribute.
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    // A new pattern for that size; none in the base.
    virtual RefPtr<Dib> MakeAlphaDib(int width, int height, int bits, double aspect);
    // The cached pattern, made again when the size or the aspect differs. Any thread.
    virtual RefPtr<Dib> GetAlphaDib(int width, int height, int bits, double aspect);

    int GetKind() const { return _kind; }
    int GetNameId() const { return _name_id; }
    virtual bool CanReverse(const Clip* clip) const;
    virtual int GetMirroredKind() const;
    // One output frame into `dest`; `from` and `to` may be null and `dest` may be either of them.
    // `field_order` 0 progressive, 1 even rows first, 2 odd rows first.
    void RenderFrame(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int field_order, double progress_first,
                     double progress_second, int hint_a, int hint_b);
    // One field (or the whole frame for selector 0) at one progress.
    void Mix(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int selector, double progress, int hint_a,
             int hint_b);
    bool IsFadeBlack() const { return _kind == kFadeBlack; }
    virtual Timecode GetMaxDuration() const { return GetMaxDurationStatic(); }
    // One hour.
    static Timecode GetMaxDurationStatic();
    virtual int GetPiconIdForName(int name_id) const;
    // The kind's table name; empty above the table.
    virtual std::string GetTypeName() const;
    virtual std::string GetBaseName() const { return "Transition"; }
    // The renderer of engine transitions; the base draws nothing.
    virtual void RenderCustom(Dib* dest, const Dib* from, const Dib* to, int selector, double progress, Clip* clip,
                              int hint_a, int hint_b);

    // The table name of a kind, empty outside the table; -1 when `name` is none of them.
    static const char* KindName(int kind);
    static int FindKind(const std::string& name);
    static int NameIdOfKind(int kind);
    static int PiconIdOfNameId(int name_id);

    // Picture primitives. All honour the field selector; a null rectangle means the whole picture.
    static void DibClear(Dib* dib, int selector, const RECT* rect = nullptr);
    static void DibFade(Dib* dib, int selector, double level);
    static void DibCopy(const Dib* src, Dib* dst, int selector, const RECT* dst_rect = nullptr,
                        const POINT* src_point = nullptr);
    static void DibDissolve(const Dib* src, Dib* dst, int selector, double progress, const RECT* rect = nullptr);
    static void DibClearOutside(Dib* dib, int selector, const RECT& outer, const RECT& inner);
    static void DibCopyOutside(const Dib* src, Dib* dst, int selector, const RECT& outer, const RECT& inner);

    // The two sample pictures that album pictures of plain transitions are drawn between.
    static RefPtr<Dib> MakeSamplePicture(int which, int width, int height, int bits);

protected:
    // The album picture from the transition skin, by picture key.
    bool CreateSkinPicon(Dib* target);
    // Draws the transition itself between the two sample pictures.
    bool CreateRenderedPicon(Dib* target, Clip* clip);
    void AlphaWipe(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int selector, double progress);
    void SetKindAndNames(int kind, int name_id, int picon_id);

    int32_t _picon_id = 0;
    int32_t _kind = kNone;
    int32_t _name_id = 0;
    // The cached pattern and the aspect it was made for, under `_alpha_lock`.
    RefPtr<Dib> _alpha_dib;
    double _alpha_aspect = 1.0;
    mutable std::mutex _alpha_lock;

private:
    void Dissolve(Dib* dest, const Dib* from, const Dib* to, int selector, double progress);
    void FadeBlack(Dib* dest, const Dib* from, const Dib* to, int selector, double progress);
    void Geometric(int kind, Dib* dest, const Dib* from, const Dib* to, int selector, double progress);
};

// The transition of a clip's asset, or null.
Transition* TransitionOfAsset(Asset* asset);
const Transition* TransitionOfAsset(const Asset* asset);

}  // namespace fw

namespace fw {

// What the movie model asks of a clip's asset: whether it fades through black, its transition kind
// (0 for an asset that is no transition), and a new dissolve.
bool IsFadeThroughBlack(const Asset& asset);
int GetTransitionKind(const Asset& asset);
RefPtr<Asset> NewDissolveTransition();

}  // namespace fw
