/*
 * Writes the movie to an ASF file through the system's ASF writer filter and adds clip markers
 * once the file is finished. CreateFilters must succeed before ConnectPins, which names the file,
 * applies the selected profile and its metadata, and only then joins the incoming pins to the
 * writer's inputs. Sound first passes through a reblocking filter. When the graph stops, OnStop
 * reopens the finished file by name with a metadata editor to add the markers. The format supplies
 * the file name in both phases, so it must not change in between.
 */
#include "app/export/wmf_file_writer.h"

#include "app/export/wm_profiles.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/multi_track_iterator.h"
#include "app/foundation/app_services.h"
#include "components/wmruntime/asf_writer.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {

constexpr int64_t kReblockDuration = 2500000;
constexpr DWORD kNormalDeinterlace = 1;

std::u16string Wide(const std::string& text) {
    return Utf8ToUtf16(text);
}

// Borrows the string's buffer, so the string must outlive the use of the pointer; callers keep it
// in a named local for that reason. The cast relies on wide characters of 16 bits.
LPCWSTR W(const std::u16string& text) {
    return reinterpret_cast<LPCWSTR>(text.c_str());
}

}  // namespace

bool WmfFileWriter::CreateFilters() {
    if (!_graph) return false;
    return CoCreateInstance(*_graph, wmruntime::CLSID_WMAsfWriter, "WM-ASF Writer", 0);
}

// The order of the steps matters: the profile determines which input pins the writer has, so the
// pins are counted only after ConfigureWriter. A null pin means that stream is not wanted, and
// each pin that is given must find a partner.
bool WmfFileWriter::ConnectPins(EPin video, EPin audio, int /*flag*/) {
    if (!IsValid() || !_graph || !_format) return false;
    if (audio.Get()) {
        HRESULT hr = S_OK;
        CUnknown* made = AudioReblockerFilter::CreateInstance(nullptr, &hr);
        ComPtr<IBaseFilter> filter;
        if (!made || FAILED(hr) ||
            FAILED(made->NonDelegatingQueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()))) {
            // Until an interface has been obtained nothing else owns the new object, so it is
            // deleted directly here; deleting null is harmless if creation failed. After success
            // the ComPtr holds the reference.
            delete made;
            return false;
        }
        EFilter reblocker;
        if (!reblocker.Attach(filter.Get(), *_graph, "Audio Reblocker Filter")) return false;
        ComPtr<IAudioReblocker> blocks;
        if (reblocker.QueryInterface(IAudioReblocker::kIid, blocks.ReleaseAndGetVoidAddress(), "IAudioReblocker"))
            blocks->SetBlockDuration(kReblockDuration);
        if (!audio.ConnectDirect(reblocker.GetInputPin(0), nullptr, 0)) {
            TracePrintf("WmfFileWriter: can't connect audio reblocker pin\n");
            return false;
        }
        // From here on the sound comes from the reblocker's output, so the connection below joins
        // that pin and not the original one to the writer.
        audio = reblocker.GetOutputPin(0);
    }

    ComPtr<IFileSinkFilter> sink;
    if (QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress(), "IFileSinkFilter")) {
        const std::u16string path = Wide(_format->GetName());
        sink->SetFileName(W(path), nullptr);
    }
    if (!ConfigureWriter()) return false;

    // Each flag falls once its stream is connected, so only the first matching input of each kind
    // is used and further ones stay open.
    bool video_pending = video.Get() != nullptr;
    bool audio_pending = audio.Get() != nullptr;
    const int inputs = CountInputPins();
    for (int i = 0; i < inputs; ++i) {
        EPin pin = GetInputPin(i);
        if (video_pending && pin.IsVideo()) {
            if (!_graph->ConnectDirect(video, pin, nullptr, 0)) {
                TracePrintf("WmfFileMaker: can not connect video input\n");
                return false;
            }
            // The position of the pin is also passed on as the writer's input number.
            SetInputInterlacing(i);
            video_pending = false;
        } else if (audio_pending && pin.IsAudio()) {
            if (!_graph->ConnectDirect(audio, pin, nullptr, 0)) {
                TracePrintf("WmfFileMaker: can not connect audio input\n");
                return false;
            }
            audio_pending = false;
        }
    }
    // Catches a profile that lacks a needed input: a video pin offered to a sound-only profile
    // leaves video_pending set, and the connection is refused.
    if (video_pending || audio_pending) {
        TracePrintf("WmfFileMaker: Not all pins connected\n");
        return false;
    }
    // The old interface is released before the new one is requested. Its absence does not make the
    // connection fail; the pointer then stays null.
    _media_seeking = nullptr;
    QueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress(), "IMediaSeeking");
    return true;
}

