/*
 * Collects the compressors the program can offer, finds one by name, class or four-character code,
 * and supplies the texts for the compression choices. The searches start the enumeration
 * themselves; two flags, set before the work begins, let a search run from inside the walk without
 * starting it again. Installed filters are sorted into classes by words in their names and come
 * before the fixed entries, so a first-match search prefers them. Audio choices do not use these
 * entries: they come from the audio compressor category or from fixed texts. A callback registered
 * at program start lets media types ask the list about interlacing.
 */
#include "app/model/render/compressor_list.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/codec/params.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Local to a function so that it is built on first call, even when that happens during the static
// initialisation of another source file.
std::unique_ptr<CompressorList>& TheList() {
    static std::unique_ptr<CompressorList> list;
    return list;
}

// A VideoInfo type tells no field order of its own: its compressor answers for it. The answer is
// there from the program's start, so that a type reads the same before the list is first used as
// after (a stream described before then never matched its clips again).
const bool g_compressors_answer_interlace = [] {
    program::MediaTypeUtil::SetCompressorInterlace([](DWORD fourcc, bool pal, LONG height) {
        // This may be the search that fills the list. Bitmap heights are negative for top-down
        // pictures, so -576 is asked as 576.
        const Compressor* compressor = GetCompressors().FindByHandler(fourcc);
        return compressor ? compressor->GetInterleave(pal ? 1 : 0, int(std::abs(height))) : 0;
    });
    return true;
}();

}  // namespace

CompressorList& GetCompressors() {
    auto& list = TheList();
    if (!list) list = std::make_unique<CompressorList>();
    return *list;
}

// Compressor pointers from earlier searches may dangle after this unless their holder has a
// reference. The next GetCompressors starts a new list that enumerates again.
void DeleteCompressors() {
    TheList().reset();
}

void CompressorList::Add(Compressor* compressor) {
    if (compressor) _compressors.emplace_back(compressor);
}

void CompressorList::EnumerateVfw() {
    if (_vfw_enumerated) return;
    _vfw_enumerated = true;
    // The codec manager of this system installs decompressors only; no installed codec can be
    // opened for compression, so none is listed here. Compressors come from the filter category.
}

void CompressorList::EnumerateFilters() {
    if (_filters_enumerated) return;
    // Set before the walk: FindMjpegCard, called below, would otherwise start this method again
    // without end.
    _filters_enumerated = true;
    DeviceLookup devices(CLSID_VideoCompressorCategory);
    for (int i = 0; devices.MoveTo(i); ++i) {
        const std::string name = devices.GetFriendlyName();
        const std::string upper = Upper(name);
        // DV counts only next to a space, so "Some DV Encoder" passes and "Advanced" does not. A
        // name turned down here still goes on to the MJPEG tests.
        if ((Contains(upper, "DV ") || Contains(upper, " DV")) && !Contains(upper, "300") &&
            !Contains(upper, "MPEG") && !Contains(upper, "DVSOFT")) {
            Add(new DvCompressor(name));
        } else if (IsCardCodecName(name) && FindMjpegCard() == nullptr) {
            // Only the first card gets an entry, because FindMjpegCard finds it from then on.
            Add(new MjpegVRxxCompressor(name, 0, 0, false, true));
        } else if (IsPicVideoCodecName(name)) {
            Add(new MjpegSwCompressor(name));
        }
    }
    Add(new RmCompressor);
    Add(new WmfCompressor);
    Add(new MpegCompressor);
    Add(new ShareCompressor);
    Add(new YUV2Compressor);
    Add(new RGB24Compressor);
    Add(new CSCCompressor(false));
    Add(new CSCCompressor(true));
    Add(new DivXCompressor);
    Settings* settings = GetSettings();
    if (settings && settings->GetInt(HKEY_CURRENT_USER, "Preferences", "All devices", 0, false) != 0 &&
        FindMjpegCard() == nullptr)
        Add(new MjpegVRxxCompressor("VR10 MJPEG", MakeFourCC('m', 'j', 'p', 'g'), 0, false, true));
}

