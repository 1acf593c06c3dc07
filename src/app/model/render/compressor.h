/*
 * Gives callers one polymorphic interface for asking a compressor which frame sizes, rates and
 * audio settings it takes, and for carrying the choice into an encoder. Compressor has a default
 * answer to every question, and subclasses override those where they differ. VfwCompressor adds a
 * layer for codecs known by a type and handler code, deriving its rate limits from the virtual
 * GetDataRate, while many other classes return constants. ConformFormat, InitializeParameters and
 * ApplyState pass the choice on to a movie format or an encoder. Settings and cached rates live in
 * the object itself, so a copy made by Clone carries them along.
 */
#pragma once

// The ways of compressing video that make movie, preview, capture and the options pages can choose:
// an installed codec, a compressor filter of the video compressor category, or one of the program's
// fixed entries. Every data rate here is in bytes per second; fps is frames per second; a `pal`
// argument is a video standard (0 NTSC, non-zero 25 frames); `wide` is the 16:9 flag; `small`
// selects the MPEG-1 frame size where a compressor tells it apart. Spare arguments are ignored.
//
// Compressors are read from any thread once the list is filled; only Configure opens a window.

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"

class CWnd;

namespace fw {

class MovieFormat;

// One (width, height) entry of a size table; tables end with a zero width.
struct FrameSize {
    // A zero width ends a table, so an entry with width 0 placed in the middle would hide the ones
    // after it. There are no default values: an entry declared without braces holds garbage.
    int width, height;
};

// The entry of `table` nearest by width (by height with `by_height`), the first on a tie.
FrameSize NearestSize(const FrameSize* table, int wanted, bool by_height);
// Whether `table` holds exactly width × height.
bool HasExactSize(const FrameSize* table, int width, int height);

// No function is pure virtual, so a plain Compressor is usable. Its inline answers describe an
// entry that is selectable, not recommended, not an AVI codec, and offers neither a data rate nor
// a quality setting. A subclass that overrides nothing gets exactly that.
class Compressor : public RefObject {
    // MFC creates serialised objects through a default constructor, so a class with this macro
    // must keep one even when its useful constructor takes arguments.
    DECLARE_SERIAL(Compressor)

public:
    Compressor() : Compressor(std::string(), false) {}
    Compressor(const std::string& name, bool can_configure);

    // Every subclass here overrides this with its own copy constructor. One that forgot to would
    // be copied as its parent: a new VfwCompressor subclass would come back as a plain
    // VfwCompressor, with its overrides and extra fields lost.
    RefObject* Clone() const override;

