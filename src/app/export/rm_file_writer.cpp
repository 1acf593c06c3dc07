/*
 * Drives a RealMedia renderer as the end of an export graph. CreateFilters makes the renderer,
 * ConnectPins names its output file and connects video directly and audio through a reblocking
 * filter, and then calls Configure. Configure copies the user's settings into the renderer's own
 * interfaces and stores the audience rates it reads back. The calls must come in that order, since
 * the later ones need a valid renderer.
 */
#include "app/export/rm_file_writer.h"

#include <cstring>

#include "app/export/realmedia_conformer.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "components/realmedia/realmedia_renderer.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr int64_t kReblockDuration = 500000;
constexpr int kAudienceWithFixedRate = 5;
constexpr float kFixedAudienceRate = 300.0f;

// The position of `text` among the strings, or -1.
LONG ChoiceOf(const std::string& text, std::initializer_list<UINT> ids) {
    LONG index = 0;
    for (const UINT id : ids) {
        if (text == AString::LoadResourceString(id)) return index;
        ++index;
    }
    return -1;
}

// Tolerates a null source and reports success only when a pointer really came back, so callers can
// use the result without a further test.
template <class I>
bool Query(IUnknown* from, ComPtr<I>& to) {
    return from && SUCCEEDED(from->QueryInterface(I::kIid, to.ReleaseAndGetVoidAddress())) && to;
}

}  // namespace

RmFileWriter::RmFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
    : EFileWriter(graph, format, clips) {
    if (_format) _format->SetVideoCompression("RealMedia Stream");
}

bool RmFileWriter::CreateFilters() {
    if (!_graph) return false;
    return CoCreateInstance(*_graph, realmedia::CLSID_RealMediaRenderer, "RealMedia renderer", 0);
}

// Either pin may be empty, and that side is then left unconnected without an error. Video goes to
// input pin 0 of the renderer and audio to pin 1. The file name is set before anything is
// connected.
bool RmFileWriter::ConnectPins(EPin video, EPin audio, int /*flag*/) {
    if (!IsValid() || !_graph || !_format) return false;
    ComPtr<IFileSinkFilter> sink;
    if (SUCCEEDED(RawQueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress())) && sink) {
        // A renderer that does not take the name would write nowhere: the make fails here.
        const std::u16string path = Utf8ToUtf16(_format->GetName());
        if (FAILED(sink->SetFileName(reinterpret_cast<LPCOLESTR>(path.c_str()), nullptr))) {
            TracePrintf("RealMediaFileMaker: can not set the file name\n");
            return false;
        }
    }
    if (video.Get() && !_graph->ConnectDirect(video, GetInputPin(0), nullptr, 0)) {
        TracePrintf("RealMediaFileMaker: can not connect video input\n");
        return false;
    }
    if (audio.Get()) {
        HRESULT hr = S_OK;
        // A new CUnknown has no reference yet. The query below gives it the first one, held by the
        // ComPtr; if creation or the query fails, nobody owns the object and it has to be deleted
        // directly.
        CUnknown* made = AudioReblockerFilter::CreateInstance(nullptr, &hr);
        ComPtr<IBaseFilter> filter;
        bool connected = false;
        if (made && SUCCEEDED(hr) &&
            SUCCEEDED(made->NonDelegatingQueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()))) {
            EFilter reblocker;
            ComPtr<IAudioReblocker> blocks;
            // The terms run from left to right and stop at the first failure, so the block
            // duration is set before either side of the reblocker is connected.
            connected = reblocker.Attach(filter.Get(), *_graph, "Audio Reblocker Filter") &&
                        SUCCEEDED(reblocker.RawQueryInterface(IAudioReblocker::kIid, blocks.ReleaseAndGetVoidAddress())) &&
                        blocks && SUCCEEDED(blocks->SetBlockDuration(kReblockDuration)) &&
                        _graph->ConnectDirect(audio, reblocker.GetInputPin(0), nullptr, 0) &&
                        _graph->ConnectDirect(reblocker.GetOutputPin(0), GetInputPin(1), nullptr, 0);
        } else {
            delete made;
        }
        if (!connected) {
            TracePrintf("RealMedaiFileMaker: can't connect audio pin\n");
            return false;
        }
    }
    // Drops any earlier seeking interface first. A renderer without one leaves the pointer null,
    // and that does not fail the connection.
    _media_seeking = nullptr;
    RawQueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress());
    return Configure();
}

