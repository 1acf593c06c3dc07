#pragma once

#include "app/capture/boards/card_graph_outputter.h"

namespace fw {

// The Quillon USB box as a play-out device: the movie's DV or Motion-JPEG clips are read by two
// disk-I/O streams, the video decoded and sent to the box's renderer and, through a tee, to a
// preview window on the screen; the sound goes to the box through the audio mixer. The setting
// "MaxResUncompressed" limits the picture the box gets; larger pictures are scaled down.
//
// The movie playee's thread calls it; Seek and GetPosition take the outputter's lock.
class OutputterQuillon : public CardGraphOutputter {
    DECLARE_DYNCREATE(OutputterQuillon)

public:
    // The largest picture the box takes, by the setting's value.
    struct SizeLimit {
        int width, pal_height, ntsc_height;
        bool scaling;
    };
    static SizeLimit LimitFor(int value);

    OutputterQuillon();
    ~OutputterQuillon() override;
    OutputterQuillon* Clone() const override { return new OutputterQuillon; }

    std::string GetCompressionName() override { return "DV"; }
    void InitMovieFormat(MovieFormat& format, void* context) override;
    bool AdjustMovieFormat(MovieFormat& format, void* context) override;
    bool CanPlayFile(const std::string& path) override;
    bool PlaysTimeline() override { return false; }
    bool IsAviOutput() override { return true; }
    bool IsMpegOutput() override { return false; }
    bool HasOwnAudioOutput() override { return true; }
    bool Seek(Timecode position, int precision) override;
    bool SetAudioVolume(int) override { return false; }
    bool GetPlaybackVolume(int* percent) override;
    bool GetAudioVolume(int* percent) override;

    // "PICVIDEO MJPEG" when the list has more Motion-JPEG than DV scene time, else "DV".
    static std::string ChooseCompression(const ClipList* clips);

    bool IsScaled() const { return _scaled; }

private:
    bool BuildGraph() override;
    void ReleaseCard() override;
    bool InsertScaler(EPin& pin, int width, int height, bool pal);

    ComPtr<IMediaSeeking> _renderer_seeking;
    int _size_limit = 1;
    bool _scaled = false;
};

}  // namespace fw
