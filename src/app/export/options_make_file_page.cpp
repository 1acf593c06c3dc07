/*
 * Runs the options page for making a movie file, with `_format` as the master copy and the other
 * fields as what the controls show. A handler changes `_format` and calls Refresh, where
 * FormatToControls fits it to the chosen compressor and copies it into the fields before they are
 * written to the window. FillCompressorLists rebuilds the choices, which depend on the compressor,
 * so it has to be followed by a refresh. `_exchanging` marks the page's own writes so that
 * OnCommand does not treat them as input. LoadOptions and StoreOptions join the format to the
 * settings.
 */
#include "app/export/options_make_file_page.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "app/uikit/small_dialogs.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Serves both as a prefix to search the list with and, if nothing matches, as the name itself.
constexpr const char* kDefaultVideo = "DV Video Encoder";
constexpr int kMinWidth = 80, kMinHeight = 60;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads a decimal number whatever the locale says about the decimal point.
double ReadNumber(const std::string& text) {
    char* end = nullptr;
    // Created on the first call and kept for the life of the process, so later calls reuse it.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const double value = strtod_l(text.c_str(), &end, c_locale);
    // When nothing could be read, `end` has not moved and the result is 0, which FrameRateFromText
    // takes as no rate.
    return end == text.c_str() ? 0.0 : value;
}

}  // namespace

bool OptionsMakeFilePage::IsMpegAudioEncoder(const std::string& name) {
    return name == kMp3Encoder || name == kLayer2Encoder;
}

bool OptionsMakeFilePage::IsAc3Encoder(const std::string& name) {
    const std::string two = AString::LoadResourceString(ids::kDiscAudioAc3Stereo),
                      surround = AString::LoadResourceString(ids::kDiscAudioAc3Surround);
    // A resource that comes back empty is skipped, since otherwise an empty encoder name would
    // match it. Names that differ from the resource texts can still match by their parts below.
    if ((!two.empty() && name == two) || (!surround.empty() && name == surround)) return true;
    return Contains(name, "Talverne AC3") && (Contains(name, "2") || Contains(name, "5.1"));
}

// Whole rates are written without decimals only when they are among the six below: 25/1 gives
// "25", but 24/1 gives "24.00". A fractional rate is rounded to hundredths, so 30000/1001 gives
// "29.97". A scale of 0 counts as 1, which avoids a division by zero.
std::string OptionsMakeFilePage::FrameRateText(uint32_t rate, uint32_t scale) {
    if (scale == 0) scale = 1;
    char text[32];
    if (rate % scale == 0) {
        const uint32_t whole = rate / scale;
        if (whole == 5 || whole == 10 || whole == 12 || whole == 15 || whole == 25 || whole == 30) {
            std::snprintf(text, sizeof text, "%u", whole);
            return text;
        }
    }
    const double fps = static_cast<double>(rate) / scale;
    // Two decimals with a point, as the list's own texts have.
    const long hundredths = std::lround(fps * 100.0);
    std::snprintf(text, sizeof text, "%ld.%02ld", hundredths / 100, hundredths % 100);
    return text;
}

// Text that gives no positive number leaves `rate` and `scale` as they were, so callers pass in
// the values to keep. Whole numbers get scale 1 and others scale 1000: "25" gives 25/1, "29.97"
// gives 29970/1000.
void OptionsMakeFilePage::FrameRateFromText(const std::string& text, uint32_t& rate, uint32_t& scale) {
    const double fps = ReadNumber(text);
    if (fps <= 0.0) return;
    if (std::floor(fps) == fps) {
        rate = static_cast<uint32_t>(fps);
        scale = 1;
    } else {
        rate = static_cast<uint32_t>(std::lround(fps * 1000.0));
        scale = 1000;
    }
}

std::string OptionsMakeFilePage::ListedFrameRateText(const std::vector<std::string>& choices, uint32_t rate,
                                                     uint32_t scale) {
    // The list writes "12.5" and "14.985" where the rate's own text has two decimals: the entry
    // that stands for the same rate is the one to show, else the box would go blank.
    const std::string text = FrameRateText(rate, scale);
    for (const std::string& choice : choices) {
        uint32_t choice_rate = 0, choice_scale = 1;
        FrameRateFromText(choice, choice_rate, choice_scale);
        // Entries are compared by rate as well as by text: for 25/2 the text is "12.50", and the
        // entry "12.5" reads as 12500/1000, which also gives "12.50", so "12.5" is returned. A
        // `choice_rate` still at 0 marks an entry that is not a number.
        if (choice == text || (choice_rate != 0 && FrameRateText(choice_rate, choice_scale) == text)) return choice;
    }
    return text;
}

// ---- Settings -----------------------------------------------------------------------------------

