/*
 * Encodes a profile's streams into an ASF file and edits the markers and attributes of finished
 * files. AsfWriter turns a profile into the input list of its base EncodingSink, which asks back
 * for the container name and the attributes through Container and Metadata. WriterAdvanced is a
 * member of the filter: it passes the per-input settings on to GetSetting and SetSetting and
 * counts its references on the filter's owner. MetadataEditor works apart from the filter, on a
 * path: Open reads the markers, changes gather in memory, and Flush rewrites the file. Both sides
 * set attributes through SetStringAttribute, so they share its rules for names and values.
 */
#include "components/wmruntime/asf_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/multimedia/av_encode.h"
#include "platform/multimedia/encoding_sink.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"

namespace fw::wmruntime {

namespace {

// Also the name under which the class is listed in kClasses.
constexpr const char* kFilterName = "WM ASF Writer";
constexpr char16_t kDeinterlaceMode[] = u"DeinterlaceMode";
constexpr char16_t kInterlacedCoding[] = u"InterlacedCoding";
constexpr DWORD kDeinterlaceNone = 0;
constexpr DWORD kDeinterlaceNormal = 1;

// The file's own names of the attributes that the content description holds.
std::string ContainerKey(const std::string& name) {
    static const std::map<std::string, std::string> keys = {{"Title", "title"},
                                                            {"Author", "author"},
                                                            {"Copyright", "copyright"},
                                                            {"Description", "comment"},
                                                            {"WM/ParentalRating", "rating"}};
    // Names match by exact case. One that is not in the table keeps its own spelling as its key.
    const auto it = keys.find(name);
    return it == keys.end() ? name : it->second;
}

// A null text becomes an empty string, so callers that must tell the two apart check for null
// first.
std::string Narrow(LPCWSTR text) {
    return text ? Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text))) : std::string();
}

// A string attribute: UTF-16 text of `length` bytes, its terminator included or not.
bool StringValue(WMT_ATTR_DATATYPE type, const BYTE* value, WORD length, std::string& text) {
    // UTF-16 text has an even byte count, so an odd length is refused. A null value is fine only
    // with length 0, which gives an empty text. "Hi" sent with its terminator is 6 bytes, or 3
    // units, and the trailing zero is taken off below.
    if (type != WMT_TYPE_STRING || (length && !value) || length % 2) return false;
    std::u16string wide(length / 2, u'\0');
    if (length) std::memcpy(wide.data(), value, length);
    while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
    text = Utf16ToUtf8(wide);
    return true;
}

// Sets or replaces one attribute in the list, which keeps the order in which keys were first set.
// Names are compared after ContainerKey, so setting "Title" and then "title" changes one entry
// instead of adding two.
HRESULT SetStringAttribute(std::vector<std::pair<std::string, std::string>>& attributes, WORD stream, LPCWSTR name,
                           WMT_ATTR_DATATYPE type, const BYTE* value, WORD length) {
    if (!name || !*name) return E_INVALIDARG;
    // Only file-wide attributes are kept: a stream's own ones have no place in the file.
    if (stream != 0) return NS_E_INVALID_REQUEST;
    std::string text;
    if (!StringValue(type, value, length, text)) return E_INVALIDARG;
    const std::string key = ContainerKey(Narrow(name));
    for (auto& [k, v] : attributes)
        if (k == key) {
            v = text;
            return S_OK;
        }
    attributes.emplace_back(key, text);
    return S_OK;
}

// WriterAdvanced needs only the name here. Its methods that call the writer are defined after
// AsfWriter, where the class is complete.
class AsfWriter;

// The writer's advanced settings, offered as a service of the filter.
class WriterAdvanced final : public IWMWriterAdvanced2 {
public:
    explicit WriterAdvanced(AsfWriter* writer) : _writer(writer) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;
    HRESULT SetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                            WORD length) override;

private:
    // Not counted: the writer contains this object, so a reference of its own would keep the
    // writer alive forever.
    AsfWriter* _writer;
};

