#pragma once

#include <cstdint>
#include <string>

#include "platform/archive/object.h"
#include "platform/graph/formats.h"

class CArchive;

namespace fw {

class Compressor;
class XmlDocument;
struct MovieFormatForm;

// One output or preview format of the movie: video and audio on or off, the video compressor by
// name, frame size, standard, frame rate, quality and data rates, the audio compression and PCM
// values, the MPEG and disc kinds and a few encoder options. All data rates are bytes per second.
//
// A value type: make movie, preview, capture and disc making hand formats to each other by copy.
// The compressor lookups ask the compressor list each time and keep nothing.
class MovieFormat : public CObject {
    DECLARE_SERIAL(MovieFormat)

public:
    // Video standards as stored; any value other than NTSC is a 25-frame standard.
    static constexpr int32_t kNtsc = 0;
    static constexpr int32_t kPal = 1;
    static constexpr int32_t kSecam = 2;
    // MPEG kinds and presets.
    static constexpr int32_t kMpeg1 = 0;
    static constexpr int32_t kMpeg2 = 1;
    static constexpr int32_t kMpeg4 = 2;
    static constexpr int kCustomPreset = 16;
    // Disc kinds.
    static constexpr int32_t kNoDisc = 0;
    static constexpr int32_t kVcd = 1;
    static constexpr int32_t kSvcd = 2;
    static constexpr int32_t kDvd = 3;

    MovieFormat();
    MovieFormat(const MovieFormat& other) : CObject(other) { Copy(other); }
    MovieFormat& operator=(const MovieFormat& other) {
        Copy(other);
        return *this;
    }

    // Every field but the wave-format scratch record.
    void Copy(const MovieFormat& other);
    void SetDefaults();
    bool IsEqual(const MovieFormat& other) const;

    // The archive form; a movie document of a version below 3 holds the older, shorter layout.
    void Serialize(CArchive& ar) override;

    // The values of a settings section, applied in their stored order (the order matters: the
    // compressor and the standard change other values); and the values to store.
    void ApplyForm(const MovieFormatForm& form);
    MovieFormatForm ToForm() const;

    // ---- Video ---------------------------------------------------------------------------------
    bool IsVideoEnabled() const { return _video_enabled != 0; }
    void SetVideoEnabled(bool on) { _video_enabled = on ? 1 : 0; }
    // The stored name, or the compressor's own name for it when `display` is set and one is found.
    std::string GetVideoCompression(bool display = true) const;
    // Also takes the compressor's quality mode and, for some compressors, a fitting data rate.
    void SetVideoCompression(const std::string& name);
    Compressor* GetVideoCompressor() const;
    int32_t GetWidth() const { return _width; }
    int32_t GetHeight() const { return _height; }
    void SetFrameSize(int32_t width, int32_t height) {
        _width = width;
        _height = height;
    }
    int32_t GetVideoStandard() const { return _video_standard; }
    int32_t IsPal() const { return _video_standard; }
    // A new standard converts the standard frame heights and sets the standard's frame rate.
    void SetVideoStandard(int32_t standard);
    void SetStandardFrameRate(bool pal);
    void ResetFrameRate(bool halve);
    uint32_t GetVideoRate() const { return _rate; }
    uint32_t GetVideoScale() const { return _scale; }
    void SetVideoRate(uint32_t rate) { _rate = rate; }
    void SetVideoScale(uint32_t scale) { _scale = scale; }
    int32_t GetVideoQuality() const { return _quality; }
    void SetVideoQuality(int32_t quality) { _quality = quality; }
    void SetVideoDataRate(int32_t rate) { _video_data_rate = rate; }
    int32_t GetStoredVideoDataRate() const { return _video_data_rate; }
    bool IsUseQuality() const { return _use_quality != 0; }
    void SetUseQuality(bool on) { _use_quality = on ? 1 : 0; }
    int32_t GetInterleave() const { return _interleave; }
    void SetInterleave(int32_t interleave) { _interleave = interleave; }
    bool IsIgnoreCompressorMatch() const { return _ignore_compressor_match != 0; }
    bool Is16x9() const { return _wide != 0; }
    void Set16x9(bool wide) { _wide = wide ? 1 : 0; }
    bool SetVideo16x9(int32_t value);
    bool IsConstantBitRate() const { return _constant_bit_rate != 0; }
    void SetConstantBitRate(bool on) { _constant_bit_rate = on ? 1 : 0; }

    // ---- Audio ---------------------------------------------------------------------------------
    bool IsAudioEnabled() const { return _audio_enabled != 0; }
    void SetAudioEnabled(bool on) { _audio_enabled = on ? 1 : 0; }
    const std::string& GetAudioCompression() const { return _audio_compression; }
    void SetAudioCompression(const std::string& name) { _audio_compression = name; }
    int32_t GetSampleRate() const { return _sample_rate; }
    int32_t GetBitsPerSample() const { return _bits_per_sample; }
    int32_t GetChannels() const { return _channels; }
    void SetPcm(int32_t sample_rate, int32_t bits, int32_t channels) {
        _sample_rate = sample_rate;
        _bits_per_sample = bits;
        _channels = channels;
    }
    void SetAudioDataRate(int32_t rate) { _audio_data_rate = rate; }
    int32_t GetStoredAudioDataRate() const { return _audio_data_rate; }
    int32_t GetPanningMode() const { return _panning_mode; }
    // While set, a preview leaves the surround encoding of its sound to the surround renderer. Not
    // stored: the preview sets it from the settings for each clip list.
    bool IsSurroundPlayback() const { return _surround_playback != 0; }
    void SetSurroundPlayback(bool on) { _surround_playback = on ? 1 : 0; }
    void SetPanningMode(int32_t mode) { _panning_mode = mode & 0xF; }
    // While set (as every new format has it), a surround movie is panned over the whole field with
    // the rear channels following the position: the panners are given mode 2 for it. Not stored.
    bool IsFieldPanning() const { return _field_panning != 0; }
    void SetFieldPanning(bool on) { _field_panning = on ? 1 : 0; }
    // The PCM record of the sample rate, bits and channels, rebuilt on each call.
    const WAVEFORMATEX& GetWaveFormat();
    int32_t GetPcmDataRate() const;