void OptionsMakeFilePage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    settings->LoadMakeMovieFormat(_format);
    // The program's video standard replaces whatever the loaded format carried.
    _format.SetVideoStandard(settings->GetVideoStandard());
    _all_video = settings->GetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "All video codecs", 0, true) ? 1 : 0;
    _all_audio = settings->GetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "All audio codecs", 0, true) ? 1 : 0;
    _video_on = _format.IsVideoEnabled() ? 1 : 0;
    _audio_on = _format.IsAudioEnabled() ? 1 : 0;
}

// Does nothing unless the dialog ended with OK. It works from the fields last read from the
// controls, and an empty compression text leaves the format's own name in place.
void OptionsMakeFilePage::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    if (!_video_text.empty()) _format.SetVideoCompression(_video_text);
    if (!_audio_text.empty()) _format.SetAudioCompression(_audio_text);
    const std::string audio = _format.GetAudioCompression();
    int channels = MovieFormat::ChannelsFromText(_sample_format_text);
    int bits = MovieFormat::BitsFromText(_sample_format_text);
    // These encoders are stored as 16-bit stereo whatever the sample format box says, and their
    // rate comes from `_bit_rate`: 192 kilobits are 192 * 1000 / 8 = 24000 bytes per second.
    if (IsMpegAudioEncoder(audio) || IsAc3Encoder(audio)) {
        channels = 2;
        bits = 16;
        _format.SetAudioDataRate(_bit_rate * 1000 / 8);
    }
    const int rate = _sample_rate_text.empty() ? _format.GetSampleRate() : MovieFormat::SampleRateFromText(_sample_rate_text);
    // Taken before SetPcm and put back afterwards, so that the encoder's rate just set is not lost
    // to the PCM description.
    const int data_rate = _format.GetStoredAudioDataRate();
    _format.SetPcm(rate, bits, channels);
    if (IsMpegAudioEncoder(audio) || IsAc3Encoder(audio)) _format.SetAudioDataRate(data_rate);
    if (Compressor* compressor = _format.GetVideoCompressor()) {
        const int pal = _format.GetVideoStandard();
        // A last check before saving: a size the compressor does not accept is replaced by the one
        // it snaps to, with the height leading.
        if (!compressor->IsValidFrameSize(_format.GetWidth(), _format.GetHeight(), pal, _format.Is16x9() ? 1 : 0, 0)) {
            int width = _format.GetWidth(), height = _format.GetHeight();
            compressor->SnapHeight(width, height, height, pal, _format.Is16x9() ? 1 : 0, false);
            _format.SetFrameSize(width, height);
        }
    }
    settings->SaveMakeMovieFormat(_format);
    settings->SetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "All video codecs", _all_video);
    settings->SetInt(HKEY_CURRENT_USER, Settings::GetMakeMovieSection(), "All audio codecs", _all_audio);
}

// ---- Steps --------------------------------------------------------------------------------------

void OptionsMakeFilePage::MatchProjectFormat(MovieFormat& format) {
    const int32_t data_rate = _format.GetStoredVideoDataRate();
    format = _format;
    Settings* settings = GetSettings();
    if (settings) format.SetVideoStandard(settings->GetVideoStandard());
    if (Movie* movie = Movie::GetCurrent()) {
        format.Set16x9(movie->IsWide());
        format.SetPanningMode(movie->GetPanningMode());
        if (ClipList* clips = movie->GetClipList())
            clips->GetMovieFormat(format, settings ? settings->GetMovieOutputFile() : std::string());
    }
    // The page's video data rate is put back, except when the resulting compressor is an
    // MjpegVRxxCompressor; then the rate found above stands.
    if (!dynamic_cast<MjpegVRxxCompressor*>(format.GetVideoCompressor())) format.SetVideoDataRate(data_rate);
}

// Looks only at scenes on the first video track. Two different names end the search with an empty
// string, which is also the answer when there are no such scenes, so the caller handles both
// alike.
std::string OptionsMakeFilePage::SharedCompression(const ClipList& clips) {
    std::string shared;
    bool any = false;
    for (const RefPtr<Clip>& held : clips.Clips()) {
        const Clip& clip = *held;
        if (clip.GetTrack() != track::kVideo1 || clip.GetAssetType() != asset_type::kScene) continue;
        // A scene whose file is not there yet is still to be captured, as DV.
        MediaFile* media = clip.GetMediaFile(false);
        Compressor* compressor = media && media->IsOpen() ? media->GetMatchingCompressor() : GetCompressors().FindDv();
        const std::string name = compressor ? compressor->GetName() : std::string();
        // `any` tells the first scene from later ones. Without it, an empty `shared` could mean
        // either no scene yet or a scene whose compressor is unknown.
        if (any && name != shared) return std::string();
        shared = name;
        any = true;
    }
    return shared;
}

