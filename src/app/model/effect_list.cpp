/*
 * Keeps an ordered list of effects and saves and loads it as a binary archive and as XML. An
 * EffectList owns its top-level uses, a use its key frames, and a key frame its parameters; a use
 * may also head a chain of further uses that supply analysis data. Saving and loading walk the
 * same tree, so their two halves must agree on order and names. Blob parameters share
 * reference-counted memory blocks through one locked table. Insert and SetValue set _changed,
 * which makes FindMissingAnalysis search the analysis store again.
 */
#include "app/model/effect_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app/foundation/astring.h"
#include "app/model/analysis_store.h"
#include "app/model/clip.h"
#include "app/model/effect_registry.h"
#include "app/model/view_state.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

FW_IMPLEMENT_MEMCLASS(EffectParamOpaqueValue, "EffectParamOpaqueValue")
FW_IMPLEMENT_MEMCLASS(EffectParam, "EffectParam")
FW_IMPLEMENT_MEMCLASS(EffectKeyFrame, "EffectKeyFrame")
FW_IMPLEMENT_MEMCLASS(EffectUse, "EffectUse")
FW_IMPLEMENT_MEMCLASS(EffectList, "EffectList")

namespace {

constexpr char kOldPipWarning[] =
    "Warning: An old version of the Picture-in-picture effect\nwas detected and will be deleted from this project.";
// Index of the picture-in-picture parameter that newer versions hold as a double.
constexpr int kPipVersionParam = 9;

// Guards OpaqueTable; hold it for every lookup, insertion or removal there.
std::mutex& OpaqueLock() {
    static std::mutex lock;
    return lock;
}
// Maps a memory block to the one object that owns it. The pointers are plain and keep nothing
// alive, so the owner's destructor must take its entry out.
std::map<HGLOBAL, EffectParamOpaqueValue*>& OpaqueTable() {
    static std::map<HGLOBAL, EffectParamOpaqueValue*> table;
    return table;
}

// Stops on a count, length or nesting depth outside its limits. It throws, so the code after a
// check may rely on the range.
[[noreturn]] void Damaged(CArchive& ar) {
    CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
}

// A null type gives no facts, which callers turn into a zero GUID, zero flags or a refusal to
// write XML.
std::optional<EffectTypeFacts> FactsOf(const EffectType* type) {
    if (type == nullptr) return std::nullopt;
    return DescribeEffectType(*type);
}

struct TypeName {
    VARTYPE type;
    const char* name;
};
// Searched in both directions, by NameOfType for writing and TypeOfName for reading, so a type and
// a name may each stand here once. The names go into the XML: after a change, parameters saved
// under the old name load as plain strings. Blobs have no row, since they are written as "binary".
constexpr TypeName kTypeNames[] = {
    {VT_I2, "short"},       {VT_I4, "int"},           {VT_R4, "float"},         {VT_R8, "double"},
    {VT_BSTR, "string"},    {VT_BOOL, "boolean"},     {VT_I1, "byte"},          {VT_UI1, "unsignedByte"},
    {VT_UI2, "unsignedShort"}, {VT_UI4, "unsignedInt"}, {VT_I8, "long"},        {VT_UI8, "unsignedLong"},
};

const char* NameOfType(VARTYPE type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return nullptr;
}

std::optional<VARTYPE> TypeOfName(const std::string& name) {
    for (const TypeName& entry : kTypeNames) {
        if (name == entry.name) return entry.type;
    }
    return std::nullopt;
}

// Two hexadecimal digits a byte, the low nibble first.
std::string BlobText(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kDigits[byte & 0xF];
        text += kDigits[byte >> 4];
    }
    return text;
}

std::optional<std::vector<uint8_t>> BlobFromText(const std::string& text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // An odd number of digits cannot form whole bytes, and the size limit is the one
    // SerializeValue applies to archives. Empty text passes and gives an empty blob, not a
    // failure.
    if (text.size() % 2 != 0 || text.size() / 2 > EffectParam::kMaxBlobBytes) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int low = nibble(text[i]), high = nibble(text[i + 1]);
        if (low < 0 || high < 0) return std::nullopt;
        // The byte 0x1F is written as "F1", so low is 15 and high is 1 here, and 15 | 1 << 4 gives
        // 0x1F back.
        bytes.push_back(uint8_t(low | high << 4));
    }
    return bytes;
}

// The value's text: scalars as their kind, 64-bit values in full and unsigned ones without a sign.
std::string ValueText(const VARIANT& value) {
    char text[64];
    switch (value.vt) {
        case VT_I2: std::snprintf(text, sizeof text, "%d", value.iVal); return text;
        case VT_I4: std::snprintf(text, sizeof text, "%d", int(value.lVal)); return text;
        case VT_R4: std::snprintf(text, sizeof text, "%f", double(value.fltVal)); return text;
        case VT_R8: std::snprintf(text, sizeof text, "%f", value.dblVal); return text;
        case VT_BSTR: return BstrToUtf8(value.bstrVal);
        case VT_BOOL: return value.boolVal ? "true" : "false";
        case VT_I1: std::snprintf(text, sizeof text, "%d", int(value.cVal)); return text;
        case VT_UI1: std::snprintf(text, sizeof text, "%u", unsigned(value.bVal)); return text;
        case VT_UI2: std::snprintf(text, sizeof text, "%u", unsigned(value.uiVal)); return text;
        case VT_UI4: std::snprintf(text, sizeof text, "%u", unsigned(value.ulVal)); return text;
        case VT_I8: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value.llVal)); return text;
        case VT_UI8:
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value.ullVal));
            return text;
        // AppendXmlEffectParameter writes no element for empty text, so a value of another type is
        // left out of the XML.
        default: return {};
    }
}