    virtual std::string GetName() const { return _name; }
    virtual std::string GetShortName() const { return _short_name; }
    virtual bool IsAviCodec() const { return false; }
    virtual bool CanConfigure() const { return _can_configure != 0; }
    virtual void Configure(CWnd* parent);
    // Most size functions come in two forms, with and without `wide`, told apart by the number of
    // arguments. Overriding one form in a subclass hides the other for calls made through that
    // subclass type, though both stay reachable through a Compressor reference. Pass compressors
    // around as Compressor, or add using declarations as DivXCompressor does.
    virtual bool IsValidFrameSize(int width, int height, int pal, int wide, int spare) const;
    virtual bool IsValidFrameSize(int width, int height, int pal, int spare) const;
    // `width` and `height` are references, so one snap may change both dimensions, not just the
    // one `wanted` refers to. Callers should read both back afterwards.
    virtual void SnapWidth(int& width, int& height, int wanted, int pal, int wide, bool standard_sizes) const;
    virtual void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const;
    virtual void SnapHeight(int& width, int& height, int wanted, int pal, int wide, bool standard_sizes) const;
    virtual void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const;
    virtual void GetDefaultFrameSize(int& width, int& height, int pal, int wide, bool small) const;
    virtual void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const;
    // The quality scale belongs to the individual compressor: defaults here are 0, 80, 90 and 200.
    // A value kept from one compressor means nothing to another, so fetch the default again when
    // the choice changes.
    virtual int GetDefaultQuality() const { return 0; }
    // This and the other rate functions are not const, unlike the size functions, so an override
    // may update its own fields while answering. They cannot be called through a const Compressor.
    virtual int GetDefaultDataRate(int& rate, int pal, bool small);
    virtual void GetDefaultFrameRate(uint32_t& rate, uint32_t& scale, int pal) const;
    virtual void ConformAudio(int& sample_rate, int& bits, int& channels, int fallback_rate) const;
    // No class here answers true to both HasDataRate and HasQuality, and some answer false to
    // both. Test these before offering a setting: MjpegVRxxCompressor and Roz1Compressor return a
    // non-zero GetDefaultQuality although their HasQuality is false.
    virtual bool HasDataRate() const { return false; }
    virtual bool HasQuality() const { return false; }
    // Many overrides leave both flags unnamed and return a fixed figure, so the flags do not
    // change the answer there.
    virtual int GetMinDataRate(bool flag_a, bool flag_b);
    virtual int GetMaxDataRate();
    // Goes from quality to bytes per second for the given size and fps; GetQuality goes the
    // opposite way. A subclass that overrides just this one, as most here do, keeps the inherited
    // GetQuality.
    virtual int GetDataRate(int width, int height, double fps, int quality);
    virtual int GetQuality(int width, int height, double fps, int data_rate);
    virtual bool IsRecommended() const { return false; }
    // Roz1Compressor and YUV2Compressor answer false, so existing in the program does not by
    // itself make a compressor one to offer.
    virtual bool IsSelectable() const { return true; }
    virtual bool NeedsFullRender() const { return false; }
    // Edits `format` in place, so a caller that needs the earlier settings has to copy them first.
    virtual void ConformFormat(MovieFormat& format) const;
    // The two classes that override this, VfwCompressor and MjpegVRxxCompressor, are also the ones
    // that hold a _codec_state.
    virtual bool ApplyState(IBaseFilter* encoder);
    // 0, 1 or 2: the field order the compressor writes frames of `height` with.
    virtual int GetInterleave(int standard, int height) const;
    // The base can carry the aspect for 4:3 only: CarriesAspect(0) is true and CarriesAspect(1) is
    // false. Subclasses that can also carry 16:9 return true whatever the argument.
    virtual bool CarriesAspect(int wide) const { return wide == 0; }
    virtual bool IsDv() const { return false; }
    virtual bool IsMjpeg() const { return false; }
    virtual bool IsMpeg() const { return false; }
    virtual int Reserved(int) { return 0; }
    // Sets up `encoder` (an IGetSetParam, or the encoder's own settings interface) for `format`.
    virtual HRESULT InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture,
                                         const int* segment);
    virtual void SetName(const std::string& name) { _name = name; }
    virtual void SetShortName(const std::string& name) { _short_name = name; }

    // Starts at -1 and has no setter, so only this class and its subclasses can give it another
    // value.
    int32_t GetEncodingFormat() const { return _encoding_format; }

protected:
    // The size table of the base for a standard.
    static const FrameSize* BaseSizes(int pal);

    std::string _name;
    std::string _short_name;
    // A flag held as an integer: CanConfigure treats any non-zero value as true.
    int32_t _can_configure = 0;
    int32_t _encoding_format = -1;
};

