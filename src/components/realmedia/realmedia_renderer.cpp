/*
 * Encodes one video and one audio input into a RealMedia file, on top of EncodingSink. A host
 * reaches the settings through the extra COM interfaces of Renderer, some of them by way of small
 * helper objects that write back into it. The settings are stored under one mutex, and
 * PrepareInputs turns them into bit rates, channels and frame steps for the two streams. Settings
 * made after PrepareInputs has run do not alter the values it has worked out.
 */
#include "components/realmedia/realmedia_renderer.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/multimedia/encoding_sink.h"
#include "platform/object/class_factory.h"

namespace fw::realmedia {

namespace {

constexpr const char* kFilterName = "RealMedia renderer";
// Each target audience's connection, in kilobits per second.
constexpr std::array<float, kAudienceCount> kAudienceRates = {20.0f, 34.0f, 45.0f, 80.0f, 220.0f,
                                                              300.0f, 225.0f, 350.0f, 450.0f};
constexpr LONG kOldestPlayer = 6;  // RealVideo 2 plays from this version on
// In bits a second: the floor for the picture, however little the sound leaves over.
constexpr int64_t kMinVideoRate = 16000;

class Buffer final : public ComObject<IRmBuffer> {
public:
    // Null data is accepted only with length 0, which empties the buffer.
    HRESULT Set(const BYTE* data, ULONG length) override {
        if (!data && length) return E_POINTER;
        _bytes.assign(data, data + length);
        return S_OK;
    }
    // The caller gets a pointer into this buffer's own storage, not a copy. It must not be freed,
    // and it holds only until the next Set or the buffer's release.
    HRESULT Get(const BYTE** data, ULONG* length) override {
        if (!data || !length) return E_POINTER;
        *data = _bytes.data();
        *length = ULONG(_bytes.size());
        return S_OK;
    }

private:
    std::vector<BYTE> _bytes;
};

// The helper classes below need only a pointer to Renderer; their bodies that call it must come
// after its definition.
class Renderer;

class Audience final : public ComObject<IRmAudience> {
public:
    Audience(Renderer* renderer, int index);
    HRESULT SetRate(float rate) override;
    HRESULT GetRate(float* rate) override;

private:
    // This reference keeps the renderer alive while a host still holds the helper; _renderer
    // beside it is a plain pointer that counts nothing. The other two helpers use the same pair.
    ComPtr<IUnknown> _owner;
    Renderer* _renderer;
    int _index;
};

class AudienceList final : public ComObject<IRmAudienceList> {
public:
    explicit AudienceList(Renderer* renderer);
    HRESULT GetAudience(LONG index, IRmAudience** audience) override {
        if (!audience) return E_POINTER;
        *audience = nullptr;
        // This check is what lets Renderer::Rate and SetRate index their array without one of
        // their own.
        if (index < 0 || index >= kAudienceCount) return E_INVALIDARG;
        auto* made = new Audience(_renderer, int(index));
        // The reference taken here belongs to the caller, who must release it.
        made->AddRef();
        *audience = made;
        return S_OK;
    }

private:
    ComPtr<IUnknown> _owner;
    Renderer* _renderer;
};

class PropertySet final : public ComObject<IRmPropertySet> {
public:
    explicit PropertySet(Renderer* renderer);
    HRESULT SetPropertyBuffer(const char* name, IRmBuffer* value) override;

private:
    ComPtr<IUnknown> _owner;
    Renderer* _renderer;
};

class Renderer final : public EncodingSink,
                       public IRmClipProperties,
                       public IRmTargetSettings,
                       public IRmBasicSettings,
                       public IRmPropertySource,
                       public IRmClassFactory {
public:
    Renderer(IUnknown* outer, HRESULT* hr) : EncodingSink(kFilterName, outer, CLSID_RealMediaRenderer, hr) {
        Input video;
        video.stream.video = true;
        video.stream.codec = "rv20";
        Input audio;
        audio.stream.video = false;
        audio.stream.codec = "ac3";
        // The order matters: PrepareInputs takes input 0 for the picture and input 1 for the
        // sound.
        SetInputs({video, audio});
        _rates = kAudienceRates;
    }

    // Each interface base brings its own IUnknown methods; this one definition serves them all and
    // passes them to the owner, as aggregation needs.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The cast picks the right base subobject, since each interface has its own table pointer
        // within the object.
        if (iid == IRmClipProperties::kIid) return GetInterface(static_cast<IRmClipProperties*>(this), object);
        if (iid == IRmTargetSettings::kIid) return GetInterface(static_cast<IRmTargetSettings*>(this), object);
        if (iid == IRmBasicSettings::kIid) return GetInterface(static_cast<IRmBasicSettings*>(this), object);
        if (iid == IRmPropertySource::kIid) return GetInterface(static_cast<IRmPropertySource*>(this), object);
        if (iid == IRmClassFactory::kIid) return GetInterface(static_cast<IRmClassFactory*>(this), object);
        return EncodingSink::NonDelegatingQueryInterface(iid, object);
    }