// The text read back as `type`. Booleans take "true" and "1"; 64-bit values are read whole.
COleVariant ParseValue(const std::string& text, VARTYPE type) {
    COleVariant value;
    if (type == VT_BOOL) {
        value = COleVariant(text == "true" || text == "1" || text == "True");
        return value;
    }
    // Text without a leading number gives 0, and a number beyond the 64-bit range is held at its
    // limit.
    if (type == VT_I8) {
        value = COleVariant(static_cast<LONGLONG>(std::strtoll(text.c_str(), nullptr, 10)));
        return value;
    }
    if (type == VT_UI8) {
        value = COleVariant(static_cast<ULONGLONG>(std::strtoull(text.c_str(), nullptr, 10)));
        return value;
    }
    value = COleVariant(std::string_view(text));
    if (type != VT_BSTR) value.ChangeType(type);
    return value;
}

}  // namespace

// ---- Blobs ---------------------------------------------------------------------------------------

RefPtr<EffectParamOpaqueValue> EffectParamOpaqueValue::For(HGLOBAL block) {
    std::lock_guard guard(OpaqueLock());
    auto& table = OpaqueTable();
    // A block already in the table gives back its object, so parameters with the same block share
    // one owner and GlobalFree runs once. With two owners, the first to go would free memory that
    // the second still points to.
    if (auto found = table.find(block); found != table.end()) return found->second;
    RefPtr<EffectParamOpaqueValue> value = new EffectParamOpaqueValue(block);
    table[block] = value.Get();
    return value;
}

// The variant returned borrows the block: it carries the handle but holds no reference. Whoever
// keeps it must also keep this object, as Store does through its blob argument.
COleVariant EffectParamOpaqueValue::Value() const {
    COleVariant value;
    value.vt = kBlobType;
    value.byref = _block;
    return value;
}

// The entry goes before the block is freed. Windows may hand out the same handle value again after
// GlobalFree, and For would then find the entry of a dead object.
EffectParamOpaqueValue::~EffectParamOpaqueValue() {
    {
        std::lock_guard guard(OpaqueLock());
        OpaqueTable().erase(_block);
    }
    GlobalFree(_block);
}

// ---- EffectParam ---------------------------------------------------------------------------------

EffectParam::EffectParam(const EffectParam& other) : RefObject(other), _flags(other._flags) {
    // Going through Store gives the copy its own reference to a blob's shared owner; the bytes
    // themselves are not copied.
    SetValue(other._value);
    SetDefault(other._default);
}

EffectParam::~EffectParam() {
    // The blobs' blocks belong to their shared objects, not to the variants.
    if (IsBlob(_value)) _value.vt = VT_EMPTY;
    if (IsBlob(_default)) _default.vt = VT_EMPTY;
}

// Puts value into target and makes blob match it: the block's owner for a blob, null for other
// values. The two must change together, because the variant alone does not keep the block alive.
void EffectParam::Store(VARIANT& target, RefPtr<EffectParamOpaqueValue>& blob, const VARIANT& value) {
    // Marked empty first, so that VariantClear and VariantCopy leave alone a block that its shared
    // owner will free.
    if (IsBlob(target)) target.vt = VT_EMPTY;
    if (IsBlob(value)) {
        // Releases an old string or other owned content before the plain struct copy writes over
        // it.
        VariantClear(&target);
        target = value;
        // HoldBlob takes its reference before the old one is dropped, so storing the same block
        // again does not free it in between.
        blob = HoldBlob(value);
        return;
    }
    blob = nullptr;
    VariantCopy(&target, &value);
}

RefPtr<EffectParamOpaqueValue> EffectParam::HoldBlob(const VARIANT& value) {
    if (!IsBlob(value) || value.byref == nullptr) return nullptr;
    return EffectParamOpaqueValue::For(static_cast<HGLOBAL>(value.byref));
}

void EffectParam::SetValue(const VARIANT& value) {
    Store(_value, _value_blob, value);
}

void EffectParam::SetDefault(const VARIANT& value) {
    Store(_default, _default_blob, value);
}

// Copies the bytes out, so the result outlives the block. A value that is no blob, or a blob
// without a block, gives an empty vector.
std::vector<uint8_t> EffectParam::BlobBytes(const VARIANT& value) {
    if (!IsBlob(value) || value.byref == nullptr) return {};
    auto* block = static_cast<HGLOBAL>(value.byref);
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> copy(bytes, bytes + size);
    GlobalUnlock(block);
    return copy;
}

RefPtr<EffectParamOpaqueValue> EffectParam::MakeBlob(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (block == nullptr) throw std::bad_alloc();
    // The shared object takes the block at once, so that it is freed whatever happens next.
    RefPtr<EffectParamOpaqueValue> blob = EffectParamOpaqueValue::For(block);
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return blob;
}

// Compares blobs by content, not by handle, and other values with VarCmp. A blob differs from a
// non-blob, and an empty blob equals nothing, not even itself.
bool EffectParam::ValuesEqual(const VARIANT& a, const VARIANT& b) {
    if (IsBlob(a) || IsBlob(b)) {
        if (!IsBlob(a) || !IsBlob(b) || !a.byref || !b.byref) return false;
        const auto bytes = BlobBytes(a);
        return !bytes.empty() && bytes == BlobBytes(b);
    }
    return VarCmp(&a, &b, 0, 0) == VARCMP_EQ;
}

// Fractions are cut off towards zero: 2.9 gives 2 and -2.9 gives -2. Types other than these three
// give 0, so a 0 does not prove that the variant held a number.
int32_t EffectParam::VariantToInt(const VARIANT& value) {
    switch (value.vt) {
        case VT_I4: return value.lVal;
        case VT_R4: return static_cast<int32_t>(value.fltVal);
        case VT_R8: return static_cast<int32_t>(value.dblVal);
        default: return 0;
    }
}

// Writes the number in the type the variant already has. A variant of another type, an empty one
// included, stays as it was.
void EffectParam::IntToVariant(int32_t value, VARIANT& variant) {
    switch (variant.vt) {
        case VT_I4: variant.lVal = value; break;
        case VT_R4: variant.fltVal = static_cast<float>(value); break;
        case VT_R8: variant.dblVal = value; break;
        default: break;
    }
}