class AsfWriter final : public EncodingSink, public IConfigAsfWriter, public IWMHeaderInfo, public IServiceProvider {
public:
    // The base and _advanced are set up from here; _advanced only stores the pointer, so it may
    // get it before the writer is fully built.
    AsfWriter(IUnknown* outer, HRESULT* hr) : EncodingSink(kFilterName, outer, CLSID_WMAsfWriter, hr), _advanced(this) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IConfigAsfWriter::kIid) return GetInterface(static_cast<IConfigAsfWriter*>(this), object);
        if (iid == IWMHeaderInfo::kIid) return GetInterface(static_cast<IWMHeaderInfo*>(this), object);
        if (iid == IServiceProvider::kIid) return GetInterface(static_cast<IServiceProvider*>(this), object);
        return EncodingSink::NonDelegatingQueryInterface(iid, object);
    }

    // Builds the whole input list before it touches the filter, so a profile refused here leaves
    // the present inputs and settings as they were. Inputs follow the profile's order, with
    // streams that are neither video nor sound left out: sound, another kind, video gives input 0
    // for sound and input 1 for video.
    HRESULT ConfigureFilterUsingProfile(const Profile* profile) override {
        if (!profile) return E_POINTER;
        std::vector<Input> inputs;
        for (const StreamConfig& config : profile->streams) {
            Input input;
            if (config.major_type == kVideoStream) {
                // Every video stream is coded as WMV2, whichever version the profile names.
                input.stream.video = true;
                input.stream.codec = "wmv2";
                input.stream.width = config.width;
                input.stream.height = config.height;
                input.stream.frame_duration = config.avg_time_per_frame;
                input.stream.bit_rate = config.bit_rate;
                if (config.width <= 0 || config.height <= 0) return NS_E_INVALID_PROFILE;
            } else if (config.major_type == kAudioStream) {
                input.stream.video = false;
                input.stream.codec = "wmav2";
                input.stream.sample_rate = config.sample_rate;
                input.stream.channels = config.channels;
                input.stream.bit_rate = config.bit_rate;
                // Sound is taken as mono or stereo only, with a positive sample rate.
                if (config.sample_rate <= 0 || config.channels < 1 || config.channels > 2) return NS_E_INVALID_PROFILE;
            } else {
                continue;
            }
            inputs.push_back(input);
        }
        if (inputs.empty()) return NS_E_INVALID_PROFILE;
        const HRESULT hr = SetInputs(std::move(inputs));
        // One entry per pin, all back at their defaults: settings made for an earlier profile do
        // not carry over to the new inputs.
        if (SUCCEEDED(hr)) _settings.assign(size_t(GetPinCount()), Settings{});
        return hr;
    }

    HRESULT SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length) override {
        CAutoLock lock(&_lock);
        // Attributes change only while the filter is stopped, so the list stays the same during a
        // recording.
        if (m_State != State_Stopped) return NS_E_INVALID_REQUEST;
        return SetStringAttribute(_attributes, stream, name, type, value, length);
    }
    // Zero is the true count here, since AddMarker below refuses every marker.
    HRESULT GetMarkerCount(WORD* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    // Markers go into a finished file, through the metadata editor.
    HRESULT AddMarker(LPCWSTR, uint64_t) override { return NS_E_INVALID_REQUEST; }

    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Service and interface must both name IWMWriterAdvanced2; a request for IUnknown on this
        // service is refused too.
        if (service != IWMWriterAdvanced2::kIid || iid != IWMWriterAdvanced2::kIid) return E_NOINTERFACE;
        // Goes through WriterAdvanced to the owner's count, so the caller's pointer keeps the
        // whole filter alive.
        _advanced.AddRef();
        *object = &_advanced;
        return S_OK;
    }

    // Reads one setting of an input. The type is stored before CopyOut runs, so a call that only
    // asks for the size learns the type as well.
    HRESULT GetSetting(DWORD input, const std::u16string& name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) {
        CAutoLock lock(&_lock);
        if (!type || !length) return E_POINTER;
        // Before the first profile is configured _settings is empty, so this refuses every input
        // number.
        if (input >= _settings.size()) return E_INVALIDARG;
        const Settings& s = _settings[input];
        if (name == kDeinterlaceMode) {
            *type = WMT_TYPE_DWORD;
            return CopyOut(DWORD(s.deinterlace), value, length);
        }
        if (name == kInterlacedCoding) {
            *type = WMT_TYPE_BOOL;
            return CopyOut(DWORD(s.interlaced_coding), value, length);
        }
        return NS_E_INVALID_REQUEST;
    }

    // Changes one setting of an input while the filter is stopped. The value is read as four
    // bytes, and both DWORD and BOOL are accepted for either name.
    HRESULT SetSetting(DWORD input, const std::u16string& name, WMT_ATTR_DATATYPE type, const BYTE* value,
                       WORD length) {
        CAutoLock lock(&_lock);
        if (m_State != State_Stopped) return NS_E_INVALID_REQUEST;
        if (input >= _settings.size()) return E_INVALIDARG;
        if (!value || length < 4 || (type != WMT_TYPE_DWORD && type != WMT_TYPE_BOOL)) return E_INVALIDARG;
        DWORD number = 0;
        std::memcpy(&number, value, 4);
        // The range check above comes first because config is used below without a null check.
        const Input* config = InputOf(int(input));
        if (name == kDeinterlaceMode) {
            if (!config->stream.video || (number != kDeinterlaceNone && number != kDeinterlaceNormal))
                return E_INVALIDARG;
            _settings[input].deinterlace = number;
            // The number is kept for GetSetting to report, while this call hands the choice to the
            // base, which does the encoding.
            SetInputDeinterlace(int(input), number == kDeinterlaceNormal);
            return S_OK;
        }
        if (name == kInterlacedCoding) {
            // WMV2 codes whole pictures only.
            if (!config->stream.video || number != 0) return E_INVALIDARG;
            // Zero is the one value that gets this far, so GetSetting reports false for this
            // setting on every input.
            _settings[input].interlaced_coding = false;
            return S_OK;
        }
        return NS_E_INVALID_REQUEST;
    }

    // The owner is the outer object when the filter is aggregated and the filter itself otherwise,
    // so references taken through WriterAdvanced land on the same count as those on the filter.
    ULONG OuterAddRef() { return GetOwner()->AddRef(); }
    ULONG OuterRelease() { return GetOwner()->Release(); }