    // ---- Clip properties ----
    HRESULT SetTitle(const char* text) override { return SetText(_title, text); }
    HRESULT SetAuthor(const char* text) override { return SetText(_author, text); }
    HRESULT SetCopyright(const char* text) override { return SetText(_copyright, text); }
    // Turning it off succeeds because it is never on; only a request to turn it on is refused.
    HRESULT SetSelectiveRecord(BOOL on) override { return on ? E_INVALIDARG : S_OK; }

    // ---- Target settings ----
    HRESULT RemoveAllTargetAudiences() override {
        std::lock_guard hold(_settings);
        _audiences.reset();
        return S_OK;
    }
    HRESULT AddTargetAudience(LONG audience) override {
        if (audience < 0 || audience >= kAudienceCount) return E_INVALIDARG;
        std::lock_guard hold(_settings);
        // The audiences are a set of bits, so adding one twice changes nothing and the order of
        // adding is lost.
        _audiences.set(size_t(audience));
        return S_OK;
    }
    HRESULT SetVideoQuality(LONG quality) override { return SetChoice(_video_quality, quality); }
    HRESULT SetAudioContent(LONG content) override { return SetChoice(_audio_content, content); }
    // The version is only checked; nothing is stored, and the stream settings do not depend on it.
    HRESULT SetPlayerCompatibility(LONG version) override {
        // Older players than that cannot play RealVideo 2 at all.
        if (version < kOldestPlayer) return E_INVALIDARG;
        return S_OK;
    }
    HRESULT SetEmphasizeAudio(BOOL on) override {
        std::lock_guard hold(_settings);
        _emphasize_audio = on != FALSE;
        return S_OK;
    }

    // ---- Basic settings ----
    HRESULT SetRealTimeEncoding(BOOL on) override { return on ? E_INVALIDARG : S_OK; }
    HRESULT SetMultiRate(BOOL on) override {
        std::lock_guard hold(_settings);
        _multi_rate = on != FALSE;
        return S_OK;
    }
    HRESULT GetAudiences(IRmAudienceList** audiences) override {
        if (!audiences) return E_POINTER;
        auto* made = new AudienceList(this);
        made->AddRef();
        *audiences = made;
        return S_OK;
    }

    // ---- Properties and buffers ----
    HRESULT GetClipProperties(IRmPropertySet** properties) override {
        if (!properties) return E_POINTER;
        auto* made = new PropertySet(this);
        made->AddRef();
        *properties = made;
        return S_OK;
    }
    HRESULT CreateInstance(REFCLSID clsid, IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Buffers are the one class made here; a host fills one and passes it to
        // SetPropertyBuffer.
        if (clsid != CLSID_RmBuffer) return CLASS_E_CLASSNOTAVAILABLE;
        auto* made = new Buffer;
        made->AddRef();
        *object = static_cast<IRmBuffer*>(made);
        return S_OK;
    }

    // Named texts the file has a place for: the keywords go into its comment.
    HRESULT SetProperty(const std::string& name, const std::string& text) {
        std::lock_guard hold(_settings);
        if (name == "Keywords") {
            _keywords = text;
            return S_OK;
        }
        // S_FALSE counts as success, so a host that tests with FAILED carries on while the text is
        // dropped.
        return S_FALSE;
    }

    float Rate(int index) {
        std::lock_guard hold(_settings);
        return _rates[size_t(index)];
    }
    HRESULT SetRate(int index, float rate) {
        // Written as a negation so that NaN is refused too. The upper limit of 100000 kilobits
        // gives 100,000,000 bits a second, which still fits the 32-bit bit_rate.
        if (!(rate > 0.0f) || rate > 100000.0f) return E_INVALIDARG;
        std::lock_guard hold(_settings);
        _rates[size_t(index)] = rate;
        return S_OK;
    }
    IUnknown* Owner() { return GetOwner(); }

protected:
    std::string Container() const override { return "rm"; }
    // Takes the lock although it is const, which is why the mutex is mutable.
    std::vector<std::pair<std::string, std::string>> Metadata() const override {
        std::lock_guard hold(_settings);
        return {{"title", _title}, {"author", _author}, {"copyright", _copyright}, {"comment", _keywords}};
    }