// Works in both directions: it first corrects `_format` to what the compressor accepts, then
// copies the result into the fields. It needs `_frame_rate_choices` and `_project_format` to be
// filled already, and it leaves the window itself to the caller.
void OptionsMakeFilePage::FormatToControls() {
    Compressor* compressor = _format.GetVideoCompressor();
    const int pal = _format.GetVideoStandard();
    const int wide = _format.Is16x9() ? 1 : 0;
    if (compressor && (_format.GetWidth() < kMinWidth || _format.GetHeight() < kMinHeight))
        _format.SetFrameSize(std::max(kMinWidth, static_cast<int>(_format.GetWidth())),
                             std::max(kMinHeight, static_cast<int>(_format.GetHeight())));
    _video_on = _format.IsVideoEnabled() ? 1 : 0;
    _video_text = _format.GetVideoCompression(true);
    _configurable = false;
    if (compressor) {
        int width = _format.GetWidth(), height = _format.GetHeight();
        // The compressor changes width and height through the references, and the format is
        // touched only if the present size is not valid.
        if (!compressor->IsValidFrameSize(width, height, pal, wide, 0)) {
            compressor->SnapHeight(width, height, height, pal, wide, false);
            _format.SetFrameSize(width, height);
        }
        uint32_t rate = _format.GetVideoRate(), scale = _format.GetVideoScale();
        compressor->GetDefaultFrameRate(rate, scale, pal);
        _format.SetVideoRate(rate);
        _format.SetVideoScale(scale);
        _configurable = compressor->CanConfigure();
    }
    _width = _format.GetWidth();
    _height = _format.GetHeight();
    // Looked up in the current choices so that the text is one the box can select.
    _frame_rate_text = ListedFrameRateText(_frame_rate_choices, _format.GetVideoRate(), _format.GetVideoScale());

    _data_rate_capable = compressor && compressor->HasDataRate();
    _quality_capable = compressor && compressor->HasQuality();
    _format.SetUseQuality(_quality_capable);
    // A compressor with neither control is set to quality 100; the slider is then disabled,
    // because `_value_enabled` follows `_quality_capable`.
    if (!_data_rate_capable && !_quality_capable) {
        _format.SetUseQuality(true);
        _format.SetVideoQuality(100);
    }
    _radio = _format.IsUseQuality() ? 0 : 1;
    if (_radio == 1) {
        int minimum = 50000, maximum = 3000000;
        if (compressor) {
            minimum = compressor->GetMinDataRate(true, true);
            maximum = compressor->GetMaxDataRate();
        }
        // Brings the stored rate into the compressor's range. With limits of 50000 and 3000000, a
        // rate of 4000000 becomes 3000000 and the slider, which counts in thousands, shows 3000 on
        // a scale of 50 to 3000.
        int data_rate = std::min(std::max(static_cast<int>(_format.GetStoredVideoDataRate()), minimum), maximum);
        _format.SetVideoDataRate(data_rate);
        // Equal limits leave nothing to choose, so the value is shown but disabled.
        const bool adjustable = minimum != maximum;
        _value = data_rate / 1000;
        _value_enabled = adjustable;
        _slider_min = minimum / 1000;
        _slider_max = maximum / 1000;
        _slider_step = maximum <= 1000000 ? 50 : 100;
    } else {
        _value = _format.GetVideoQuality();
        _value_enabled = _quality_capable;
        _slider_min = 0;
        _slider_max = 100;
        _slider_step = 5;
    }

    _audio_on = _format.IsAudioEnabled() ? 1 : 0;
    if (_format.GetAudioCompression().empty()) _format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    if (compressor) {
        // The compressor fits the chosen sound to what it takes; the movie's rate is its fallback.
        int rate = _format.GetSampleRate(), bits = _format.GetBitsPerSample(), channels = _format.GetChannels();
        compressor->ConformAudio(rate, bits, channels, _project_format.GetSampleRate());
        // Kept across SetPcm for the MPEG audio encoders, whose rate is chosen from a list; for
        // other sound the rate is left as SetPcm leaves it.
        const int32_t data_rate = _format.GetStoredAudioDataRate();
        _format.SetPcm(rate, bits, channels);
        if (IsMpegAudioEncoder(_format.GetAudioCompression())) _format.SetAudioDataRate(data_rate);
    }
    _audio_text = _format.GetAudioCompression();
    _sample_format_text = MovieFormat::ChannelsText(_format.GetChannels(), _format.GetBitsPerSample());
    _sample_rate_text = MovieFormat::SampleRateText(_format.GetSampleRate());
}