// Any failure, including one in the metadata, stops the connection. The profile is a local built
// for the current video standard at this moment, so a later change of the settings does not reach
// a graph that is already configured.
bool WmfFileWriter::ConfigureWriter() {
    ComPtr<wmruntime::IConfigAsfWriter> config;
    if (FAILED(RawQueryInterface(wmruntime::IConfigAsfWriter::kIid, config.ReleaseAndGetVoidAddress())) || !config)
        return false;
    wmruntime::Profile profile;
    if (FAILED(GetWmProfiles().CreateSelectedProfile(&profile))) return false;
    if (FAILED(config->ConfigureFilterUsingProfile(&profile))) return false;
    return SUCCEEDED(WriteMetadata());
}

// Stores the five descriptive texts in the header of the coming file and stops at the first that
// is refused. This belongs before the run, unlike the markers, which are added to the finished
// file.
HRESULT WmfFileWriter::WriteMetadata() {
    ComPtr<wmruntime::IWMHeaderInfo> header;
    const HRESULT found = RawQueryInterface(wmruntime::IWMHeaderInfo::kIid, header.ReleaseAndGetVoidAddress());
    if (FAILED(found) || !header) return FAILED(found) ? found : E_NOINTERFACE;
    Settings* settings = GetSettings();
    if (!settings) return E_FAIL;
    const std::pair<const char16_t*, std::string> attributes[] = {
        {u"Title", wm_settings::GetWmTitle(*settings)},
        {u"Author", wm_settings::GetWmAuthor(*settings)},
        {u"Copyright", wm_settings::GetWmCopyright(*settings)},
        {u"WM/ParentalRating", wm_settings::GetWmRating(*settings)},
        {u"Description", wm_settings::GetWmDescription(*settings)},
    };
    HRESULT hr = S_OK;
    for (const auto& [name, text] : attributes) {
        const std::u16string value = Wide(text);
        // The length is in bytes and includes the terminating zero: "Trip" takes 2 * (4 + 1) = 10.
        const size_t bytes = 2 * (value.size() + 1);
        // The length is passed as a 16-bit WORD. A text of 32766 units needs 65534 bytes and fits;
        // one more needs 65536, which would wrap to 0, so it is refused.
        if (bytes > 0xFFFF) return E_INVALIDARG;
        hr = header->SetAttribute(0, reinterpret_cast<LPCWSTR>(name), wmruntime::WMT_TYPE_STRING,
                                  reinterpret_cast<const BYTE*>(value.c_str()), WORD(bytes));
        if (FAILED(hr)) return hr;
    }
    return hr;
}

