#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/object/guid.h"
#include "platform/object/memory.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

class CArchive;

namespace fw {

class Clip;
class EffectType;
class XmlElement;
class XmlNode;

// The type words of a parameter value: by-reference unsigned bytes hold a blob.
inline constexpr VARTYPE kBlobType = VT_BYREF | VT_UI1;

// One blob that parameters share by reference: a movable memory block whose size is the blob's
// length. Blobs are known by their block; the last reference frees it.
class EffectParamOpaqueValue : public RefObject {
    FW_DECLARE_MEMCLASS()

public:
    // The one object of a block, made on first use.
    static RefPtr<EffectParamOpaqueValue> For(HGLOBAL block);
    ~EffectParamOpaqueValue() override;
    // The parameter value that stands for this blob; it holds no reference of its own.
    COleVariant Value() const;

private:
    explicit EffectParamOpaqueValue(HGLOBAL block) : _block(block) {}
    HGLOBAL _block;
};

// One parameter of one effect use: its value, the rest value it eases from and back to, and flags.
class EffectParam : public RefObject {
    FW_DECLARE_MEMCLASS()

public:
    static constexpr uint32_t kEased = 1u << 0;
    static constexpr uint32_t kPluginMarked = 1u << 31;
    // Blobs larger than this are refused when read; no parameter of the suite's effects comes near.
    static constexpr uint32_t kMaxBlobBytes = 64u << 20;

    EffectParam() = default;
    EffectParam(const EffectParam& other);
    ~EffectParam() override;

    const VARIANT* GetVariant() const { return &_value; }
    const VARIANT* GetDefault() const { return &_default; }
    void SetValue(const VARIANT& value);
    void SetDefault(const VARIANT& value);
    uint32_t GetFlags() const { return _flags; }
    void SetFlags(uint32_t flags) { _flags = flags; }
    void SetLoadVersion(int version) { _load_version = version; }

    // Blobs by their bytes, anything else by value.
    static bool ValuesEqual(const VARIANT& a, const VARIANT& b);
    static int32_t VariantToInt(const VARIANT& value);
    static void IntToVariant(int32_t value, VARIANT& variant);
    // A new blob of these bytes. Its block lives while this reference, or a parameter given its
    // value, does.
    static RefPtr<EffectParamOpaqueValue> MakeBlob(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> BlobBytes(const VARIANT& value);
    static bool IsBlob(const VARIANT& value) { return (value.vt & VT_BYREF) != 0; }

    void Serialize(CArchive& ar) override;
    bool AppendXmlEffectParameter(int index, const std::string& name, const std::string& group, XmlNode& parent) const;
    // A "binary" value comes back as its blob; 64-bit values in full, written in either form.
    bool ReadXml(const XmlElement& element);
    // One value in an archive: a blob by its bytes, anything else as a variant. A blob read back
    // is a new one that `blob` holds.
    static void SerializeValue(CArchive& ar, VARIANT& value, RefPtr<EffectParamOpaqueValue>& blob);
    // The shared object of a blob value, which keeps its block; null for any other value.
    static RefPtr<EffectParamOpaqueValue> HoldBlob(const VARIANT& value);

private:
    static void Store(VARIANT& target, RefPtr<EffectParamOpaqueValue>& blob, const VARIANT& value);

    RefPtr<EffectParamOpaqueValue> _value_blob;
    RefPtr<EffectParamOpaqueValue> _default_blob;
    COleVariant _value;
    COleVariant _default;
    uint32_t _flags = 0;
    int _load_version = 3;
};

// The one key frame of a use: a parameter for each parameter of the plug-in.
class EffectKeyFrame : public RefObject {
    FW_DECLARE_MEMCLASS()

public:
    EffectKeyFrame() = default;
    EffectKeyFrame* Clone() const override;

    void AddParam(EffectParam* param) { _params.emplace_back(param); }
    void RemoveAllParams() { _params.clear(); }
    int GetCount() const { return static_cast<int>(_params.size()); }
    EffectParam* GetParam(int index) const;
    bool IsEqual(const EffectKeyFrame& other) const;