// The order matters: the video choice settles `_dv_output`, which decides the frame rates and the
// audio list, and the audio choice in turn decides what UpdateAudioControls offers. A compression
// that is missing from its new list is replaced in `_format`. Callers refresh the controls
// afterwards.
void OptionsMakeFilePage::FillCompressorLists() {
    CompressorList& list = GetCompressors();
    list.EnumerateAll();
    _video_choices.clear();
    for (int i = 0; i < list.GetCount(); ++i) {
        Compressor* compressor = list.GetAt(i);
        if (!compressor || !compressor->IsSelectable()) continue;
        const bool kind = dynamic_cast<VfwCompressor*>(compressor) || dynamic_cast<MjpegVRxxCompressor*>(compressor) ||
                          dynamic_cast<MjpegSwCompressor*>(compressor) || dynamic_cast<DvCompressor*>(compressor) ||
                          dynamic_cast<Mpeg4Compressor*>(compressor) || dynamic_cast<DivXCompressor*>(compressor) ||
                          dynamic_cast<CSCCompressor*>(compressor);
        // These two are left out even if they also pass as one of the classes above.
        const bool excluded = dynamic_cast<Roz1Compressor*>(compressor) || dynamic_cast<YUV2Compressor*>(compressor);
        if (!kind || excluded) continue;
        // The short list shown while "All video codecs" is off. Cinepak is recognized by its name,
        // in upper or lower case; it must still have passed the class test above.
        const bool by_default = dynamic_cast<MjpegSwCompressor*>(compressor) || dynamic_cast<IndeoCompressor*>(compressor) ||
                                dynamic_cast<DvCompressor*>(compressor) || dynamic_cast<Mpeg4Compressor*>(compressor) ||
                                dynamic_cast<DivXCompressor*>(compressor) ||
                                (dynamic_cast<MjpegVRxxCompressor*>(compressor) && compressor->IsSelectable()) ||
                                Contains(Lower(compressor->GetName()), "cinepak");
        if (_all_video || by_default) _video_choices.push_back(compressor->GetName());
    }
    std::string video = _format.GetVideoCompression(true);
    auto exact = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    auto prefixed = [](const std::vector<std::string>& texts, const std::string& prefix) -> std::string {
        for (const auto& text : texts)
            if (!prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) return text;
        return {};
    };
    if (!exact(_video_choices, video)) {
        std::string chosen = prefixed(_video_choices, kDefaultVideo);
        // With no matching entry the bare default name is used, even though the list does not hold
        // it.
        if (chosen.empty()) chosen = kDefaultVideo;
        _format.SetVideoCompression(chosen);
        video = chosen;
    }
    _video_text = video;
    Compressor* compressor = _format.GetVideoCompressor();
    _dv_output = compressor && dynamic_cast<DvCompressor*>(compressor) != nullptr;
    const bool ntsc = _format.GetVideoStandard() == 0;
    _frame_rate_choices = CompressorList::FrameRateChoices(_dv_output, ntsc, false);

    // The full audio list wins over the MPEG-4 case but is never given to DV output. Kind 64, for
    // the MPEG-4 and DivX encoders, offers exactly the two MPEG audio encoders and falls back to
    // the MP3 one; other video keeps kind 0.
    int kind = 0;
    if (_all_audio && !_dv_output)
        kind = 128;
    else if (Contains(video, "Talverne MPEG-4") || Contains(video, "DivX Encoder"))
        kind = 64;
    if (kind == 64)
        _audio_choices = {kMp3Encoder, kLayer2Encoder};
    else
        _audio_choices = list.AudioCompressionChoices(kind).texts;
    if (!exact(_audio_choices, _format.GetAudioCompression())) {
        const std::string fallback = kind == 64 ? std::string(kMp3Encoder) : list.GetDefaultAudioCompression();
        const std::string chosen = prefixed(_audio_choices, fallback);
        _format.SetAudioCompression(chosen.empty() ? fallback : chosen);
    }
    _audio_text = _format.GetAudioCompression();
    UpdateAudioControls();
    ApplyLists();
}

