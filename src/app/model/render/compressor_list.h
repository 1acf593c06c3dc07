#pragma once

// The application's one list of compressors, filled lazily from the installed codecs, the video
// compressor category and the program's fixed entries, in the order they are found; it never drops
// an entry during a run. Lookups by name and by four-character code, and the fillers of the
// compression choices on the make-movie and options pages.
//
// No lock: the first lookup, from the UI thread, fills it; other threads only read it afterwards.

#include <string>
#include <vector>

#include "app/model/render/compressor.h"
#include "platform/object/ref_ptr.h"

class CComboBox;

namespace fw {

class MovieFormat;

class CompressorList {
public:
    CompressorList() = default;
    CompressorList(const CompressorList&) = delete;
    CompressorList& operator=(const CompressorList&) = delete;

    // Each runs once per list.
    void EnumerateVfw();
    void EnumerateFilters();
    void EnumerateAll() {
        EnumerateVfw();
        EnumerateFilters();
    }

    // By the start of the name (exact case), or by one of the fixed names; null when none.
    Compressor* FindByName(const std::string& name);
    Compressor* FindByHandler(DWORD fourcc);
    Compressor* FindDv();
    Compressor* FindMjpegCard();
    Compressor* FindMjpegSoftware();
    Compressor* FindMpeg();
    Compressor* FindMpeg4();
    Compressor* FindDivX();
    Compressor* FindIndeo5();
    Compressor* FindRoz1();
    // Null outside the list.
    Compressor* GetAt(int index) const;
    int GetCount() const { return static_cast<int>(_compressors.size()); }
    // Appends `compressor` (the list takes a reference).
    void Add(Compressor* compressor);

    std::string GetDefaultAudioCompression();
    std::string FindAudioFormatName(int format_tag, const std::string& fallback);

    // Mode 1: MPEG only; 0: AVI codecs; other: all.
    void FillCompressorCombo(CComboBox& box, int mode, bool show_all);
    void FillAudioCompressionCombo(CComboBox& box, int output_kind);
    void FillFrameRateCombo(CComboBox& box, bool standard_only, bool ntsc, bool with_half);
    static void FillLayer2BitRateCombo(CComboBox& box);
    static void FillMpegAudioBitRateCombo(CComboBox& box);
    static void FillChannelsCombo(CComboBox& box, bool no_sizes, bool only_16_bit);
    static void FillSampleRateCombo(CComboBox& box, bool high_only, bool restricted);

    // The texts the fillers put into a box, in order, with the entry they select (-1: none).
    struct Choices {
        std::vector<std::string> texts;
        int selected = -1;
    };
    std::vector<std::string> CompressorChoices(int mode, bool show_all);
    Choices AudioCompressionChoices(int output_kind);
    static std::vector<std::string> FrameRateChoices(bool standard_only, bool ntsc, bool with_half);
    static std::vector<std::string> Layer2BitRateChoices();
    static std::vector<std::string> MpegAudioBitRateChoices();
    static std::vector<std::string> ChannelsChoices(bool no_sizes, bool only_16_bit);
    static std::vector<std::string> SampleRateChoices(bool high_only, bool restricted);

    // `encoder` answers IGetSetParam; false when it does not or a required value is refused.
    bool SetupLayer2Encoder(IUnknown* encoder, const MovieFormat& format);

    static bool IsCardCodecName(const std::string& name);
    static bool IsPicVideoCodecName(const std::string& name);

private:
    template <class T>
    Compressor* FindFirst();

    bool _vfw_enumerated = false;
    bool _filters_enumerated = false;
    bool _has_ac3_surround = false;
    bool _has_ac3_stereo = false;
    bool _ac3_searched = false;
    std::vector<RefPtr<Compressor>> _compressors;
    std::string _pcm_name;
    std::string _ulaw_name;
};

// The application's list, made on first use and deleted at exit.
CompressorList& GetCompressors();
// Deletes the list (at exit, and between tests).
void DeleteCompressors();

}  // namespace fw