// The stored form is a LONG length, then that many raw bytes or, after a length of 0, a variant.
// Loading ends in Store, which keeps value and blob in step.
void EffectParam::SerializeValue(CArchive& ar, VARIANT& value, RefPtr<EffectParamOpaqueValue>& blob) {
    if (ar.IsStoring()) {
        // An empty blob goes as no blob: a length of 0 says that a variant follows.
        if (const auto bytes = BlobBytes(value); !bytes.empty()) {
            ar << LONG(bytes.size());
            ar.Write(bytes.data(), UINT(bytes.size()));
            return;
        }
        ar << LONG(0);
        if (IsBlob(value)) {
            // The reader expects a variant here, so an empty blob comes back as the integer 0 and
            // no longer as a blob.
            ar << COleVariant(LONG(0));
        } else {
            ar << value;
        }
        return;
    }
    LONG size = 0;
    ar >> size;
    // Checked before memory is taken; a negative length would become a huge size_t in the loop
    // below.
    if (size < 0 || uint32_t(size) > kMaxBlobBytes) Damaged(ar);
    if (size > 0) {
        // In pieces, so that a length beyond the data ends at its end, not in one large block.
        std::vector<uint8_t> bytes;
        // A length of 150000 is read as 65536, 65536 and 18928 bytes, each piece into the part
        // just added at the end.
        constexpr size_t kPiece = 1u << 16;
        while (bytes.size() < size_t(size)) {
            const size_t piece = std::min(kPiece, size_t(size) - bytes.size());
            bytes.resize(bytes.size() + piece);
            ar.ReadExact(bytes.data() + bytes.size() - piece, piece);
        }
        // The temporary owner from MakeBlob lives to the end of this statement, when Store already
        // holds its own reference. Keeping just the variant in a separate statement would free the
        // block too early.
        Store(value, blob, MakeBlob(bytes)->Value());
        return;
    }
    COleVariant read;
    ar >> read;
    Store(value, blob, read);
}

void EffectParam::Serialize(CArchive& ar) {
    SerializeValue(ar, _value, _value_blob);
    if (ar.IsStoring()) {
        SerializeValue(ar, _default, _default_blob);
        ar << DWORD(_flags);
        return;
    }
    // SerializeBody sets _load_version before it calls this. Below version 2 the data has no
    // default, so the value just read serves as both; reading one anyway would take the flags for
    // a length.
    if (_load_version < 2) {
        SetDefault(_value);
    } else {
        SerializeValue(ar, _default, _default_blob);
    }
    DWORD flags = 0;
    ar >> flags;
    _flags = flags;
}

bool EffectParam::AppendXmlEffectParameter(int index, const std::string& name, const std::string& group,
                                           XmlNode& parent) const {
    RefPtr<XmlElement> element;
    if (!parent.AppendChildElement("Parameter", &element, true) || !element) {
        TracePrintf("EffectParam::AppendXmlEffectParameter - Cannot create parameter node.\n");
        return false;
    }
    element->SetAttribute("Index", index);
    const bool blob = IsBlob(_value);
    // The single Type attribute comes from the value, and ReadXml applies it to Value and Default
    // alike.
    const char* type_name = blob ? "binary" : NameOfType(_value.vt);
    if (type_name) element->SetAttribute("Type", type_name);
    if (!name.empty()) element->SetAttribute("Name", name);
    if (!group.empty()) element->SetAttribute("Group", group);
    auto append = [&element](const char* tag, const VARIANT& value) {
        const bool is_blob = IsBlob(value);
        const auto bytes = is_blob ? BlobBytes(value) : std::vector<uint8_t>();
        const std::string text = is_blob ? BlobText(bytes) : ValueText(value);
        // Without text, as for an empty string or blob, no child is written, and ReadXml then
        // leaves that value as it was.
        if (text.empty()) return;
        RefPtr<XmlElement> child;
        element->AppendChild(tag, text, &child);
        if (is_blob && child) child->SetAttribute("Size", int(bytes.size()));
    };
    append("Value", _value);
    append("Default", _default);
    char flags[16];
    // The width of 8 pads on the left: 3 becomes "0x3" after five spaces, and 0 a lone "0" without
    // prefix. ReadXml skips the spaces and passes base 0, which lets strtoul recognize the prefix.
    std::snprintf(flags, sizeof flags, "%#8x", _flags);
    element->AppendChild("Flags", std::string(flags));
    return true;
}

// Reads the element that AppendXmlEffectParameter writes. Malformed blob text throws VariantError,
// which EffectUse::ReadXml catches. Size is not read, since the length of the text gives the
// number of bytes.
bool EffectParam::ReadXml(const XmlElement& element) {
    std::string type_name, value_text, default_text, flags_text;
    element.GetAttribute("Type", type_name);
    const bool has_value = element.GetChildText("Value", value_text);
    const bool has_default = element.GetChildText("Default", default_text);
    element.GetChildText("Flags", flags_text);
    // A blob read is held here until the parameter holds it.
    RefPtr<EffectParamOpaqueValue> made;
    auto read = [&type_name, &made](const std::string& text) -> COleVariant {
        if (type_name == "binary") {
            const auto bytes = BlobFromText(text);
            if (!bytes) throw VariantError(DISP_E_TYPEMISMATCH);
            made = MakeBlob(*bytes);
            return made->Value();
        }
        if (auto type = TypeOfName(type_name)) return ParseValue(text, *type);
        // An absent or unknown type name keeps the text as a string instead of failing.
        return COleVariant(std::string_view(text));
    };
    // SetValue has its own hold on the first blob by the time the second read replaces made.
    if (has_value) SetValue(read(value_text));
    if (has_default) SetDefault(read(default_text));
    const char* flags = flags_text.c_str();
    while (*flags == ' ') ++flags;
    _flags = static_cast<uint32_t>(std::strtoul(flags, nullptr, 0));
    return true;
}

// ---- EffectKeyFrame ------------------------------------------------------------------------------