// An installed codec of type "vidc", reached through the codec manager.
class VfwCompressor : public Compressor {
    DECLARE_SERIAL(VfwCompressor)

public:
    VfwCompressor() = default;
    // `type` and `handler` are four-character codes packed into a DWORD with the first character
    // in the lowest byte. The type "vidc" is therefore 0x63646976: 0x76 is 'v', 0x69 'i', 0x64 'd'
    // and 0x63 'c'.
    VfwCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure);
    RefObject* Clone() const override { return new VfwCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    void Configure(CWnd* parent) override;
    bool ApplyState(IBaseFilter* encoder) override;
    int GetDataRate(int width, int height, double fps, int quality) override;
    // Asks the virtual GetDataRate about a small, slow picture, so a subclass that replaces
    // GetDataRate moves this limit as well. 160 × 120 at 15 fps is 288000 pixels per second.
    int GetMinDataRate(bool, bool) override { return GetDataRate(160, 120, 15.0, 0); }
    // The same question for a full 25-frame picture: 720 × 576 × 25 is 10368000 pixels per second,
    // 36 times the load used for the minimum. Both limits pass quality 0, whatever
    // GetDefaultQuality says.
    int GetMaxDataRate() override { return GetDataRate(720, 576, 25.0, 0); }
    bool IsRecommended() const override;
    void ConformFormat(MovieFormat& format) const override;
    // Introduced at this level, so it is not reachable through a Compressor pointer; the caller
    // needs a VfwCompressor.
    virtual bool CanCompress(int width, int height);

    DWORD GetHandler() const { return _fcc_handler; }
    DWORD GetType() const { return _fcc_type; }

protected:
    DWORD _fcc_type = 0;
    DWORD _fcc_handler = 0;
    // These three fields belong together: the rate goes with that width and height and should not
    // be changed separately. They start at 0 × 0, which is no real frame size, and a clone takes
    // over the current values.
    int32_t _cached_width = 0;
    int32_t _cached_height = 0;
    int32_t _cached_rate = 1;
    // Held by value, so copying the object copies the bytes, and later changes to a clone's state
    // do not reach the original.
    std::vector<BYTE> _codec_state;
};

// The sizes a member snaps to, by standard: (NTSC table, 25-frame table).
struct SizeTables {
    // The struct borrows both tables and frees neither, so they must outlive it. Each needs the
    // zero-width end entry.
    const FrameSize* ntsc;
    const FrameSize* pal;
    // Any non-zero standard picks the 25-frame table: For(0) gives `ntsc`, while For(1) and For(2)
    // both give `pal`.
    const FrameSize* For(int pal_standard) const { return pal_standard ? pal : ntsc; }
};

// Snapping against fixed sizes: keeps the wanted value when it makes an exact entry with the other
// current dimension, otherwise the nearest entry.
void SnapToTable(const FrameSize* table, int& width, int& height, int wanted, bool by_height);

// Derives straight from Compressor although it repeats the codec fields of VfwCompressor. Casting
// it to VfwCompressor therefore fails even though IsAviCodec is true, and a change to how those
// fields are handled in one class does not reach the other.
class MjpegVRxxCompressor : public Compressor {
    DECLARE_SERIAL(MjpegVRxxCompressor)

public:
    MjpegVRxxCompressor() = default;
    MjpegVRxxCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure, bool filter_backed);
    RefObject* Clone() const override { return new MjpegVRxxCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    bool IsMjpeg() const override { return true; }
    bool HasDataRate() const override { return true; }
    bool IsRecommended() const override;
    void Configure(CWnd* parent) override;
    bool ApplyState(IBaseFilter* encoder) override;
    bool IsValidFrameSize(int width, int height, int pal, int spare) const override;
    void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultQuality() const override { return 80; }
    int GetMinDataRate(bool flag_a, bool flag_b) override;
    // A fixed ceiling, unlike VfwCompressor, where the maximum follows GetDataRate.
    int GetMaxDataRate() override { return 6000000; }
    int GetDataRate(int width, int height, double fps, int quality) override;
    void ConformFormat(MovieFormat& format) const override;


private:
    DWORD _fcc_type = 0;
    DWORD _fcc_handler = 0;
    int32_t _cached_width = 0;
    int32_t _cached_height = 0;
    int32_t _cached_rate = 1;
    std::vector<BYTE> _codec_state;
    int32_t _filter_backed = 0;
};