// The cast also accepts classes derived from T. The earliest entry wins, so the order of the Add
// calls decides between several candidates.
template <class T>
Compressor* CompressorList::FindFirst() {
    EnumerateAll();
    for (const auto& compressor : _compressors)
        if (dynamic_cast<T*>(compressor.Get())) return compressor.Get();
    return nullptr;
}

Compressor* CompressorList::FindDv() { return FindFirst<DvCompressor>(); }
Compressor* CompressorList::FindMjpegSoftware() { return FindFirst<MjpegSwCompressor>(); }
Compressor* CompressorList::FindMpeg() { return FindFirst<MpegCompressor>(); }
Compressor* CompressorList::FindMpeg4() { return FindFirst<Mpeg4Compressor>(); }
Compressor* CompressorList::FindDivX() { return FindFirst<DivXCompressor>(); }

// During the filter walk this sees only the entries added so far, which is what the check for an
// earlier card needs.
Compressor* CompressorList::FindMjpegCard() {
    // Called from inside both enumerations: it runs only the one that has not started yet.
    if (!_vfw_enumerated) EnumerateVfw();
    if (!_filters_enumerated) EnumerateFilters();
    for (const auto& compressor : _compressors)
        if (dynamic_cast<MjpegVRxxCompressor*>(compressor.Get())) return compressor.Get();
    return nullptr;
}

Compressor* CompressorList::FindIndeo5() {
    EnumerateAll();
    for (const auto& compressor : _compressors) {
        const std::string name = Lower(compressor->GetName());
        if (Contains(name, "indeo") && Contains(name, "5.")) return compressor.Get();
    }
    return nullptr;
}

Compressor* CompressorList::FindRoz1() {
    EnumerateAll();
    for (const auto& compressor : _compressors)
        if (Contains(Lower(compressor->GetName()), "roz1")) return compressor.Get();
    return nullptr;
}

// Does not enumerate: before the first search the list is empty and index 0 gives null.
Compressor* CompressorList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return _compressors[size_t(index)].Get();
}

// The fixed names are resolved first, by class or by words in the name. Other names match as a
// prefix, so "DV Video" finds "DV Video Encoder". An empty name would be a prefix of the first
// entry, hence the early null.
Compressor* CompressorList::FindByName(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name == "VR10 MJPEG") return FindMjpegCard();
    if (name == "INDEO") return FindIndeo5();
    if (name == "ROZ1") return FindRoz1();
    if (name == "PICVIDEO MJPEG") return FindMjpegSoftware();
    if (name == "Talverne MPEG-4" || name == "DivX Encoder") return FindDivX();
    EnumerateFilters();
    // Runs at most twice: if the codec manager step has not been done when the first round finds
    // nothing, it is done and the entries are searched again; its flag then ends the loop.
    for (;;) {
        for (const auto& compressor : _compressors)
            if (compressor->GetName().compare(0, name.size(), name) == 0) return compressor.Get();
        if (_vfw_enumerated) return nullptr;
        EnumerateVfw();
    }
}

Compressor* CompressorList::FindByHandler(DWORD fourcc) {
    EnumerateAll();
    if (fourcc == MakeFourCC('d', 'v', 's', 'd') || fourcc == MakeFourCC('D', 'V', 'S', 'D')) return FindDv();
    // Folds the code byte by byte. The mask keeps the value within 0 to 255, as toupper requires,
    // and the shift puts it back in its place: the byte 0x6D ('m') becomes 0x4D ('M').
    auto upper = [](DWORD code) {
        DWORD result = 0;
        for (int i = 0; i < 4; ++i) result |= DWORD(std::toupper(int((code >> (8 * i)) & 0xFF))) << (8 * i);
        return result;
    };
    if (upper(fourcc) == MakeFourCC('M', 'J', 'P', 'G')) {
        // No MJPEG capture card is made for this system: the software codec writes MJPEG.
        return FindMjpegSoftware();
    }
    // Entries with handler 0 are passed over; otherwise a code of 0 would match the first of them.
    for (const auto& compressor : _compressors)
        if (auto* vfw = dynamic_cast<VfwCompressor*>(compressor.Get());
            vfw && vfw->GetHandler() != 0 && upper(vfw->GetHandler()) == upper(fourcc))
            return vfw;
    return nullptr;
}