protected:
    std::string Container() const override { return "asf"; }
    // Hands the base a copy of the list, in the order the keys were first set.
    std::vector<std::pair<std::string, std::string>> Metadata() const override { return _attributes; }

private:
    struct Settings {
        DWORD deinterlace = kDeinterlaceNone;
        bool interlaced_coding = false;
    };

    // Follows the two-call pattern: with a null value it only reports the 4 bytes needed.
    // Otherwise *length is the buffer's size on entry, must be at least 4, and becomes 4 on
    // return; with an 8-byte buffer the last 4 bytes are left alone.
    static HRESULT CopyOut(DWORD number, BYTE* value, WORD* length) {
        if (!value) {
            *length = 4;
            return S_OK;
        }
        if (*length < 4) return E_INVALIDARG;
        std::memcpy(value, &number, 4);
        *length = 4;
        return S_OK;
    }

    // Pairs of container key and UTF-8 text. They belong to the filter, not to a profile, so
    // configuring another profile keeps them.
    std::vector<std::pair<std::string, std::string>> _attributes;
    // Indexed by input pin number.
    std::vector<Settings> _settings;
    WriterAdvanced _advanced;
};

HRESULT WriterAdvanced::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IWMWriterAdvanced2::kIid || iid == IUnknown::kIid) {
        AddRef();
        *object = this;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
ULONG WriterAdvanced::AddRef() {
    // This object has no count of its own; it lives and dies as a member of the filter.
    return _writer->OuterAddRef();
}
ULONG WriterAdvanced::Release() {
    return _writer->OuterRelease();
}
HRESULT WriterAdvanced::GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                        WORD* length) {
    // The name is turned into a std::u16string on the next line, which must not be given a null
    // pointer.
    if (!name) return E_POINTER;
    return _writer->GetSetting(input, reinterpret_cast<const char16_t*>(name), type, value, length);
}
HRESULT WriterAdvanced::SetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                        WORD length) {
    if (!name) return E_POINTER;
    return _writer->SetSetting(input, reinterpret_cast<const char16_t*>(name), type, value, length);
}