// Switches between two boxes: MPEG audio encoders show a bit rate, other sound shows a sample
// format. It can run before the window exists, and then updates just the choices and fields.
void OptionsMakeFilePage::UpdateAudioControls() {
    const std::string audio = _format.GetAudioCompression();
    _show_bit_rate = IsMpegAudioEncoder(audio);
    if (_show_bit_rate) {
        if (audio == kMp3Encoder)
            _bit_rate_choices = {"112", "128", "160", "192", "224", "256", "320"};
        else
            _bit_rate_choices = {"64", "96", "112", "128", "160", "192", "224", "256", "320", "384"};
        // The stored bytes become kilobits as in the list: 24000 * 8 / 1000 gives "192". If no
        // entry fits, the box and the format are both set to 192 so that they agree.
        const std::string wanted = std::to_string(_format.GetStoredAudioDataRate() * 8 / 1000);
        auto found = std::find_if(_bit_rate_choices.begin(), _bit_rate_choices.end(),
                                  [&](const std::string& text) { return text.compare(0, wanted.size(), wanted) == 0; });
        _bit_rate = found == _bit_rate_choices.end() ? 192 : std::atoi(found->c_str());
        if (found == _bit_rate_choices.end()) _format.SetAudioDataRate(192 * 1000 / 8);
        if (m_hWnd)
            SetDlgItemText(kAudioLabel, AString::LoadResourceString(ids::kKilobitsPerSecond));
    } else {
        _bit_rate_choices.clear();
        // The label is shared by the two boxes, so the dialog's original text, saved in
        // OnInitDialog, has to come back.
        if (m_hWnd) SetDlgItemText(kAudioLabel, _audio_label_text);
        // DV output leaves a single choice, 16-bit stereo.
        _sample_format_choices = _dv_output ? std::vector<std::string>{MovieFormat::ChannelsText(2, 16)}
                                            : CompressorList::ChannelsChoices(false, false);
    }
    _sample_rate_choices = CompressorList::SampleRateChoices(audio == kLayer2Encoder, _dv_output && audio != kLayer2Encoder);
    if (m_hWnd) {
        if (CWnd* bit_rate = GetDlgItem(kBitRate)) bit_rate->ShowWindow(_show_bit_rate ? SW_SHOW : SW_HIDE);
        if (CWnd* sample_format = GetDlgItem(kSampleFormat)) sample_format->ShowWindow(_show_bit_rate ? SW_HIDE : SW_SHOW);
    }
}

// ---- Handlers -----------------------------------------------------------------------------------

void OptionsMakeFilePage::Refresh() {
    FormatToControls();
    if (m_hWnd) {
        ApplyEnables();
        // Writing to controls can send commands back to this page. While the flag is set,
        // OnCommand passes them to the base instead of starting another handler.
        _exchanging = true;
        UpdateData(FALSE);
        _exchanging = false;
        Invalidate();
    }
}

// `_radio` gives the unit, so it must be current: in data rate mode 1500 means 1500000 bytes per
// second, otherwise the value is the quality from 0 to 100.
void OptionsMakeFilePage::OnSliderValue(int value) {
    if (_radio == 1)
        _format.SetVideoDataRate(value * 1000);
    else
        _format.SetVideoQuality(value);
    Refresh();
}

void OptionsMakeFilePage::OnQualityMode() {
    _format.SetUseQuality(_radio == 0);
    Refresh();
}

void OptionsMakeFilePage::OnVideoSwitch() {
    // At least one stream has to stay on, so switching off the last one turns it on again; Refresh
    // then restores the check mark.
    if (!_video_on && !_audio_on) _video_on = 1;
    _format.SetVideoEnabled(_video_on != 0);
    Refresh();
}

void OptionsMakeFilePage::OnAudioSwitch() {
    // The same rule from the other side: here the sound is the stream that stays on.
    if (!_video_on && !_audio_on) _audio_on = 1;
    _format.SetAudioEnabled(_audio_on != 0);
    Refresh();
}

void OptionsMakeFilePage::OnVideoCompressorChosen(const std::string& text) {
    if (text.empty()) return;
    _format.SetVideoCompression(text);
    // The first refresh fits the format to the new compressor, the lists are then rebuilt for it,
    // and the second refresh selects entries from those new lists.
    Refresh();
    FillCompressorLists();
    Refresh();
}

void OptionsMakeFilePage::OnFrameRateChosen(const std::string& text) {
    // The present rate is the starting value, so an empty or unreadable choice changes nothing.
    uint32_t rate = _format.GetVideoRate(), scale = _format.GetVideoScale();
    FrameRateFromText(text, rate, scale);
    _format.SetVideoRate(rate);
    _format.SetVideoScale(scale);
    Refresh();
}

void OptionsMakeFilePage::OnAudioCompressorChosen(const std::string& text) {
    if (text.empty()) return;
    _format.SetAudioCompression(text);
    UpdateAudioControls();
    // Refilling the boxes drops their selections, so Refresh has to come last to select the
    // current texts again.
    ApplyLists();
    Refresh();
}

void OptionsMakeFilePage::OnSampleRateChosen(const std::string& text) {
    // The chosen bit rate must outlast the change of sample rate, so it is saved and put back for
    // MPEG audio.
    const int32_t data_rate = _format.GetStoredAudioDataRate();
    _format.SetPcm(MovieFormat::SampleRateFromText(text), _format.GetBitsPerSample(), _format.GetChannels());
    if (IsMpegAudioEncoder(_format.GetAudioCompression())) _format.SetAudioDataRate(data_rate);
    Refresh();
}