std::string CompressorList::FindAudioFormatName(int format_tag, const std::string& fallback) {
    DeviceLookup devices(CLSID_AudioCompressorCategory);
    for (int i = 0; devices.MoveTo(i); ++i)
        if (devices.GetAcmId() == format_tag) return devices.GetFriendlyName();
    return fallback;
}

std::string CompressorList::GetDefaultAudioCompression() {
    // Tag 1 is PCM in wave formats. The name is kept, so later calls need not walk the category
    // again, and "PCM" serves when no entry has the tag.
    if (_pcm_name.empty()) _pcm_name = FindAudioFormatName(1, "PCM");
    return _pcm_name;
}

std::vector<std::string> CompressorList::CompressorChoices(int mode, bool show_all) {
    EnumerateAll();
    std::vector<std::string> texts;
    for (const auto& compressor : _compressors) {
        const bool eligible = mode == 1   ? dynamic_cast<MpegCompressor*>(compressor.Get()) != nullptr
                              : mode == 0 ? compressor->IsAviCodec()
                                          : true;
        // show_all lifts the recommendation test only; an entry that is not selectable stays out
        // either way.
        if (eligible && (compressor->IsRecommended() || show_all) && compressor->IsSelectable())
            texts.push_back(compressor->GetName());
    }
    return texts;
}

// The kind is compared as a whole, not bit by bit: 3 has no case and gives an empty list. Kinds 0
// and 128, which list installed compressors, leave the selection at -1.
CompressorList::Choices CompressorList::AudioCompressionChoices(int output_kind) {
    Choices choices;
    auto pcm_entries = [this, &choices](bool others) {
        DeviceLookup devices(CLSID_AudioCompressorCategory);
        bool has_pcm = false;
        for (int i = 0; devices.MoveTo(i); ++i) {
            const std::string name = devices.GetFriendlyName();
            const std::string lower = Lower(name);
            // "adpcm" contains "pcm"; without the second test an ADPCM codec would count as
            // uncompressed sound and keep the PCM entry from being inserted.
            const bool pcm = Contains(lower, "pcm") && !Contains(lower, "adpcm");
            has_pcm |= pcm;
            if (pcm || (others && !Contains(name, "Talverne AC3"))) choices.texts.push_back(name);
        }
        // Uncompressed sound needs no installed compressor: where none lists it, it still comes first.
        if (!has_pcm) choices.texts.insert(choices.texts.begin(), GetDefaultAudioCompression());
    };
    auto text = [](UINT id) { return std::string(AString::LoadResourceString(id)); };
    switch (output_kind) {
        case 0:
            pcm_entries(false);
            break;
        case 128:
            pcm_entries(true);
            break;
        case 1:
        case 2:
        case 4:
        case 31:
        case 63:
            choices.texts = {text(ids::kDiscAudioMpeg)};
            choices.selected = 0;
            break;
        case 8:
        case 16:
        case 24: {
            // Searched once per list and remembered, so an encoder installed later does not show
            // until the list is made anew.
            if (!_ac3_searched) {
                _ac3_searched = true;
                DeviceLookup devices(CLSID_AudioCompressorCategory);
                _has_ac3_surround = devices.FindByName("Talverne AC3 Encoder (5.1 Channels)");
                _has_ac3_stereo = devices.FindByName("Talverne AC3 Encoder (2 Channels)");
            }
            // The first two texts are fixed, so index 1 is the MPEG entry whatever is installed.
            // Surround has no fixed index: it is at 3 after stereo, but at 2 without it.
            choices.texts = {text(ids::kDiscAudioPcm), text(ids::kDiscAudioMpeg)};
            if (_has_ac3_stereo) choices.texts.push_back(text(ids::kDiscAudioAc3Stereo));
            if (_has_ac3_surround) choices.texts.push_back(text(ids::kDiscAudioAc3Surround));
            choices.selected = 1;
            break;
        }
        case 32:
            choices.texts = {text(ids::kDiscAudioWeb)};
            choices.selected = 0;
            break;
        case 64:
            choices.texts = {"Talverne MP3 Encoder", "Talverne MPEG Layer-2 Audio Encoder"};
            choices.selected = 0;
            break;
        default:
            break;
    }
    return choices;
}