EffectKeyFrame* EffectKeyFrame::Clone() const {
    // The new frame gets parameters of its own, so setting a value in one frame does not reach the
    // other. The caller must take the raw pointer into a RefPtr.
    auto* copy = new EffectKeyFrame;
    copy->_position = _position;
    for (const RefPtr<EffectParam>& param : _params) copy->AddParam(new EffectParam(*param));
    return copy;
}

EffectParam* EffectKeyFrame::GetParam(int index) const {
    return index >= 0 && index < GetCount() ? _params[size_t(index)].Get() : nullptr;
}

// Equal counts are established first, which lets the loop use both GetParam results without a null
// test. Defaults and flags play no part.
bool EffectKeyFrame::IsEqual(const EffectKeyFrame& other) const {
    if (GetCount() != other.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i) {
        if (!EffectParam::ValuesEqual(*GetParam(i)->GetVariant(), *other.GetParam(i)->GetVariant())) return false;
    }
    return _position == other._position;
}

// ---- EffectUse -----------------------------------------------------------------------------------

EffectUse::EffectUse() {
    // One empty key frame exists from the start, because the constructor below adds parameters to
    // GetFirstKeyFrame without a test.
    _key_frames.emplace_back(new EffectKeyFrame);
}

EffectUse::EffectUse(EffectType* type) : EffectUse() {
    _type = type;
    if (type == nullptr || !EffectTypeHasInstance(*type)) return;
    // The preset comes before the loop, which thus reads the type's values as they stand after it.
    if (auto preset = EffectPresetName(*type)) {
        _preset_name = *preset;
        ApplyEffectPreset(*type, _preset_name);
    }
    for (int index = 0; index < kMaxParams; ++index) {
        auto info = GetEffectParameterInfo(*type, index);
        // The first index without info ends the parameters. kMaxParams is also the limit on
        // loading, so a use built here stays within what SerializeBody accepts.
        if (!info) break;
        RefPtr<EffectParam> param = new EffectParam;
        // A fallback remains the default while the current value replaces it as the value.
        // Fallback 1.0 and current 0.5 give value 0.5 and default 1.0; without a fallback both
        // become 0.5.
        bool has_default = info->fallback.vt != VT_EMPTY;
        if (has_default) {
            param->SetValue(info->fallback);
            param->SetDefault(info->fallback);
        }
        // kPluginMarked brings kEased with it; other bits of the info's flags are not taken over.
        param->SetFlags((info->flags & EffectParam::kPluginMarked) ? (EffectParam::kPluginMarked | EffectParam::kEased) : 0);
        auto value = GetEffectParameter(*type, index);
        if (value) {
            param->SetValue(*value);
            if (!has_default) param->SetDefault(*value);
        }
        GetFirstKeyFrame()->AddParam(param.Get());
        if (!value) break;
    }
}

EffectUse::EffectUse(const EffectUse& other)
    : RefObject(other),
      _type(other._type),
      _enabled(other._enabled),
      _ease_in(other._ease_in),
      _ease_out(other._ease_out),
      _analysis_id(other._analysis_id),
      _preset_name(other._preset_name) {
    // Key frames are cloned, not shared. Chained uses are left out here: the copy constructor of
    // EffectList walks the chain and rebuilds it link by link.
    for (const RefPtr<EffectKeyFrame>& frame : other._key_frames) _key_frames.emplace_back(frame->Clone());
}

EffectUse* EffectUse::Clone() const {
    return new EffectUse(*this);
}

GUID EffectUse::GetTypeId() const {
    auto facts = FactsOf(_type);
    return facts ? facts->id : GUID{};
}

bool EffectUse::IsOfType(const GUID& id) const {
    // The null test keeps a use without a type from matching the zero GUID that GetTypeId gives
    // for it.
    return _type != nullptr && GetTypeId() == id;
}

uint32_t EffectUse::GetTypeFlags() const {
    auto facts = FactsOf(_type);
    return facts ? facts->flags : 0;
}

// Throws where GetParam would give null, so callers may use the result untested. It looks in the
// first key frame.
EffectParam* EffectUse::GetParamAt(int index) const {
    EffectParam* param = GetFirstKeyFrame() ? GetFirstKeyFrame()->GetParam(index) : nullptr;
    if (param == nullptr) throw std::invalid_argument("EffectUse::GetParamAt");
    return param;
}

// Types are compared by pointer. Chained uses, preset name and analysis id do not count, so uses
// that differ just in these are equal.
bool EffectUse::IsEqual(const EffectUse& other) const {
    if (_type != other._type || _enabled != other._enabled || _key_frames.size() != other._key_frames.size() ||
        _ease_in != other._ease_in || _ease_out != other._ease_out)
        return false;
    for (size_t i = 0; i < _key_frames.size(); ++i) {
        if (!_key_frames[i]->IsEqual(*other._key_frames[i])) return false;
    }
    return true;
}

void EffectUse::Serialize(CArchive& ar) {
    SerializeBody(ar, 0);
}