    // ---- Names and kinds -----------------------------------------------------------------------
    const std::string& GetName() const { return _name; }
    void SetName(const std::string& name) { _name = name; }
    const std::string& GetProfileName() const { return _profile_name; }
    void SetProfileName(const std::string& name) { _profile_name = name; }
    const std::string& GetProfileDescription() const { return _profile_description; }
    void SetProfileDescription(const std::string& text) { _profile_description = text; }
    bool IsCaptureFormat() const { return _capture_format != 0; }
    void SetCaptureFormat(bool on) { _capture_format = on ? 1 : 0; }
    int32_t GetMpegType() const { return _mpeg_type; }
    void SetMpegType(int32_t type) { _mpeg_type = type; }
    bool IsPrefilter() const { return _prefilter != 0; }
    void SetPrefilter(bool on) { _prefilter = on ? 1 : 0; }
    bool IsDraftMode() const { return _draft_mode != 0; }
    void SetDraftMode(bool on) { _draft_mode = on ? 1 : 0; }
    bool IsCaptureEncoding() const { return _capture_encoding != 0; }
    void SetCaptureEncoding(bool on) { _capture_encoding = on ? 1 : 0; }
    int32_t GetDiscType() const { return _disc_type; }
    void SetDiscType(int32_t type) { _disc_type = type; }
    int32_t GetContainerVariant() const { return _container_variant; }
    void SetContainerVariant(int32_t variant) { _container_variant = variant; }
    bool IsHighRatePreset() const { return _high_rate_preset != 0; }
    // Disc type 0 with video and audio.
    bool IsPlainMovie() const { return _disc_type == kNoDisc && IsVideoEnabled() && IsAudioEnabled(); }

    // ---- Presets -------------------------------------------------------------------------------
    // MPEG presets 1 to 16 (16: the "Make mpeg" section's own values).
    void SetMpegFormat(int preset);
    void SetDiscFormat(int32_t disc_type);
    void SetWebFormat();
    int GetMpegPreset() const;
    std::string GetMpegPresetName() const { return MpegPresetName(GetMpegPreset()); }
    static std::string MpegPresetName(int preset);

    // ---- Derived values ------------------------------------------------------------------------
    // One frame in 100-ns units, rounded; a rate of 0 counts as 1.
    int64_t GetSampleRefTime() const;
    double GetVideoDataRate() const;
    int32_t GetAudioDataRate() const;
    double GetTotalDataRate() const;
    int32_t GetPeakVideoDataRate() const;
    int32_t GetMuxOverheadPercent() const;
    // The standard a frame rate stands for under the settings' standard.
    int32_t StandardFromFrameRate() const;
    static int32_t StandardFromFrameRate(uint32_t rate, uint32_t scale, int32_t settings_standard);
    void UpdateInterleave();

    // Fills the format from a capture or encoding profile; a file that cannot be read leaves the
    // defaults. Always true.
    bool LoadProfile(const std::string& path);
    // The same from the profile's text; false when the text is not XML.
    bool LoadProfileXml(const std::string& xml);

    // ---- Texts of the options pages ------------------------------------------------------------
    static std::string FormatFrameRate(uint32_t rate, uint32_t scale);
    static uint32_t ParseFrameRate(const std::string& text);
    static uint32_t ParseFrameScale(const std::string& text);
    static std::string ChannelsText(int32_t channels, int32_t bits);
    static int32_t ChannelsFromText(const std::string& text);
    static int32_t BitsFromText(const std::string& text);
    static std::string SampleRateText(int32_t rate);
    static int32_t SampleRateFromText(const std::string& text);

    // Whether a compressor name is one of the card Motion-JPEG names.
    static bool IsCardMjpegName(const std::string& name);

private:
    void ReadProfile(XmlDocument& document);

    int32_t _video_enabled = 1;
    std::string _video_compression;
    int32_t _width = 160;
    int32_t _height = 120;
    int32_t _video_standard = kNtsc;
    uint32_t _rate = 30000;
    uint32_t _scale = 1001;
    int32_t _quality = 100;
    int32_t _video_data_rate = 0;
    int32_t _use_quality = 0;
    int32_t _interleave = 0;
    int32_t _ignore_compressor_match = 0;
    int32_t _wide = 0;
    int32_t _constant_bit_rate = 0;
    int32_t _audio_enabled = 1;
    std::string _audio_compression;
    int32_t _sample_rate = 16000;
    int32_t _bits_per_sample = 16;
    int32_t _channels = 1;
    int32_t _audio_data_rate = 0;
    int32_t _panning_mode = 0;
    int32_t _field_panning = 1;
    int32_t _surround_playback = 0;
    std::string _name;
    std::string _profile_name;
    std::string _profile_description;
    int32_t _capture_format = 0;
    int32_t _mpeg_type = kMpeg1;
    int32_t _prefilter = 0;
    int32_t _draft_mode = 0;
    int32_t _capture_encoding = 0;
    int32_t _spare_flag = 0;
    int32_t _disc_type = kNoDisc;
    int32_t _high_rate_preset = 0;
    WAVEFORMATEX _wave_format{};
    int32_t _container_variant = 0;
};

}  // namespace fw