// with_half counts only together with standard_only; the long list has the half rate in any case,
// 14.985 for 29.97 or 12.5 for 25.
std::vector<std::string> CompressorList::FrameRateChoices(bool standard_only, bool ntsc, bool with_half) {
    if (standard_only) {
        std::vector<std::string> texts{ntsc ? "29.97" : "25"};
        if (with_half) texts.push_back(ntsc ? "14.985" : "12.5");
        return texts;
    }
    std::vector<std::string> texts{"5", "10", "15", "30"};
    if (ntsc) {
        texts.push_back("29.97");
        texts.push_back("14.985");
    } else {
        texts.push_back("12.5");
        texts.push_back("25");
    }
    return texts;
}

std::vector<std::string> CompressorList::Layer2BitRateChoices() {
    return {"112", "128", "160", "192", "224", "256", "320"};
}

std::vector<std::string> CompressorList::MpegAudioBitRateChoices() {
    return {"64", "96", "112", "128", "160", "192", "224", "256", "320", "384"};
}

std::vector<std::string> CompressorList::ChannelsChoices(bool no_sizes, bool only_16_bit) {
    if (no_sizes) return {MovieFormat::ChannelsText(1, -1), MovieFormat::ChannelsText(2, -1)};
    std::vector<std::string> texts{MovieFormat::ChannelsText(1, 8), MovieFormat::ChannelsText(2, 8)};
    if (!only_16_bit) texts.push_back(MovieFormat::ChannelsText(1, 16));
    texts.push_back(MovieFormat::ChannelsText(2, 16));
    return texts;
}

std::vector<std::string> CompressorList::SampleRateChoices(bool high_only, bool restricted) {
    std::vector<int> rates;
    if (high_only)
        rates = {44100, 48000};
    else if (restricted)
        rates = {32000, 48000};
    else
        rates = {16000, 22050, 32000, 44100, 48000};
    std::vector<std::string> texts;
    for (int rate : rates) texts.push_back(MovieFormat::SampleRateText(rate));
    return texts;
}

// Values are sent one at a time and the first required one refused ends the method, so after a
// false the encoder may already hold some of them.
bool CompressorList::SetupLayer2Encoder(IUnknown* encoder, const MovieFormat& format) {
    if (encoder == nullptr) return false;
    ComPtr<IGetSetParam> params;
    if (FAILED(encoder->QueryInterface(IGetSetParam::kIid, reinterpret_cast<void**>(params.GetAddressOf()))) ||
        !params)
        return false;
    if (FAILED(params->SetParam(1201, format.GetAudioDataRate() * 8))) return false;
    // Optional: the result is not tested, so an encoder that refuses this value is still set up.
    if (format.GetContainerVariant() != 0 && (format.GetMpegPreset() == 6 || format.GetDiscType() == 2))
        params->SetParam(1202, 1);
    const int panning = format.GetPanningMode();
    if (FAILED(params->SetParam(1204, panning == 1 || panning == 2 ? 1 : 2))) return false;
    return SUCCEEDED(params->SetParam(1203, 1));
}

bool CompressorList::IsCardCodecName(const std::string& name) {
    const std::string upper = Upper(name);
    return Contains(upper, "JPEG") && Contains(upper, "VRXX") && Contains(upper, "COMPRESSOR");
}

// EnumerateFilters asks this after the card test, so a name that passes both becomes a software
// entry only when a card is already listed.
bool CompressorList::IsPicVideoCodecName(const std::string& name) {
    const std::string upper = Upper(name);
    return Contains(upper, "MJPEG") && Contains(upper, "PICVIDEO") && Contains(upper, "COMPRESSOR");
}

}  // namespace fw