void OptionsMakeFilePage::OnSampleFormatChosen(const std::string& text) {
    _format.SetPcm(_format.GetSampleRate(), MovieFormat::BitsFromText(text), MovieFormat::ChannelsFromText(text));
    Refresh();
}

// An empty or unreadable text gives 0 and is ignored. The choice is stored in bytes, "192" as
// 24000, and the controls are written directly, without fitting the whole format again as Refresh
// does.
void OptionsMakeFilePage::OnBitRateChosen(const std::string& text) {
    const int value = std::atoi(text.c_str());
    if (value <= 0) return;
    _bit_rate = value;
    _format.SetAudioDataRate(value * 1000 / 8);
    if (m_hWnd) {
        Invalidate();
        _exchanging = true;
        UpdateData(FALSE);
        _exchanging = false;
    }
}

void OptionsMakeFilePage::OnWidthDone() {
    Compressor* compressor = _format.GetVideoCompressor();
    int width = _width, height = _height;
    // The typed width leads and the compressor may change both dimensions to fit it. Without a
    // compressor the typed values are taken as they are.
    if (compressor) compressor->SnapWidth(width, height, _width, _format.GetVideoStandard(), _format.Is16x9() ? 1 : 0, false);
    _format.SetFrameSize(width, height);
    Refresh();
}

void OptionsMakeFilePage::OnHeightDone() {
    Compressor* compressor = _format.GetVideoCompressor();
    int width = _width, height = _height;
    // As for the width, but the typed height leads.
    if (compressor) compressor->SnapHeight(width, height, _height, _format.GetVideoStandard(), _format.Is16x9() ? 1 : 0, false);
    _format.SetFrameSize(width, height);
    Refresh();
}

void OptionsMakeFilePage::OnAllVideoCodecs() {
    Settings* settings = GetSettings();
    // The warning appears when the box is turned on, not off, and until the user asks not to see
    // it again. It cannot cancel the change: the lists are rebuilt in either case.
    if (_all_video && settings &&
        settings->GetInt(HKEY_CURRENT_USER, "Install", "Warn List All Codecs", 1, true)) {
        WarningDlg warning(52620, 52621, this);
        warning.DoModal();
        if (warning.DoNotShowAgain()) settings->SetInt(HKEY_CURRENT_USER, "Install", "Warn List All Codecs", 0);
    }
    FillCompressorLists();
    Refresh();
}

void OptionsMakeFilePage::OnFromProject() {
    // The compression the movie's scenes share, else the capture device's; the lists fall back to
    // the DV encoder when there is neither.
    ClipList* clips = Movie::GetCurrentClipList();
    std::string video = clips ? SharedCompression(*clips) : std::string();
    if (video.empty()) video = CapturerDvCompressionName().value_or(std::string());
    // The compressions are set before MatchProjectFormat, because that starts from a copy of
    // `_format`.
    _format.SetVideoCompression(video);
    _format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    MatchProjectFormat(_project_format);
    // The names are saved before the project's format replaces `_format` and are then set again,
    // so the compressions chosen above win over any the project format brings. FillCompressorLists
    // replaces names that are not in its lists.
    const std::string audio = _format.GetAudioCompression();
    video = _format.GetVideoCompression(false);
    _format = _project_format;
    _format.SetVideoCompression(video);
    _format.SetAudioCompression(audio);
    FillCompressorLists();
    Refresh();
}

// ---- Window -------------------------------------------------------------------------------------

BOOL OptionsMakeFilePage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    _video_box.SubclassDlgItem(kVideoCompressor, this);
    _frame_rate_box.SubclassDlgItem(kFrameRate, this);
    _audio_box.SubclassDlgItem(kAudioCompressor, this);
    _sample_format_box.SubclassDlgItem(kSampleFormat, this);
    _sample_rate_box.SubclassDlgItem(kSampleRate, this);
    _bit_rate_box.SubclassDlgItem(kBitRate, this);
    _slider.SubclassDlgItem(kSlider, this);
    _slider.SetRange(0, 100);
    // Has to be saved before UpdateAudioControls first puts the bit rate unit into this label.
    _audio_label_text = GetDlgItemText(kAudioLabel);
    Settings* settings = GetSettings();
    const std::string language = settings ? settings->GetLanguage() : std::string();
    CWnd* quality = GetDlgItem(kQualityRadio);
    CWnd* data_rate = GetDlgItem(kDataRateRadio);
    // Dutch and French move the two radio buttons: Dutch widens the first by 10 and starts the
    // second 10 further right, French shifts the first left by 6 and starts the second 10 further
    // left. MoveWindow takes coordinates within the dialog, hence the conversions from the screen.
    if (quality && data_rate && (language == "NL" || language == "FR")) {
        CRect q, d;
        quality->GetWindowRect(&q);
        ScreenToClient(&q);
        data_rate->GetWindowRect(&d);
        ScreenToClient(&d);
        if (language == "NL") {
            q.right += 10;
            d.left += 10;
        } else {
            q.OffsetRect(-6, 0);
            d.left -= 10;
        }
        quality->MoveWindow(q);
        data_rate->MoveWindow(d);
    }
    _exchanging = true;
    UpdateData(FALSE);
    _exchanging = false;
    return TRUE;
}