// Handles one use and then, by calling itself, its chain. The order is plug-in class, type id,
// version, enabled, ease-in, ease-out, parameters, chain and analysis id, and both halves must
// keep it. The top use has depth 0, so a chain holds at most kMaxChainDepth uses, the top one
// included.
void EffectUse::SerializeBody(CArchive& ar, int depth) {
    if (depth >= kMaxChainDepth) Damaged(ar);
    if (ar.IsStoring()) {
        auto facts = FactsOf(_type);
        ar << (facts ? facts->plugin_class : GUID{}) << (facts ? facts->id : GUID{});
        ar << BYTE(kVersion) << BYTE(_enabled ? 1 : 0) << LONG(_ease_in.GetValue()) << LONG(_ease_out.GetValue());
        EffectKeyFrame* frame = GetFirstKeyFrame();
        const int count = frame ? frame->GetCount() : 0;
        ar << LONG(count);
        for (int i = 0; i < count; ++i) frame->GetParam(i)->Serialize(ar);
        ar << LONG(_chained ? 1 : 0);
        if (_chained) _chained->SerializeBody(ar, depth + 1);
        ar << _analysis_id;
        return;
    }
    GUID plugin_class{}, type_id{};
    ar >> plugin_class >> type_id;
    // The type id decides; the plug-in class is read just to step past it. For an unknown type the
    // rest is still read, so that the archive stands at the next use, and EffectList::Serialize
    // then drops this one.
    _type = FindEffectType(type_id);
    BYTE version = 0;
    ar >> version;
    // Versions 0 and 1 have no enabled byte: the version byte itself is the flag, 0 for disabled
    // and 1 for enabled. Reading one more byte for them would shift everything after it.
    if (version < 2) {
        _enabled = version != 0;
    } else {
        BYTE enabled = 0;
        ar >> enabled;
        _enabled = enabled != 0;
    }
    LONG ease_in = 0, ease_out = 0;
    ar >> ease_in >> ease_out;
    // Both numbers are in the data whatever the version and must be read, but they count from
    // version 3 on.
    _ease_in = version < 3 ? 0 : ease_in;
    _ease_out = version < 3 ? 0 : ease_out;
    LONG count = 0;
    ar >> count;
    if (count < 0 || count > kMaxParams) Damaged(ar);
    RefPtr<EffectKeyFrame> frame = new EffectKeyFrame;
    for (LONG i = 0; i < count; ++i) {
        RefPtr<EffectParam> param = new EffectParam;
        param->SetLoadVersion(version);
        param->Serialize(ar);
        frame->AddParam(param.Get());
    }
    // Replaced after the parameters have been read in full, so an exception among them leaves the
    // old key frames.
    _key_frames.clear();
    _key_frames.push_back(frame);
    LONG has_chain = 0;
    ar >> has_chain;
    _chained = nullptr;
    // Exactly 1 announces a chained use, which follows with its own type, version and parameters,
    // one level deeper.
    if (has_chain == 1) {
        RefPtr<EffectUse> chained = new EffectUse;
        chained->SerializeBody(ar, depth + 1);
        _chained = chained;
    }
    ar >> _analysis_id;
}

// Builds the Effect element in full and hangs it on parent at the very end, so the failures before
// that leave parent without a partial element. At the depth limit it returns false, where
// SerializeBody throws.
bool EffectUse::AppendXmlEffectUse(XmlNode& parent, int depth) const {
    if (depth >= kMaxChainDepth) {
        TracePrintf("EffectUse::AppendXmlEffectUse - nest level limit exceeded.\n");
        return false;
    }
    auto facts = FactsOf(_type);
    if (!facts || !EffectTypeHasInstance(*_type)) {
        TracePrintf("EffectUse::AppendXmlEffectUse - Cannot find effect instance.\n");
        return false;
    }
    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> element = document ? document->CreateElement("Effect", parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("EffectUse::AppendXmlEffectUse - Cannot create effect node.\n");
        return false;
    }
    element->SetAttribute("Id", facts->id);
    element->SetAttribute("PlugInClass", facts->plugin_class);
    if (!facts->name.empty()) element->SetAttribute("Name", facts->name);
    if (!facts->group.empty()) element->SetAttribute("Group", facts->group);
    element->SetAttribute("Enabled", std::string(_enabled ? "true" : "false"));
    if (_ease_in != 0) element->AppendChild("EaseIn", _ease_in.FormatLong(), nullptr, true);
    if (_ease_out != 0) element->AppendChild("EaseOut", _ease_out.FormatLong(), nullptr, true);
    if (_analysis_id != GUID{}) element->AppendChild("MetadataId", _analysis_id, nullptr, true);
    for (const RefPtr<EffectKeyFrame>& frame : _key_frames) {
        for (int i = 0; i < frame->GetCount(); ++i) {
            auto info = GetEffectParameterInfo(*_type, i);
            frame->GetParam(i)->AppendXmlEffectParameter(i, info ? info->name : std::string(),
                                                         info ? info->group : std::string(), *element);
        }
    }
    // The result is ignored: a chained use that cannot be written is left out with its own chain,
    // and this one is still saved.
    if (_chained) _chained->AppendXmlEffectUse(*element, depth + 1);
    element->AppendLineBreak();
    return parent.AppendChild(element.Get());
}

bool EffectUse::ReadXml(const XmlElement& element) {
    GUID id{};
    if (!element.GetAttribute("Id", id)) return false;
    _type = FindEffectType(id);
    if (_type == nullptr) return false;
    // Without the attribute the use counts as enabled; text other than "true" or "1" disables it.
    bool enabled = true;
    std::string text;
    if (element.GetAttribute("Enabled", text)) enabled = text == "true" || text == "1";
    _enabled = enabled;
    if (element.GetChildText("EaseIn", text) && !text.empty()) _ease_in = Timecode(text.c_str());
    if (element.GetChildText("EaseOut", text) && !text.empty()) _ease_out = Timecode(text.c_str());
    element.GetChildGuid("MetadataId", _analysis_id);
    RefPtr<EffectKeyFrame> frame = new EffectKeyFrame;
    RefPtr<XmlNodeList> params;
    if (element.SelectNodes("Parameter", params) && params) {
        RefPtr<XmlElement> child;
        while (params->NextElement(child)) {
            if (!child) continue;
            RefPtr<EffectParam> param = new EffectParam;
            try {
                param->ReadXml(*child);
            } catch (const VariantError&) {
                // One unreadable parameter rejects the whole use, since skipping it would move the
                // later ones to lower indices. The old key frames are still in place at this
                // point.
                return false;
            }
            // A parameter's index is its place among the Parameter elements, as the Index
            // attribute is not read. Reordering the elements would give values to the wrong
            // parameters.
            frame->AddParam(param.Get());
        }
    }
    _key_frames.clear();
    _key_frames.push_back(frame);
    RefPtr<XmlElement> chained_element;
    _chained = nullptr;
    if (element.FindChildElement("Effect", chained_element) && chained_element) {
        RefPtr<EffectUse> chained = new EffectUse;
        // A chained use that cannot be read is dropped, while the use above it is kept.
        if (chained->ReadXml(*chained_element)) _chained = chained;
    }
    return true;
}

