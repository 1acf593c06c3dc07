#pragma once

#include "app/capture/boards/card_graph_outputter.h"
#include "platform/object/guid.h"

namespace fw {

// The analog output of the Ostrak card family. One running graph feeds the card's render device
// with decoded video and shows the same movie in an on-screen window of the player; the model with
// audio control plays its sound through the card, the other two through the computer.
//
// The UI thread calls it; Seek and GetPosition take the outputter's lock.
class OutputterOstrak : public CardGraphOutputter {
    DECLARE_SERIAL(OutputterOstrak)

public:
    // The model with audio control and its own audio output.
    static constexpr GUID kAudioModel = MakeGuid("{06FC019B-6EC5-45C1-943C-8A7918B09E91}");
    static constexpr GUID kOstrakinModel = MakeGuid("{32521103-2F9E-4DAF-B58E-B6A415DC9746}");
    static constexpr GUID kPlusModel = MakeGuid("{CCE7DEE6-11CF-411C-B612-1AB71E397DDE}");
    // The render device's private property set.
    static constexpr GUID kPropertySet = MakeGuid("{D07910E5-2D6C-11D4-861B-00500448E60F}");

    // CreateObject makes the audio model.
    OutputterOstrak() : OutputterOstrak(kAudioModel) {}
    explicit OutputterOstrak(const GUID& model);
    ~OutputterOstrak() override;
    OutputterOstrak* Clone() const override;

    std::string GetCompressionName() override { return "DV"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return true; }
    bool IsAviOutput() override { return true; }
    bool IsMpegOutput() override { return false; }
    bool HasOwnAudioOutput() override { return IsAudioModel(); }
    bool Seek(Timecode position, int precision) override;
    bool SetAudioVolume(int percent) override;
    bool GetAudioVolume(int* percent) override;

    static bool IsAllowedSize(int width, int height, bool pal);
    static void NearestAllowedSize(int& width, int& height, bool pal);
    static std::string ChooseCompression(const ClipList* clips);
    bool BuildGraph() override;
    bool AddRenderer();
    bool EnableRenderer(int value);

    bool IsAudioModel() const { return _model == kAudioModel; }
    int GetStoredVolume() const { return _volume; }

private:
    void ReleaseCard() override;
    HRESULT Property(bool set, DWORD id, BYTE block[40]);

    GUID _model{};
    int _volume = 100;
};

}  // namespace fw