    int32_t _position = 0;

private:
    std::vector<RefPtr<EffectParam>> _params;
};

// One effect applied to one clip: its type, whether it is on, the ramps at the clip's ends, the
// preset it came from, its parameters, and the analysis uses that feed it.
class EffectUse : public RefObject {
    FW_DECLARE_MEMCLASS()

public:
    // Analysis chains deeper than this are refused when read.
    static constexpr int kMaxChainDepth = 10;
    static constexpr int kMaxParams = 256;
    static constexpr uint8_t kVersion = 3;

    EffectUse();
    // The type's parameters and preset, as its plug-in tells them.
    explicit EffectUse(EffectType* type);
    // Copies everything but the chain; parameters are copied afresh.
    EffectUse(const EffectUse& other);
    EffectUse* Clone() const override;

    EffectType* GetType() const { return _type; }
    GUID GetTypeId() const;
    bool IsOfType(const GUID& id) const;
    uint32_t GetTypeFlags() const;
    EffectParam* GetParamAt(int index) const;  // throws std::invalid_argument outside the array
    EffectKeyFrame* GetFirstKeyFrame() const { return _key_frames.empty() ? nullptr : _key_frames.front().Get(); }
    void AddKeyFrame(EffectKeyFrame* frame) { _key_frames.emplace_back(frame); }
    void RemoveAllKeyFrames() { _key_frames.clear(); }
    bool IsEqual(const EffectUse& other) const;

    bool IsEnabled() const { return _enabled; }
    void SetEnabled(bool on) { _enabled = on; }
    Timecode GetEaseIn() const { return _ease_in; }
    Timecode GetEaseOut() const { return _ease_out; }
    void SetEaseIn(Timecode frames) { _ease_in = frames; }
    void SetEaseOut(Timecode frames) { _ease_out = frames; }
    const GUID& GetAnalysisId() const { return _analysis_id; }
    void SetAnalysisId(const GUID& id) { _analysis_id = id; }
    const std::string& GetPresetName() const { return _preset_name; }
    void SetPresetName(const std::string& name) { _preset_name = name; }
    EffectUse* GetChained() const { return _chained.Get(); }
    void SetChained(EffectUse* use) { _chained = use; }

    // The body of the archive form; `depth` counts the analysis uses above this one.
    void Serialize(CArchive& ar) override;
    void SerializeBody(CArchive& ar, int depth);

    // Ramps at a clip's ends, in the type's unit (video samples, or 100 ns for audio types), into a
    // neighbour that carries the same effect. `previous` and `next` may be null.
    // The value of eased parameter `index` at `time`; a parameter that is not eased gives its value.
    static COleVariant EasedValue(const Clip* clip, const Clip* previous, const Clip* next, const EffectUse* use,
                                  int index, int64_t time, int64_t length);
    // The effect's strength at `time`, 0 to 1 inside the clip.
    static float EaseLevel(const Clip* clip, const Clip* previous, const Clip* next, const EffectUse* use,
                           int64_t time, int64_t length);
    // Ease-in and ease-out in the type's unit.
    int64_t EaseInUnits() const;
    int64_t EaseOutUnits() const;

    bool AppendXmlEffectUse(XmlNode& parent, int depth) const;
    bool ReadXml(const XmlElement& element);

private:
    EffectType* _type = nullptr;
    RefPtr<EffectUse> _chained;
    bool _enabled = true;
    Timecode _ease_in = 0;
    Timecode _ease_out = 0;
    GUID _analysis_id{};
    std::string _preset_name;
    std::vector<RefPtr<EffectKeyFrame>> _key_frames;
};

// The effects of one clip in processing order, at most one use of a type.
class EffectList : public RefObject {
    FW_DECLARE_MEMCLASS()

public:
    // Copy modes: everything, all but the run after the last listed effect, or only that run.
    enum CopyMode { kAll = 0, kWithoutTrailing = 1, kTrailingOnly = 2 };
    static constexpr int kMaxUses = 1000;