// Steered by quality rather than by data rate: HasQuality is true and HasDataRate stays false.
// Configure and ApplyState are not overridden, so the base versions run.
class MjpegSwCompressor : public Compressor {
    DECLARE_SERIAL(MjpegSwCompressor)

public:
    MjpegSwCompressor() : MjpegSwCompressor(std::string()) {}
    explicit MjpegSwCompressor(const std::string& name);
    RefObject* Clone() const override { return new MjpegSwCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    bool IsMjpeg() const override { return true; }
    bool HasQuality() const override { return true; }
    bool IsRecommended() const override { return true; }
    bool IsValidFrameSize(int width, int height, int pal, int spare) const override;
    void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultQuality() const override { return 90; }
    int GetMinDataRate(bool flag_a, bool flag_b) override;
    int GetMaxDataRate() override { return 8300000; }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

// The rate limits come from VfwCompressor, which calls the GetDataRate override below with quality
// 0. They therefore do not reflect the default quality of 80.
class IndeoCompressor : public VfwCompressor {
    DECLARE_SERIAL(IndeoCompressor)

public:
    IndeoCompressor() = default;
    IndeoCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure);
    RefObject* Clone() const override { return new IndeoCompressor(*this); }

    bool HasQuality() const override { return true; }
    bool IsRecommended() const override { return true; }
    // The one class here that answers true.
    bool NeedsFullRender() const override { return true; }
    void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultQuality() const override { return 80; }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

// The one class here that overrides both GetDataRate and GetQuality. The two are opposite
// conversions, so a change to one formula needs a matching change to the other.
class Roz1Compressor : public VfwCompressor {
    DECLARE_SERIAL(Roz1Compressor)

public:
    Roz1Compressor() = default;
    Roz1Compressor(const std::string& name, DWORD type, DWORD handler, bool can_configure);
    RefObject* Clone() const override { return new Roz1Compressor(*this); }

    bool HasDataRate() const override { return true; }
    bool IsRecommended() const override { return false; }
    bool IsSelectable() const override { return false; }
    void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    int GetDefaultQuality() const override { return 200; }
    // Fixed limits replace the ones VfwCompressor would compute, so editing GetDataRate leaves
    // this range of 80000 to 880000 as it is.
    int GetMinDataRate(bool, bool) override { return 80000; }
    int GetMaxDataRate() override { return 880000; }
    int GetDataRate(int width, int height, double fps, int quality) override;
    int GetQuality(int width, int height, double fps, int data_rate) override;
};

// Only the rate calculation differs from VfwCompressor. Because the inherited GetMinDataRate and
// GetMaxDataRate call GetDataRate virtually, both limits follow the override without further code.
class Yuv9Compressor : public VfwCompressor {
    DECLARE_SERIAL(Yuv9Compressor)

public:
    Yuv9Compressor() = default;
    Yuv9Compressor(const std::string& name, DWORD type, DWORD handler, bool can_configure);
    RefObject* Clone() const override { return new Yuv9Compressor(*this); }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

// As with Yuv9Compressor, overriding GetDataRate is enough to shift the minimum and maximum too.
class ZlCompressor : public VfwCompressor {
    DECLARE_SERIAL(ZlCompressor)

public:
    ZlCompressor() = default;
    ZlCompressor(const std::string& name, DWORD type, DWORD handler, bool can_configure);
    RefObject* Clone() const override { return new ZlCompressor(*this); }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

// DV runs at a constant rate, so the minimum, the maximum and GetDataRate share one constant and
// ignore size, fps and quality. HasDataRate is still true, but the range it opens has no width,
// which code that divides by maximum minus minimum must allow for.
class DvCompressor : public Compressor {
    DECLARE_SERIAL(DvCompressor)

public:
    DvCompressor() : DvCompressor(std::string()) {}
    explicit DvCompressor(const std::string& name);
    RefObject* Clone() const override { return new DvCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    bool IsDv() const override { return true; }
    bool HasDataRate() const override { return true; }
    bool IsRecommended() const override { return true; }
    bool IsValidFrameSize(int width, int height, int pal, int spare) const override;
    void SnapWidth(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, bool standard_sizes) const override;
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultDataRate(int& rate, int pal, bool small) override;
    void GetDefaultFrameRate(uint32_t& rate, uint32_t& scale, int pal) const override;
    // All three audio values are references and may be rewritten, so read them back after the
    // call.
    void ConformAudio(int& sample_rate, int& bits, int& channels, int fallback_rate) const override;
    int GetMinDataRate(bool, bool) override { return kDvDataRate; }
    int GetMaxDataRate() override { return kDvDataRate; }
    int GetDataRate(int, int, double, int) override { return kDvDataRate; }
    void ConformFormat(MovieFormat& format) const override;
    int GetInterleave(int standard, int height) const override;
    bool CarriesAspect(int) const override { return true; }

    // At 25 fps this comes to 144000 bytes for each frame.
    static constexpr int kDvDataRate = 3600000;
};

// Overrides nothing but Clone, so apart from what the constructor sets, it answers as the base
// does. To recognise it, code has to look at the class, since no Is function singles it out.
class RmCompressor : public Compressor {
    DECLARE_SERIAL(RmCompressor)

public:
    RmCompressor();
    RefObject* Clone() const override { return new RmCompressor(*this); }
};

// Differs from the base answers in one point: it can carry the aspect for 16:9 as well as 4:3.
class WmfCompressor : public Compressor {
    DECLARE_SERIAL(WmfCompressor)

public:
    WmfCompressor();
    RefObject* Clone() const override { return new WmfCompressor(*this); }
    bool CarriesAspect(int) const override { return true; }
};

// The one class for which IsMpeg is true. IsAviCodec stays false, so code that branches on AVI
// codecs passes it by.
class MpegCompressor : public Compressor {
    DECLARE_SERIAL(MpegCompressor)

public:
    MpegCompressor();
    RefObject* Clone() const override { return new MpegCompressor(*this); }

    bool IsMpeg() const override { return true; }
    bool HasDataRate() const override { return true; }
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultDataRate(int& rate, int pal, bool small) override;
    // In bits, the usual unit for MPEG, the range of 30000 to 1030000 bytes is 240 kbit/s to 8.24
    // Mbit/s. Multiply or divide by 8 wherever an encoder setting is in bits.
    int GetMinDataRate(bool, bool) override { return 30000; }
    int GetMaxDataRate() override { return 1030000; }
    bool CarriesAspect(int) const override { return true; }
    // `encoder` answers IGetSetParam.
    HRESULT InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture,
                                 const int* segment) override;
};

// IsMpeg is left false here, so a test for it does not cover MPEG-4; this class counts as an AVI
// codec instead.
class Mpeg4Compressor : public Compressor {
    DECLARE_SERIAL(Mpeg4Compressor)

public:
    Mpeg4Compressor() : Mpeg4Compressor(std::string()) {}
    explicit Mpeg4Compressor(const std::string& name);
    RefObject* Clone() const override { return new Mpeg4Compressor(*this); }

    bool IsAviCodec() const override { return true; }
    bool HasDataRate() const override { return true; }
    bool IsRecommended() const override { return true; }
    int GetDefaultDataRate(int& rate, int pal, bool small) override;
    int GetMinDataRate(bool, bool) override { return 30000; }
    // 750000 bytes per second is 6 Mbit/s.
    int GetMaxDataRate() override { return 750000; }
    HRESULT InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture,
                                 const int* segment) override;
};

// The one class whose size rules are overridden in the form that takes `wide`. The using
// declarations keep the forms without it callable on this type; without them, these overrides
// would hide the inherited ones.
class DivXCompressor : public Compressor {
    DECLARE_SERIAL(DivXCompressor)

public:
    DivXCompressor();
    RefObject* Clone() const override { return new DivXCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    bool HasDataRate() const override { return true; }
    bool IsRecommended() const override { return true; }
    using Compressor::GetDefaultFrameSize;
    using Compressor::IsValidFrameSize;
    using Compressor::SnapHeight;
    using Compressor::SnapWidth;
    // A caller that has the 16:9 flag should use this form, because the one without `wide` is
    // inherited and does not come here.
    bool IsValidFrameSize(int width, int height, int pal, int wide, int spare) const override;
    void SnapWidth(int& width, int& height, int wanted, int pal, int wide, bool standard_sizes) const override;
    void SnapHeight(int& width, int& height, int wanted, int pal, int wide, bool standard_sizes) const override;
    void GetDefaultFrameSize(int& width, int& height, int pal, int wide, bool small) const override;
    int GetDefaultDataRate(int& rate, int pal, bool small) override;
    int GetMinDataRate(bool, bool) override { return 50000; }
    // With the minimum of 50000, this gives a range of 400 kbit/s to 4 Mbit/s.
    int GetMaxDataRate() override { return 500000; }
    void ConformFormat(MovieFormat& format) const override;
    HRESULT InitializeParameters(IUnknown* encoder, const MovieFormat* format, int capture,
                                 const int* segment) override;
};

// Offers a data rate but is not an AVI codec. GetDataRate is overridden, yet the limits are
// constants and do not follow it.
class ShareCompressor : public Compressor {
    DECLARE_SERIAL(ShareCompressor)

public:
    ShareCompressor();
    RefObject* Clone() const override { return new ShareCompressor(*this); }

    bool HasDataRate() const override { return true; }
    void GetDefaultFrameSize(int& width, int& height, int pal, bool small) const override;
    int GetDefaultDataRate(int& rate, int pal, bool small) override;
    int GetMinDataRate(bool, bool) override { return 50000; }
    int GetMaxDataRate() override { return 3000000; }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

// Inherits the codec handling of VfwCompressor, including IsAviCodec, but cannot be selected. Its
// limits are constants, so they do not come from GetDataRate as in the parent.
class YUV2Compressor : public VfwCompressor {
    DECLARE_SERIAL(YUV2Compressor)

public:
    YUV2Compressor();
    RefObject* Clone() const override { return new YUV2Compressor(*this); }

    bool IsSelectable() const override { return false; }
    int GetMinDataRate(bool, bool) override { return 50000; }
    int GetMaxDataRate() override { return 20000000; }
    int GetDataRate(int width, int height, double fps, int quality) override;
};

class RGB24Compressor : public VfwCompressor {
    DECLARE_SERIAL(RGB24Compressor)

public:
    RGB24Compressor();
    RefObject* Clone() const override { return new RGB24Compressor(*this); }

    int GetMinDataRate(bool flag_a, bool flag_b) override;
    int GetMaxDataRate() override { return kMaxRate; }
    int GetDataRate(int width, int height, double fps, int quality) override;

    // Equals 720 × 576 × 25 × 3: the largest picture VfwCompressor measures, at three bytes per
    // pixel.
    static constexpr int kMaxRate = 31104000;
};

// Uncompressed 4:2:2 output through the colour converter.
class CSCCompressor : public Compressor {
    DECLARE_SERIAL(CSCCompressor)

public:
    // The default is the packing that is not UYVY.
    CSCCompressor() : CSCCompressor(false) {}
    // Both packings take 16 bits per pixel and differ in byte order: UYVY puts a chroma byte
    // first, YUY2 a luma byte. Mixing them up leaves sizes and rates right but the colours wrong.
    explicit CSCCompressor(bool uyvy);
    RefObject* Clone() const override { return new CSCCompressor(*this); }

    bool IsAviCodec() const override { return true; }
    // At 16 bits per pixel a 720 × 576 frame takes 829440 bytes, or 20736000 bytes per second at
    // 25 fps.
    int GetDataRate(int width, int height, double fps, int quality) override;
    // The source pin's type turned into this packing, 16 bits per pixel.
    // False when the pin offers no video-info type.
    bool MakeMediaType(IPin* source, CMediaType& type) const;

private:
    int32_t _uyvy = 0;
};

// The name of the uncompressed entries (" (RGB24)", " (YUY2)", " (UYVY)" follow it).
std::string UncompressedName();

}  // namespace fw