// Asks the writer to deinterlace this input and to code it as progressive video. It is a
// best-effort step: if the interfaces are not available it returns quietly, and the results of the
// settings calls are not examined.
void WmfFileWriter::SetInputInterlacing(int input) {
    ComPtr<wmruntime::IServiceProvider> services;
    if (FAILED(RawQueryInterface(wmruntime::IServiceProvider::kIid, services.ReleaseAndGetVoidAddress())) || !services)
        return;
    ComPtr<wmruntime::IWMWriterAdvanced2> advanced;
    if (FAILED(services->QueryService(wmruntime::IWMWriterAdvanced2::kIid, wmruntime::IWMWriterAdvanced2::kIid,
                                      advanced.ReleaseAndGetVoidAddress())) ||
        !advanced)
        return;
    wmruntime::WMT_ATTR_DATATYPE type = wmruntime::WMT_TYPE_DWORD;
    DWORD value = 0;
    WORD length = 4;
    advanced->GetInputSetting(DWORD(input), reinterpret_cast<LPCWSTR>(u"DeinterlaceMode"), &type,
                              reinterpret_cast<BYTE*>(&value), &length);
    // The value just read is overwritten; what is kept from the query is the attribute type, which
    // is passed back when setting.
    value = kNormalDeinterlace;
    advanced->SetInputSetting(DWORD(input), reinterpret_cast<LPCWSTR>(u"DeinterlaceMode"), type,
                              reinterpret_cast<const BYTE*>(&value), 4);
    // The length is both input and output of the query, so it is set to the buffer size again
    // before the second call.
    length = 4;
    advanced->GetInputSetting(DWORD(input), reinterpret_cast<LPCWSTR>(u"InterlacedCoding"), &type,
                              reinterpret_cast<BYTE*>(&value), &length);
    value = 0;
    advanced->SetInputSetting(DWORD(input), reinterpret_cast<LPCWSTR>(u"InterlacedCoding"), wmruntime::WMT_TYPE_BOOL,
                              reinterpret_cast<const BYTE*>(&value), 4);
}

// A failure while adding markers is kept in _finish and traced but does not fail the stop, because
// the movie itself has been written by then.
bool WmfFileWriter::OnStop() {
    _finish = Finish();
    if (FAILED(_finish)) TracePrintf("WmfFileWriter: markers not written, hr=0x%x\n", unsigned(_finish));
    return true;
}

// Needs the complete file on disk, since the editor opens it by its path. The markers go in
// through the editor's header interface, and Flush writes them to the file; without it they would
// be lost.
HRESULT WmfFileWriter::Finish() {
    if (!_format) return E_UNEXPECTED;
    ComPtr<wmruntime::IWMMetadataEditor> editor;
    HRESULT hr = wmruntime::WMCreateEditor(editor.GetAddressOf());
    if (FAILED(hr)) return hr;
    const std::u16string path = Wide(_format->GetName());
    hr = editor->Open(W(path));
    if (FAILED(hr)) return hr;
    ComPtr<wmruntime::IWMHeaderInfo> header;
    hr = editor->QueryInterface(wmruntime::IWMHeaderInfo::kIid, header.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    hr = AddMarkers(header.Get());
    if (FAILED(hr)) return hr;
    return editor->Flush();
}

// Option 0 succeeds before the pointers are tested, so no header or clip list is needed when
// markers are off.
HRESULT WmfFileWriter::AddMarkers(wmruntime::IWMHeaderInfo* header) {
    Settings* settings = GetSettings();
    const int32_t option = settings ? wm_settings::GetWmMarkerOpt(*settings) : 0;
    if (option == 0) return S_OK;
    if (!header || !Clips()) return E_POINTER;
    HRESULT hr = S_OK;
    MultiTrackIterator clips(*Clips());
    for (Clip* clip = clips.First(); clip; clip = clips.Next()) {
        // Tracks other than the first take part only with option 2.
        if (clip->GetTrack() != 0 && option != 2) continue;
        std::string text = clip->GetComment();
        if (text.empty()) {
            // A clip without a comment of its own is marked only under option 1, with its display
            // comment instead; otherwise it gets no marker.
            if (option != 1) continue;
            text = clip->GetDisplayComment();
        }
        // Marker times are in 100 ns units, and one millisecond is 10000 of them: a clip starting
        // at 1500 ms is marked at 15000000.
        const uint64_t time = uint64_t(clip->GetStart(false).ToMilliseconds()) * 10000ull;
        const std::u16string name = Wide(text);
        hr = header->AddMarker(W(name), time);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

}  // namespace fw