// ---- EffectList ----------------------------------------------------------------------------------

namespace {

// Tests the bits above the lowest seven: flags of 0x80 or 0x101 count as listed, 0x41 does not.
bool IsListedType(const EffectUse& use) {
    return (use.GetTypeFlags() & ~0x7Fu) != 0;
}
constexpr uint32_t kAudioTypeFlag = 1u << 0;
// A use of such a type may move to an earlier place but not to a later one; Move enforces this.
constexpr uint32_t kPinnedTypeFlag = 0x100;

}  // namespace

EffectList::EffectList(const EffectList& other, CopyMode mode)
    : RefObject(other),
      _changed(other._changed),
      _largest_input10(other._largest_input10),
      _largest_input11(other._largest_input11) {
    // The trailing run: the uses after the last listed one.
    auto last_listed = other._uses.end();
    for (auto it = other._uses.begin(); it != other._uses.end(); ++it) {
        if (IsListedType(**it)) last_listed = it;
    }
    // Flags of 0x100, 0x01, 0x80 and 0x01 put the last listed use at index 2, so the trailing run
    // is index 3: kTrailingOnly copies that one and kWithoutTrailing the three before it. With no
    // listed use the run is empty; the test is needed because std::next must not step past the
    // end.
    auto trailing = last_listed == other._uses.end() ? other._uses.end() : std::next(last_listed);
    auto first = mode == kTrailingOnly ? trailing : other._uses.begin();
    auto last = mode == kWithoutTrailing ? trailing : other._uses.end();
    for (auto it = first; it != last; ++it) {
        RefPtr<EffectUse> copy = (*it)->Clone();
        EffectUse* tail = copy.Get();
        // Clone leaves the chain out, so the links are cloned one by one and hung on the one
        // before. Sharing them would let changes in one list reach the other.
        for (EffectUse* chained = (*it)->GetChained(); chained; chained = chained->GetChained()) {
            RefPtr<EffectUse> link = chained->Clone();
            tail->SetChained(link.Get());
            tail = link.Get();
        }
        RaiseLargestInputs(*copy);
        _uses.push_back(copy);
    }
}

EffectUse* EffectList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return std::next(_uses.begin(), index)->Get();
}

// Looks at the top-level uses, not into their chains. position is written on a match alone, so a
// caller must set it beforehand, as IndexOf does with -1.
EffectUse* EffectList::Find(const EffectType* type, int* position) const {
    int index = 0;
    for (const RefPtr<EffectUse>& use : _uses) {
        if (use->GetType() == type) {
            if (position) *position = index;
            return use.Get();
        }
        ++index;
    }
    return nullptr;
}

int EffectList::IndexOf(const EffectType* type) const {
    int position = -1;
    return Find(type, &position) ? position : -1;
}

// Goes through a use and its chain before the next use. A chained use matches by analysis id or
// type id, a top one by type id alone.
EffectUse* EffectList::FindByGuid(const GUID& id) const {
    for (const RefPtr<EffectUse>& use : _uses) {
        if (use->IsOfType(id)) return use.Get();
        for (EffectUse* chained = use->GetChained(); chained; chained = chained->GetChained()) {
            if (chained->GetAnalysisId() == id || chained->IsOfType(id)) return chained;
        }
    }
    return nullptr;
}

// Raises the two maxima and never lowers them, so code that takes uses away must set them to 0 and
// run this over the rest.
void EffectList::RaiseLargestInputs(const EffectUse& use) {
    EffectType* type = use.GetType();
    if (type == nullptr || (use.GetTypeFlags() & kAudioTypeFlag) != 0) return;
    // Thirteen values are requested, but twelve are enough, since index 11 is the highest one
    // read.
    if (auto values = GetEffectInputInfo(*type, 0, 0, 13); values && values->size() >= 12) {
        _largest_input10 = std::max(_largest_input10, (*values)[10]);
        _largest_input11 = std::max(_largest_input11, (*values)[11]);
    }
}

// A type may stand at the top level once, so adding it again gives null. Null can also mean that
// Insert turned the use down.
RefPtr<EffectUse> EffectList::Add(EffectType* type, int position, int* placed) {
    if (type == nullptr || Find(type)) return nullptr;
    RefPtr<EffectUse> use = new EffectUse(type);
    return Insert(use.Get(), position, placed);
}

// Links the analyses that the effect's inputs call for behind the use, then places it. If position
// is still negative after the two fixed places are applied, the use is returned unplaced and
// placed is not written.
RefPtr<EffectUse> EffectList::Insert(EffectUse* use, int position, int* placed) {
    if (use == nullptr || use->GetType() == nullptr || Find(use->GetType())) return nullptr;
    EffectType* type = use->GetType();
    if (!EffectTypeHasInstance(*type)) return nullptr;
    // A new use may need records that the analysis store lacks, so FindMissingAnalysis has to look
    // again.
    _changed = 1;
    EffectUse* tail = use;
    for (int input = 1;; ++input) {
        auto values = GetEffectInputInfo(*type, 0, input, 8);
        if (!values || values->size() < 5) break;
        GUID output{};
        // Values 1 to 4 hold the GUID as 32-bit numbers, low part first. If value 2 is 0x56781234,
        // Data2 is 0x1234 and Data3 is 0x5678; if value 3 is 0x44332211, Data4 begins with 0x11,
        // 0x22, 0x33, 0x44.
        output.Data1 = uint32_t((*values)[1]);
        output.Data2 = uint16_t((*values)[2] & 0xFFFF);
        output.Data3 = uint16_t(uint32_t((*values)[2]) >> 16);
        for (int k = 0; k < 8; ++k) output.Data4[k] = uint8_t(uint32_t((*values)[3 + k / 4]) >> (8 * (k % 4)));
        EffectType* producer = FindAnalysisProducer(output);
        if (producer == nullptr) {
            GetViewState().ShowMessage(AString::LoadResourceString(ids::kEffectAnalysisMissing),
                                       Buttons::kOk);
            return nullptr;
        }
        // The position -1 asks for no place in the list, as the analysis is to be reached through
        // the chain. Add calls Insert in turn, so the inputs of the analysis are looked at as
        // well.
        RefPtr<EffectUse> analysis = Add(producer, -1);
        if (!analysis) break;
        analysis->SetAnalysisId(output);
        tail->SetChained(analysis.Get());
        tail = analysis.Get();
    }
    // These two types override the caller's position: one goes to the front, the other to the end,
    // because a position at or past the count means the end.
    if (use->IsOfType(kChromaKeyEffect)) position = 0;
    if (use->IsOfType(kPictureInPictureEffect)) position = 999;
    if (position >= 0) {
        auto at = position >= GetCount() ? _uses.end() : std::next(_uses.begin(), position);
        _uses.insert(at, RefPtr<EffectUse>(use));
        // Counted after the insertion: a use put behind three others with position 999 gets
        // min(999, 4 - 1) = 3.
        if (placed) *placed = std::min(position, GetCount() - 1);
    }
    RaiseLargestInputs(*use);
    return use;
}