    // The file holds one stream of each kind. A single-rate clip is coded for its chosen audience
    // (the fastest, should there be more); a multi-rate clip, which every chosen audience must be
    // able to play, for the slowest of them. With none chosen it is the slowest audience there is.
    void PrepareInputs(std::vector<Input>& inputs) override {
        std::lock_guard hold(_settings);
        float kbps = _rates[0];
        bool any = false;
        for (int i = 0; i < kAudienceCount; ++i)
            if (_audiences.test(size_t(i))) {
                const float rate = _rates[size_t(i)];
                // The first chosen audience replaces the starting value instead of being compared
                // with it. Otherwise a multi-rate clip for audience 5 alone would get the 20 of
                // audience 0, not 300. With audiences 0 and 3 at their default rates, a
                // single-rate clip takes 80 and a multi-rate clip 20.
                kbps = !any ? rate : _multi_rate ? std::min(kbps, rate) : std::max(kbps, rate);
                any = true;
            }
        const int64_t total = int64_t(std::lround(double(kbps) * 1000.0));
        const bool video = IsInputConnected(0);
        const bool audio = IsInputConnected(1);
        // A lone input gets the whole rate. With both connected at 80 kilobits and sound
        // emphasised, sound gets 32000 bits a second and the picture 48000.
        const double audio_share = !video ? 1.0 : !audio ? 0.0 : _emphasize_audio ? 0.4 : 0.25;
        Input& sound = inputs[1];
        // Content 1 is the only choice coded in stereo.
        sound.stream.channels = _audio_content == 1 ? 2 : 1;
        sound.stream.sample_rate = 44100;
        sound.stream.bit_rate = int32_t(double(total) * audio_share);
        Input& picture = inputs[0];
        // At 20 kilobits with sound emphasised, 12000 bits would be left and the floor lifts them
        // to 16000, so the two streams together can exceed the total.
        picture.stream.bit_rate = int32_t(std::max<int64_t>(kMinVideoRate, total - sound.stream.bit_rate));
        // Motion against sharpness: fewer pictures a second leave more bits for each one.
        int64_t frame = 400000;
        // The media type is read only from a connected pin. Without a usable frame time the
        // default of 400000 units of 100 ns stands, 25 pictures a second, which also keeps the
        // division below from dividing by zero.
        if (video) {
            const CMediaType& mt = GetPin(0)->CurrentMediaType();
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
            if (info && info->AvgTimePerFrame > 0) frame = info->AvgTimePerFrame;
        }
        // Adding half a frame rounds to the nearest: a frame time of 333667 gives 30, where plain
        // division gives 29. The minimum of 1 covers frames longer than two seconds, which would
        // round to 0.
        const int per_second = int(std::max<int64_t>(1, (10000000 + frame / 2) / frame));
        const bool slow = total < 100000;
        switch (_video_quality) {
            case 0: picture.frame_step = 1; break;
            case 1: picture.frame_step = slow ? 2 : 1; break;
            case 2: picture.frame_step = slow ? 3 : 2; break;
            // SetChoice admits 0 to 3, so this is choice 3: a step as long as one second's
            // pictures.
            default: picture.frame_step = per_second; break;
        }
    }

private:
    HRESULT SetText(std::string& field, const char* text) {
        // A null pointer leaves the earlier text in place; an empty string clears it.
        if (!text) return E_POINTER;
        std::lock_guard hold(_settings);
        field = text;
        return S_OK;
    }
    HRESULT SetChoice(LONG& field, LONG value) {
        // Both settings that come through here share the range 0 to 3, and a refused value leaves
        // the old one standing.
        if (value < 0 || value > 3) return E_INVALIDARG;
        std::lock_guard hold(_settings);
        field = value;
        return S_OK;
    }

    // Guards all the fields below. It is not recursive, so code that holds it must read _rates
    // directly, as PrepareInputs does, and not call Rate or SetRate.
    mutable std::mutex _settings;
    std::string _title, _author, _copyright, _keywords;
    std::bitset<kAudienceCount> _audiences;
    std::array<float, kAudienceCount> _rates{};
    LONG _video_quality = 1;
    LONG _audio_content = 0;
    bool _emphasize_audio = true;
    bool _multi_rate = false;
};

Audience::Audience(Renderer* renderer, int index) : _owner(renderer->Owner()), _renderer(renderer), _index(index) {}
HRESULT Audience::SetRate(float rate) {
    return _renderer->SetRate(_index, rate);
}
HRESULT Audience::GetRate(float* rate) {
    if (!rate) return E_POINTER;
    *rate = _renderer->Rate(_index);
    return S_OK;
}

AudienceList::AudienceList(Renderer* renderer) : _owner(renderer->Owner()), _renderer(renderer) {}

PropertySet::PropertySet(Renderer* renderer) : _owner(renderer->Owner()), _renderer(renderer) {}
HRESULT PropertySet::SetPropertyBuffer(const char* name, IRmBuffer* value) {
    if (!name || !value) return E_POINTER;
    const BYTE* data = nullptr;
    ULONG length = 0;
    if (FAILED(value->Get(&data, &length))) return E_FAIL;
    std::string text(reinterpret_cast<const char*>(data), length);
    // The buffer may carry a closing zero: five bytes holding "jazz" and a zero become the
    // four-letter text. Anything after the first zero is dropped, and a buffer without one is used
    // whole.
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return _renderer->SetProperty(name, text);
}

// The entry ties the class id to its creating function, and kModule must follow because it refers
// to this array.
constexpr ClassEntry kClasses[] = {{CLSID_RealMediaRenderer, kFilterName, &CreateRealMediaRenderer}};
const ModuleRecord kModule{"RealMediaRenderer.ax", kClasses, {}};

}  // namespace

HRESULT CreateRealMediaRenderer(IUnknown* outer, REFIID iid, void** object) {
    // Passing outer on lets the renderer live inside another COM object, whose IUnknown then
    // answers for it.
    return CreateAggregatable<Renderer>(outer, iid, object);
}

const ModuleRecord& RealMediaModule() {
    return kModule;
}

}  // namespace fw::realmedia