BOOL OptionsMakeFilePage::OnSetActive() {
    const BOOL result = OptionsPage::OnSetActive();
    // Runs on each activation, so changes to the movie are picked up. The project format comes
    // first because FormatToControls uses its sample rate as a fallback, and the lists come next
    // because the frame rate text is looked up in them.
    MatchProjectFormat(_project_format);
    FillCompressorLists();
    FormatToControls();
    _format.Set16x9(_project_format.Is16x9());
    ApplyEnables();
    _exchanging = true;
    UpdateData(FALSE);
    _exchanging = false;
    return result;
}

BOOL OptionsMakeFilePage::OnKillActive() {
    // Reads the controls before the page is left, so that the fields StoreOptions uses hold the
    // last input.
    UpdateData(TRUE);
    return OptionsPage::OnKillActive();
}

void OptionsMakeFilePage::ApplyLists() {
    if (!m_hWnd) return;
    auto fill = [](CComboBox& box, const std::vector<std::string>& texts) {
        if (!box.m_hWnd) return;
        // Clears the selection along with the entries; the caller must write the fields back to
        // the window to select them again.
        box.ResetContent();
        for (const auto& text : texts) box.AddString(text);
    };
    fill(_video_box, _video_choices);
    fill(_frame_rate_box, _frame_rate_choices);
    fill(_audio_box, _audio_choices);
    fill(_sample_format_box, _sample_format_choices);
    fill(_sample_rate_box, _sample_rate_choices);
    fill(_bit_rate_box, _bit_rate_choices);
}

void OptionsMakeFilePage::Enable(int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
}

void OptionsMakeFilePage::ApplyEnables() {
    if (!m_hWnd) return;
    Enable(kConfigure, _configurable);
    Enable(kQualityRadio, _quality_capable);
    Enable(kDataRateRadio, _data_rate_capable);
    Enable(kSliderValue, _value_enabled);
    Enable(kSlider, _value_enabled);
    // DV output fixes the sound, the frame size and the frame rate, so the controls for them are
    // locked.
    for (int id : {kAudioOn, kAllAudio, kAudioCompressor, kSampleFormat, kWidth, kHeight, kFrameRate})
        Enable(id, !_dv_output);
    if (_slider.m_hWnd) {
        // The range is set before the position, so that the new value is placed within the new
        // limits and not the old ones.
        _slider.SetRange(_slider_min, _slider_max, TRUE);
        _slider.SetLineSize(_slider_step);
        _slider.SetPageSize(_slider_step);
        _slider.SetPos(_value);
    }
    SetDlgItemText(kSliderLabel, AString::LoadResourceString(_radio == 1 ? ids::kMakeFileDataRateLabel
                                                                         : ids::kMakeFileQualityLabel));
}

// When reading, a box without a selection and a number that cannot be parsed leave their fields
// unchanged. When writing, a text that is not in the list clears the box's selection.
void OptionsMakeFilePage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    if (!m_hWnd) return;
    auto exchange_text = [&](CComboBox& box, std::string& text) {
        if (!box.m_hWnd) return;
        if (dx->m_bSaveAndValidate) {
            const int index = box.GetCurSel();
            if (index >= 0) text = box.GetLBText(index);
        } else {
            box.SetCurSel(box.FindStringExact(-1, text));
        }
    };
    exchange_text(_video_box, _video_text);
    exchange_text(_frame_rate_box, _frame_rate_text);
    exchange_text(_audio_box, _audio_text);
    exchange_text(_sample_format_box, _sample_format_text);
    exchange_text(_sample_rate_box, _sample_rate_text);
    // The bit rate is kept as a number but passes through the box as text. Reading holds it to at
    // least 1, so it never becomes 0 or negative.
    std::string bit_rate = std::to_string(_bit_rate);
    exchange_text(_bit_rate_box, bit_rate);
    if (dx->m_bSaveAndValidate) _bit_rate = std::max(1, std::atoi(bit_rate.c_str()));
    DDX_Radio(dx, kQualityRadio, _radio);
    DDX_Check(dx, kVideoOn, _video_on);
    DDX_Check(dx, kAudioOn, _audio_on);
    DDX_Check(dx, kAllVideo, _all_video);
    DDX_Check(dx, kAllAudio, _all_audio);
    if (dx->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        int value = static_cast<int>(GetDlgItemInt(kWidth, &ok, FALSE));
        if (ok) _width = value;
        value = static_cast<int>(GetDlgItemInt(kHeight, &ok, FALSE));
        if (ok) _height = value;
        value = static_cast<int>(GetDlgItemInt(kSliderValue, &ok, FALSE));
        if (ok) _value = value;
    } else {
        SetDlgItemInt(kWidth, static_cast<UINT>(_width), FALSE);
        SetDlgItemInt(kHeight, static_cast<UINT>(_height), FALSE);
        SetDlgItemInt(kSliderValue, static_cast<UINT>(_value), FALSE);
    }
}