    EffectList() = default;
    EffectList(const EffectList& other, CopyMode mode);
    EffectList* Clone() const override { return new EffectList(*this, kAll); }

    int GetCount() const { return static_cast<int>(_uses.size()); }
    EffectUse* GetAt(int index) const;
    EffectUse* Find(const EffectType* type, int* position = nullptr) const;
    int IndexOf(const EffectType* type) const;
    EffectUse* FindByGuid(const GUID& id) const;
    // Null when the list holds the type already, or when the type has no plug-in.
    RefPtr<EffectUse> Add(EffectType* type, int position, int* placed = nullptr);
    RefPtr<EffectUse> Insert(EffectUse* use, int position, int* placed = nullptr);
    HRESULT RemoveAt(int index);
    HRESULT Move(int index, int delta);
    void RemoveAll() { _uses.clear(); }
    // Appends a use as it stands (the loaders' way in).
    void Append(EffectUse* use) { _uses.emplace_back(use); }
    // Sets the enabled flag, an ease, a parameter's eased flag or a parameter's value by id; a
    // changed value empties the preset name and says so in `preset_cleared`.
    int SetValue(EffectUse& use, EffectKeyFrame* key_frame, int32_t id, const VARIANT& value, int* preset_cleared);
    bool HasListedEffect(const EffectType* from) const;
    // `length` in frames.
    void FitEaseToDuration(Timecode length, bool keep_ease_out);
    bool IsEqual(const EffectList& other) const;
    bool IsChanged() const { return _changed != 0; }

    // The first analysis use, in the chains of the enabled uses, whose record the analysis store
    // lacks for `length` source frames of `path` from `start`: 1, with its analysis id and use.
    // 0 when every record is there (the list then no longer counts as changed), or at once when
    // nothing changed since.
    int FindMissingAnalysis(const std::string& path, int32_t start, int32_t length, GUID* missing_id,
                            EffectUse** missing_use);
    // Marks the records that the analysis uses need for the clip's source range as used by the
    // movie, so that its save keeps them.
    void MarkAnalysisInUse(const Clip& clip) const;

    // A count, then the uses' bodies. Unknown types are dropped; an older picture-in-picture use
    // is dropped with a warning.
    void Serialize(CArchive& ar) override;
    bool AppendXmlEffectList(XmlNode& parent) const;
    bool ReadXml(const XmlElement& element);

    // Runs the effects on one frame or audio buffer of `clip`, under the global effect lock. `time`
    // and `length` are the position inside the clip and its length in the type's unit; `d` and `e`
    // go to every plug-in unchanged. `owner` pools the instances (the calling filter); processing
    // stops before a use of `stop`; `single` processes only that use. `spare` is a second buffer of
    // the buffer's size for effects that need a separate output, and `result_in_spare` (may be null)
    // says whether the result ended there. Always 0.
    int Process(int64_t time, int64_t length, int d, int e, void* buffer, void* owner, const EffectType* stop,
                Clip* clip, int format_count, const int32_t* format, EffectUse* single = nullptr,
                void* spare = nullptr, bool* result_in_spare = nullptr);

    int32_t GetLargestInput10() const { return _largest_input10; }
    int32_t GetLargestInput11() const { return _largest_input11; }

private:
    void RaiseLargestInputs(const EffectUse& use);

    std::list<RefPtr<EffectUse>> _uses;
    int _changed = 1;
    int32_t _largest_input10 = 0;
    int32_t _largest_input11 = 0;
};

// The picture-in-picture and chroma-key types, which always go last and first.
inline constexpr GUID kPictureInPictureEffect = MakeGuid("{AD938216-80BC-4D07-83F1-84CAB315CA4D}");
inline constexpr GUID kChromaKeyEffect = MakeGuid("{0EE17195-F312-4D12-BBC8-B883E62EEBD1}");

}  // namespace fw