bool RmFileWriter::Configure() {
    Settings* settings = GetSettings();
    if (!settings || !IsValid()) return false;
    IUnknown* renderer = Get();

    ComPtr<realmedia::IRmClipProperties> clip;
    if (!Query(renderer, clip)) return false;
    clip->SetTitle(rm_settings::GetRealMediaTitle(*settings).c_str());
    clip->SetAuthor(rm_settings::GetRealMediaAuthor(*settings).c_str());
    clip->SetCopyright(rm_settings::GetRealMediaCopyright(*settings).c_str());
    clip->SetSelectiveRecord(FALSE);

    ComPtr<realmedia::IRmTargetSettings> targets;
    if (!Query(renderer, targets)) return false;
    // Starts from an empty set, so the audiences selected are exactly those whose setting is not
    // zero.
    targets->RemoveAllTargetAudiences();
    for (int i = 0; i < rm_settings::kTargets; ++i)
        if (rm_settings::GetRealMediaTarget(*settings, i) != 0) targets->AddTargetAudience(i);
    // Each quality is looked up in its own list of choices.
    const LONG video = ChoiceOf(rm_settings::GetRealMediaVideoQuality(*settings),
                                {ids::kRealVideoSmooth, ids::kRealVideoNormal, ids::kRealVideoSharp,
                                 ids::kRealVideoSlideShow});
    // An unrecognised text gives -1, and the renderer then keeps the quality it has.
    if (video >= 0) targets->SetVideoQuality(video);
    const LONG sound = ChoiceOf(rm_settings::GetRealMediaAudioQuality(*settings),
                                {ids::kRealAudioMusic, ids::kRealAudioStereoMusic, ids::kRealAudioVoice,
                                 ids::kRealAudioVoiceAndMusic});
    if (sound >= 0) targets->SetAudioContent(sound);
    targets->SetPlayerCompatibility(rm_settings::GetRealMediaPlayerCompatibility(*settings));
    targets->SetEmphasizeAudio(rm_settings::GetRealMediaEmphasizeAudio(*settings) != 0);

    ComPtr<realmedia::IRmBasicSettings> basic;
    if (!Query(renderer, basic)) return false;
    basic->SetRealTimeEncoding(FALSE);
    // The setting says single rate while the renderer asks for multiple rates, hence the inverted
    // test.
    basic->SetMultiRate(rm_settings::GetRealMediaSingleRate(*settings) == 0);

    ComPtr<realmedia::IRmPropertySource> source;
    ComPtr<realmedia::IRmClassFactory> factory;
    ComPtr<realmedia::IRmPropertySet> properties;
    if (!Query(basic.Get(), source) || !Query(basic.Get(), factory) ||
        FAILED(source->GetClipProperties(properties.GetAddressOf())) || !properties)
        return false;
    const std::pair<const char*, std::string> texts[] = {
        {"Keywords", rm_settings::GetRealMediaKeywords(*settings) + " Talverne Systems Framewell Video"},
        {"Generated By", "Talverne Systems Framewell"},
    };
    for (const auto& [name, text] : texts) {
        ComPtr<IUnknown> made;
        ComPtr<realmedia::IRmBuffer> buffer;
        if (FAILED(factory->CreateInstance(realmedia::CLSID_RmBuffer, made.GetAddressOf())) || !Query(made.Get(), buffer))
            return false;
        // The length includes the closing zero: a text of three characters is passed as 4 bytes.
        buffer->Set(reinterpret_cast<const BYTE*>(text.c_str()), ULONG(text.size() + 1));
        properties->SetPropertyBuffer(name, buffer.Get());
    }

    ComPtr<realmedia::IRmAudienceList> audiences;
    if (FAILED(basic->GetAudiences(audiences.GetAddressOf())) || !audiences) return false;
    bool read = false;
    for (int i = 0; i < rm_settings::kTargets; ++i) {
        ComPtr<realmedia::IRmAudience> audience;
        read = SUCCEEDED(audiences->GetAudience(i, audience.GetAddressOf())) && audience;
        if (!read) continue;
        // Set before the rate is read, so that the value read back can reflect it.
        if (i == kAudienceWithFixedRate) audience->SetRate(kFixedAudienceRate);
        float rate = 0.0f;
        read = SUCCEEDED(audience->GetRate(&rate));
        // The settings keep an eighth of the renderer's rate: a rate of 300 is stored as 37.5.
        if (read) rm_settings::SetAudienceRate(i, double(rate) * 0.125);
    }
    return read;
}

}  // namespace fw