HRESULT EffectList::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return E_FAIL;
    _uses.erase(std::next(_uses.begin(), index));
    // The removed use may have held the largest values, so both are found again from the uses that
    // remain.
    _largest_input10 = 0;
    _largest_input11 = 0;
    for (const RefPtr<EffectUse>& use : _uses) RaiseLargestInputs(*use);
    return S_OK;
}

// Swaps two uses and shifts none: with index 0 and delta 2, A B C becomes C B A. A delta of 0 or a
// partner outside the list fails.
HRESULT EffectList::Move(int index, int delta) {
    EffectUse* moved = GetAt(index);
    EffectUse* other = GetAt(index + delta);
    if (!moved || !other || delta == 0) return E_FAIL;
    // One of the two goes to a later place: the partner for a negative delta, the moved use for a
    // positive one. If that one is pinned, the move is refused.
    if (delta < 0 && (other->GetTypeFlags() & kPinnedTypeFlag)) return E_FAIL;
    if (delta > 0 && (moved->GetTypeFlags() & kPinnedTypeFlag)) return E_FAIL;
    std::iter_swap(std::next(_uses.begin(), index), std::next(_uses.begin(), index + delta));
    return S_OK;
}

// Changes the setting that id selects, testing from the top bit down: enabled, ease-in, ease-out,
// a parameter's kEased flag, and last a parameter's value. 0x10000003 means the flag of parameter
// 3, and 5 the value of parameter 5. key_frame matters for a value alone, where null means the
// first key frame.
int EffectList::SetValue(EffectUse& use, EffectKeyFrame* key_frame, int32_t id, const VARIANT& value,
                         int* preset_cleared) {
    if (preset_cleared) *preset_cleared = 0;
    if (id < 0) {
        // A VT_BOOL fills just the low 16 bits of the union, so the upper half of lVal may hold
        // leftovers.
        use.SetEnabled((value.lVal & 0xFFFF) != 0);
    } else if (id & 0x40000000) {
        use.SetEaseIn(value.lVal);
    } else if (id & 0x20000000) {
        use.SetEaseOut(value.lVal);
    } else if (id & 0x10000000) {
        EffectParam* param = use.GetParamAt(id & 0xFF);
        param->SetFlags(value.llVal != 0 ? (param->GetFlags() | EffectParam::kEased)
                                         : (param->GetFlags() & ~EffectParam::kEased));
    } else {
        EffectKeyFrame* frame = key_frame ? key_frame : use.GetFirstKeyFrame();
        EffectParam* param = frame ? frame->GetParam(id & 0xFF) : nullptr;
        if (param == nullptr) throw std::invalid_argument("EffectList::SetValue");
        // An unchanged value ends here, before _changed is set or the preset name is lost.
        if (EffectParam::ValuesEqual(*param->GetVariant(), value)) return 0;
        param->SetValue(value);
        // Parameter values are part of the key of analysis records, so a new value can call for a
        // new record.
        _changed = 1;
        if (!use.GetPresetName().empty()) {
            // The values no longer match the named preset, so the name goes, and preset_cleared
            // tells the caller.
            use.SetPresetName({});
            if (preset_cleared) *preset_cleared = 1;
        }
    }
    return 0;
}

bool EffectList::HasListedEffect(const EffectType* from) const {
    // Null counts from the first use; otherwise counting begins at the use of type from, itself
    // included. A type that is not in the list gives false.
    bool counting = from == nullptr;
    for (const RefPtr<EffectUse>& use : _uses) {
        if (use->GetType() == from) counting = true;
        if (counting && use->IsEnabled() && IsListedType(*use)) return true;
    }
    return false;
}

// Where ease-in and ease-out together exceed length, shortens them, in chained uses too, until
// they fill it exactly. keep_ease_out says which of the two gives way last.
void EffectList::FitEaseToDuration(Timecode length, bool keep_ease_out) {
    const int32_t samples = length.GetSamples();
    for (const RefPtr<EffectUse>& top : _uses) {
        for (EffectUse* use = top.Get(); use; use = use->GetChained()) {
            const int32_t in = use->GetEaseIn().GetValue(), out = use->GetEaseOut().GetValue();
            if (samples >= in + out) continue;
            if (keep_ease_out) {
                // With ease-in 60 and ease-out 70, a length of 100 gives 30 and 70. A length of 50
                // is less than the ease-out alone, so they become 0 and 50.
                use->SetEaseIn(samples < out ? 0 : samples - out);
                if (samples < out) use->SetEaseOut(samples);
            } else {
                // The same eases become 60 and 40 for a length of 100, and 50 and 0 for a length
                // of 50.
                use->SetEaseOut(samples < in ? 0 : samples - in);
                if (samples < in) use->SetEaseIn(samples);
            }
        }
    }
}