// Adds markers and attributes to a finished file: they are kept until Flush rewrites the file.
class MetadataEditor final : public ComObject<IWMMetadataEditor, IWMHeaderInfo> {
public:
    HRESULT Open(LPCWSTR path) override {
        if (!path) return E_POINTER;
        // One file at a time: Close or Flush must come before the next Open.
        if (_open) return NS_E_INVALID_REQUEST;
        const std::string file = Narrow(path);
        std::vector<av::Chapter> chapters;
        // The markers go into a local list first, so a file that can't be read leaves the editor
        // closed and unchanged.
        if (!av::ReadChapters(file, chapters)) return NS_E_FILE_OPEN_FAILED;
        _path = file;
        _markers = std::move(chapters);
        // Only attributes set after this Open are held; those already in the file are not loaded
        // here.
        _attributes.clear();
        _open = true;
        return S_OK;
    }
    HRESULT Close() override {
        if (!_open) return NS_E_INVALID_REQUEST;
        _open = false;
        _markers.clear();
        _attributes.clear();
        return S_OK;
    }
    HRESULT Flush() override {
        if (!_open) return NS_E_INVALID_REQUEST;
        std::string error;
        // Markers may be added in any order, so they are put in time order here. The stable sort
        // keeps markers with equal times in the order they had: the file's own first, then the
        // added ones as they came.
        std::stable_sort(_markers.begin(), _markers.end(),
                         [](const av::Chapter& a, const av::Chapter& b) { return a.start < b.start; });
        const bool ok = av::RewriteWithChapters(_path, _markers, _attributes, error);
        // Runs whether or not the rewrite worked. After a failure the changes are gone, and
        // another try starts with Open and sets them again.
        Close();
        return ok ? S_OK : E_FAIL;
    }

    HRESULT SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length) override {
        if (!_open) return NS_E_INVALID_REQUEST;
        return SetStringAttribute(_attributes, stream, name, type, value, length);
    }
    HRESULT GetMarkerCount(WORD* count) override {
        if (!count) return E_POINTER;
        if (!_open) return NS_E_INVALID_REQUEST;
        *count = WORD(_markers.size());
        return S_OK;
    }
    // The time goes in unsorted and duplicates are kept; Flush does the ordering.
    HRESULT AddMarker(LPCWSTR name, uint64_t time) override {
        if (!name) return E_POINTER;
        if (!_open) return NS_E_INVALID_REQUEST;
        // GetMarkerCount reports a WORD, so no marker is added beyond 65535. The time is stored as
        // a signed 64-bit start, so larger values are refused instead of turning negative.
        if (_markers.size() >= 0xFFFF || time > uint64_t(INT64_MAX)) return E_INVALIDARG;
        _markers.push_back({int64_t(time), Narrow(name)});
        return S_OK;
    }

private:
    // True between a successful Open and the next Close or Flush; the other members mean something
    // only then.
    bool _open = false;
    std::string _path;
    std::vector<av::Chapter> _markers;
    std::vector<std::pair<std::string, std::string>> _attributes;
};

constexpr ClassEntry kClasses[] = {{CLSID_WMAsfWriter, kFilterName, &CreateAsfWriter}};
const ModuleRecord kModule{"WMAsfWriter.ax", kClasses, {}};

}  // namespace

HRESULT CreateAsfWriter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<AsfWriter>(outer, iid, object);
}

// The caller receives the one reference taken here and gives it up with Release.
HRESULT WMCreateEditor(IWMMetadataEditor** editor) {
    if (!editor) return E_POINTER;
    auto* made = new MetadataEditor;
    made->AddRef();
    *editor = made;
    return S_OK;
}

const ModuleRecord& AsfWriterModule() {
    return kModule;
}

}  // namespace fw::wmruntime
