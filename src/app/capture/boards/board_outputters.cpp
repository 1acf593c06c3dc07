/*
 * Ties a capture device's class id to a new outputter object, and holds the steps that board
 * outputters can share when they open a device or load a movie. Single-model ids are compared one
 * by one, then the two families whose class takes the model id are searched, and an id that
 * matches nothing gives null. The remaining functions keep no state: they work on the graph,
 * lists, controller and streams that the caller passes in.
 */
#include "app/capture/boards/board_outputters.h"

#include "app/capture/boards/outputter_cirrus.h"
#include "app/capture/boards/outputter_lsi.h"
#include "app/capture/boards/outputter_morvek.h"
#include "app/capture/boards/outputter_ostrak.h"
#include "app/capture/boards/outputter_pelko.h"
#include "app/capture/boards/outputter_quillon.h"
#include "app/capture/boards/outputter_vr.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "common/graph/device_lookup.h"
#include "common/graph/egraph.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

constexpr GUID kQuillonCapturer = MakeGuid("{79462875-C9F9-47D5-B6F8-748210F32B55}");
constexpr GUID kClipcaseBCapturer = MakeGuid("{6E99FB87-D838-48D3-AC9E-C08712CC4A69}");
constexpr GUID kPelkoBCapturer = MakeGuid("{DA4AA9A4-55C1-48CA-871C-7FE48FD25413}");
constexpr GUID kMorvekCapturer = MakeGuid("{6BD3B2BD-351E-4909-B33D-7975D6786E92}");
constexpr GUID kVr10Capturer = MakeGuid("{E68DB32F-6589-4A8B-83AE-21F9A1A71A8A}");
constexpr GUID kWendalCapturer = MakeGuid("{B50D345C-BD24-48F7-9866-C0EB7E8E5C6C}");

}  // namespace

Outputter* CreateBoardOutputter(const GUID& capturer_class) {
    if (capturer_class == kQuillonCapturer)
        return new OutputterQuillon;
    if (capturer_class == kClipcaseBCapturer)
        return new OutputterClipcaseB;
    if (capturer_class == kPelkoBCapturer)
        return new OutputterPelkoB;
    if (capturer_class == kMorvekCapturer)
        return new OutputterMorvek;
    if (capturer_class == kVr10Capturer)
        return new OutputterVrWdm;
    if (capturer_class == kWendalCapturer)
        return new OutputterLSIWendal;
    // One class serves these three ids, so the id that matched goes to its constructor and tells
    // it which model it drives.
    for (const GUID& model :
         {OutputterPelko::kPelkoModel, OutputterPelko::kPelko100Model, OutputterPelko::kRavel200Model})
        if (capturer_class == model)
            return new OutputterPelko(model);
    for (const GUID& model :
         {OutputterOstrak::kAudioModel, OutputterOstrak::kOstrakinModel, OutputterOstrak::kPlusModel})
        if (capturer_class == model)
            return new OutputterOstrak(model);
    return nullptr;
}

std::string ChooseDvOrMjpegCompression(const ClipList* clips) {
    if (!clips)
        return "DV";
    // The comparison is strict, so a tie goes to DV: shares of 0 and 0, as in a list with neither,
    // give DV, while 0.4 against 0.6 gives Motion-JPEG.
    return clips->GetCompressorShare("DV") < clips->GetCompressorShare("PICVIDEO MJPEG") ? "PICVIDEO MJPEG" : "DV";
}

bool AttachFoundDevice(const DeviceLookup& lookup, bool found, EGraphBuilder& graph, EFilter& device,
                       const char* name, const char* missing, const char* unbound) {
    // A null `missing` makes an absent device a silent false; a device that was found but cannot
    // be bound is traced in either case.
    if (!found) {
        if (missing)
            TracePrintf("%s", missing);
        return false;
    }
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("%s", unbound);
        return false;
    }
    // The filter held before is dropped only once the new one is bound, so the failures above
    // leave `device` as it was.
    device.Reset();
    return device.Attach(filter.Get(), graph, name);
}

void PrepareMovieLists(const char* name, GraphController& controller, ClipList& video, ClipList& audio,
                       bool trace_mismatch, bool details, EFilter* video_stream, EFilter* audio_stream) {
    const Timecode video_length = video.GetDuration(), audio_length = audio.GetDuration();
    // A mismatch is only traced and loading goes on: with 250 video and 260 audio frames the
    // controller gets 250.
    if (trace_mismatch && video_length != audio_length)
        TracePrintf("%s duration mismatch, audio: %d, video: %d\n", name, static_cast<int>(audio_length),
                    static_cast<int>(video_length));
    controller.SetPositions(video_length);
    TracePrintf("%s: load video clips\n", name);
    video.PrepareTimes();
    video.Dump(details);
    if (video_stream)
        video_stream->LoadClips(&video);
    TracePrintf("%s: load audio clips\n", name);
    audio.PrepareTimes();
    audio.Dump(details);
    if (audio_stream)
        audio_stream->LoadClips(&audio);
}

}  // namespace fw