bool EffectList::IsEqual(const EffectList& other) const {
    if (GetCount() != other.GetCount()) return false;
    auto a = _uses.begin();
    for (auto b = other._uses.begin(); b != other._uses.end(); ++a, ++b) {
        if (!(*a)->IsEqual(**b)) return false;
    }
    return true;
}

void EffectList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << LONG(_uses.size());
        for (const RefPtr<EffectUse>& use : _uses) use->SerializeBody(ar, 0);
        return;
    }
    LONG count = 0;
    ar >> count;
    if (count < 0 || count > kMaxUses) Damaged(ar);
    // Filled apart from _uses, so an exception in the middle of the data leaves the present list
    // as it was.
    std::list<RefPtr<EffectUse>> uses;
    bool warned = false;
    for (LONG i = 0; i < count; ++i) {
        RefPtr<EffectUse> use = new EffectUse;
        use->SerializeBody(ar, 0);
        // Dropped after SerializeBody has read the use to its end, so the next one is found where
        // it starts.
        if (use->GetType() == nullptr) continue;
        if (use->IsOfType(kPictureInPictureEffect)) {
            // An older use has fewer parameters or another kind in the tenth: it cannot be shown.
            EffectKeyFrame* frame = use->GetFirstKeyFrame();
            EffectParam* marker = frame ? frame->GetParam(kPipVersionParam) : nullptr;
            if (marker == nullptr || marker->GetVariant()->vt != VT_R8) {
                // warned limits this to one message per load, however many old uses are dropped.
                if (!warned) GetViewState().ShowMessage(kOldPipWarning, Buttons::kOk);
                warned = true;
                continue;
            }
        }
        uses.push_back(use);
    }
    _uses = std::move(uses);
    _largest_input10 = 0;
    _largest_input11 = 0;
    for (const RefPtr<EffectUse>& use : _uses) RaiseLargestInputs(*use);
}

bool EffectList::AppendXmlEffectList(XmlNode& parent) const {
    // An empty list writes no element, and that counts as success.
    if (_uses.empty()) return true;
    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> element = document ? document->CreateElement("EffectList", parent.Depth() + 1) : nullptr;
    if (!element || !element->GetDomNode()) {
        TracePrintf("EffectList::AppendXmlEffectList - Cannot create effect list node.\n");
        return false;
    }
    // The results are ignored: a use whose type is unknown or has no instance is left out, and the
    // others are still written.
    for (const RefPtr<EffectUse>& use : _uses) use->AppendXmlEffectUse(*element, 0);
    element->AppendLineBreak();
    return parent.AppendChild(element.Get());
}

bool EffectList::ReadXml(const XmlElement& element) {
    // The old uses go at once, so an element without Effect children leaves an empty list and
    // still returns true. Uses that fail to read are skipped.
    _uses.clear();
    RefPtr<XmlNodeList> effects;
    if (!element.SelectNodes("Effect", effects) || !effects) return true;
    RefPtr<XmlElement> child;
    while (effects->NextElement(child)) {
        if (!child) continue;
        RefPtr<EffectUse> use = new EffectUse;
        if (use->ReadXml(*child)) _uses.push_back(use);
    }
    return true;
}

// ---- Analysis records ----------------------------------------------------------------------------

namespace {

// A zero id marks a use that needs no record; Insert sets the id on the analyses it chains.
bool HasAnalysisId(const EffectUse& use) {
    return use.GetAnalysisId() != GUID{};
}

// The analysis use's parameter values, which are part of its record's key.
std::vector<COleVariant> AnalysisParams(const EffectUse& use) {
    std::vector<COleVariant> values;
    if (const EffectKeyFrame* frame = use.GetFirstKeyFrame()) {
        for (int i = 0; i < frame->GetCount(); ++i) {
            if (const EffectParam* param = frame->GetParam(i)) values.emplace_back(*param->GetVariant());
        }
    }
    return values;
}

}  // namespace

// Returns 1 for the first record the store lacks, in list order and down the chains, else 0.
// Disabled uses are passed over with their chains. Both outputs may be null, and missing_use
// receives a plain pointer to a use that the list owns.
int EffectList::FindMissingAnalysis(const std::string& path, int32_t start, int32_t length, GUID* missing_id,
                                    EffectUse** missing_use) {
    if (!_changed) return 0;
    AnalysisStore& store = GetAnalysisStore();
    for (const auto& use : _uses) {
        if (!use->IsEnabled()) continue;
        for (EffectUse* analysis = use.Get(); analysis; analysis = analysis->GetChained()) {
            if (!HasAnalysisId(*analysis)) continue;
            if (store.Has(path, analysis->GetAnalysisId(), start, length, AnalysisParams(*analysis))) continue;
            if (missing_id) *missing_id = analysis->GetAnalysisId();
            if (missing_use) *missing_use = analysis;
            return 1;
        }
    }
    // Reached when nothing was missing: later calls return 0 at once until _changed is set again.
    // After a find it stays set, so the next call searches again.
    _changed = 0;
    return 0;
}

// Tells the store which records the clip's effects refer to, under the same kind of key that
// FindMissingAnalysis looks up. Disabled uses count here too, so their records are marked as well.
// A clip without an asset has no path for the key, and nothing is marked.
void EffectList::MarkAnalysisInUse(const Clip& clip) const {
    const Asset* asset = clip.GetAsset();
    if (!asset) return;
    AnalysisStore& store = GetAnalysisStore();
    for (const auto& use : _uses) {
        for (const EffectUse* analysis = use.Get(); analysis; analysis = analysis->GetChained()) {
            if (!HasAnalysisId(*analysis)) continue;
            store.MarkUsed(asset->GetPath(), analysis->GetAnalysisId(), clip.GetMarkIn(), clip.GetSourceDuration(),
                           AnalysisParams(*analysis));
        }
    }
}

}  // namespace fw