BOOL OptionsMakeFilePage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (_exchanging) return OptionsPage::OnCommand(wparam, lparam);
    // Reads the selection straight from the box, because the combo handlers run without
    // UpdateData. No selection gives an empty text, which the handlers for the two compressors and
    // the bit rate ignore.
    auto chosen = [&](CComboBox& box) {
        const int index = box.GetCurSel();
        return index >= 0 ? box.GetLBText(index) : std::string();
    };
    if (code == EN_KILLFOCUS) {
        // The edit fields are read when the focus leaves them, not on each key, so a half-typed
        // size is not snapped. The fields must be current before the handlers below use them.
        UpdateData(TRUE);
        if (id == kWidth) OnWidthDone();
        else if (id == kHeight) OnHeightDone();
        else if (id == kSliderValue) OnSliderValue(_value);
        return TRUE;
    }
    if (code == CBN_SELENDOK || code == CBN_SELCHANGE) {
        switch (id) {
            case kVideoCompressor: OnVideoCompressorChosen(chosen(_video_box)); return TRUE;
            case kFrameRate: OnFrameRateChosen(chosen(_frame_rate_box)); return TRUE;
            case kAudioCompressor: OnAudioCompressorChosen(chosen(_audio_box)); return TRUE;
            case kSampleRate: OnSampleRateChosen(chosen(_sample_rate_box)); return TRUE;
            case kSampleFormat: OnSampleFormatChosen(chosen(_sample_format_box)); return TRUE;
            case kBitRate: OnBitRateChosen(chosen(_bit_rate_box)); return TRUE;
            default: break;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case kQualityRadio:
            case kDataRateRadio: UpdateData(TRUE); OnQualityMode(); return TRUE;
            case kVideoOn: UpdateData(TRUE); OnVideoSwitch(); return TRUE;
            case kAudioOn: UpdateData(TRUE); OnAudioSwitch(); return TRUE;
            case kFromProject: UpdateData(TRUE); OnFromProject(); return TRUE;
            case kConfigure:
                // Acts on the compressor selected in the box, found by name; if there is none, the
                // click has no effect.
                if (Compressor* compressor = GetCompressors().FindByName(chosen(_video_box))) compressor->Configure(this);
                return TRUE;
            case kAllVideo: UpdateData(TRUE); OnAllVideoCodecs(); return TRUE;
            case kAllAudio: UpdateData(TRUE); FillCompressorLists(); Refresh(); return TRUE;
            default: break;
        }
    }
    return OptionsPage::OnCommand(wparam, lparam);
}

LRESULT OptionsMakeFilePage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kSliderMessage) {
        if (static_cast<int>(wparam) != kSlider) return 0;
        // Brings `_radio` up to date, since OnSliderValue uses it to tell a data rate from a
        // quality.
        UpdateData(TRUE);
        OnSliderValue(_slider.m_hWnd ? _slider.GetPos() : _value);
        return 1;
    }
    return OptionsPage::WindowProc(message, wparam, lparam);
}

void OptionsMakeFilePage::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (_slider.m_hWnd && reinterpret_cast<CWnd*>(bar) == &_slider) {
        // Positions snap to the minimum plus whole steps.
        const int position = _slider.GetPos();
        // Adding half a step before the integer division rounds to the nearest step. With a
        // minimum of 50 and a step of 100, 190 gives 50 + 190 / 100 * 100 = 150, and 210 gives
        // 250. The last step can pass the end, as 3050 for a maximum of 3000, so the result is
        // capped below.
        const int snapped = _slider_min + (position - _slider_min + _slider_step / 2) / _slider_step * _slider_step;
        UpdateData(TRUE);
        OnSliderValue(std::min(snapped, _slider_max));
        return;
    }
    OptionsPage::OnHScroll(code, pos, bar);
}

}  // namespace fw
