/*
 * Lists the modules that the program ships and brings them into service at start. ShippedModules
 * turns the table of record functions into pointers, and both the registration and the first-start
 * pass walk that result in table order. A static initializer at the end hands StartModules to the
 * foundation, so nothing here calls it directly. StartModules puts the records on the process's
 * list before its other steps, because a library can be loaded by name only once its record is
 * there. Only the first start of a version goes on to run the registration entries, where a
 * failure is traced and reported without stopping the remaining modules.
 */
#include "app/modules.h"

#include <string>

#include "app/filters/filter_classes.h"
#include "app/foundation/media_component_probe.h"
#include "app/foundation/module_start.h"
#include "app/foundation/settings.h"
#include "capture/devices/caldor/caldor_library.h"
#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/devices/dv/dv_library.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "capture/devices/micromv/micromv_library.h"
#include "capture/devices/ferrox/ferrox_library.h"
#include "capture/devices/generic/generic_library.h"
#include "capture/devices/kanto/kanto_library.h"
#include "capture/devices/lumo/lumo_library.h"
#include "capture/devices/morvek/morvek_library.h"
#include "capture/devices/quillon/quillon_library.h"
#include "capture/devices/tessel/tessel_library.h"
#include "capture/devices/tivrel/tivrel_library.h"
#include "capture/devices/vr10/vr10_library.h"
#include "capture/devices/zoran/zoran_library.h"
#include "capture/engine/capture_engine.h"
#include "common/graph/egraph.h"
#include "common/graph/mpeg_audio_splitter.h"
#include "components/audioscene/audio_scene_analyzer.h"
#include "components/colour/colour_module.h"
#include "components/kal/kal_core_module.h"
#include "components/layer2/layer2_module.h"
#include "components/log/log_library.h"
#include "components/mtvexport/mtv_export.h"
#include "components/music/music_objects.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "components/redeye/redeye.h"
#include "components/transfx/transfx.h"
#include "components/scaler/scaler_module.h"
#include "components/spindra2/disk_test.h"
#include "components/writers/writers_module.h"
#include "components/goprenumber/gop_renumberer.h"
#include "components/wavesource/wave_source.h"
#include "components/wavetransform/wave_transform.h"
#include "components/mjpeg/mjpeg_encoder.h"
#include "components/mp3/mp3_encoder.h"
#include "components/mpeg4/mpeg4_filters.h"
#include "components/realmedia/realmedia_renderer.h"
#include "components/wavewriter/wave_writer.h"
#include "components/wmruntime/asf_writer.h"
#include "controls/module.h"
#include "disc/udf/kalvex.h"
#include "filters/ac3/ac3_module.h"
#include "filters/ac3/encoder/ac3_encoder_module.h"
#include "filters/audio/audio_converter_module.h"
#include "filters/audio/hub/audio_codec.h"
#include "filters/audio/lip_sync_filter.h"
#include "filters/audio/pcm_word_filter.h"
#include "filters/audio/wave_probe_filter.h"
#include "filters/capture/capture_filters_module.h"
#include "filters/devicefilters/device_filters.h"
#include "filters/demux/demux_module.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/mpeg_audio_decoder_filter.h"
#include "filters/mpegutil/splicer.h"
#include "filters/mpegutil/stream_sniffer.h"
#include "filters/sources/avi/avi_media_source.h"
#include "filters/sources/broker/media_manager.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "filters/sources/mpegclip/mpeg_media_source.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/sources/sink/sample_sink.h"
#include "filters/suite_audio/suite_audio.h"
#include "filters/suite_video/suite_video.h"
#include "filters/video/video_module.h"
#include "filters/videodecoder/decoder.h"
#include "disc/access/access_module.h"
#include "disc/access/burn_device_manager.h"
#include "disc/content/audio_reader.h"
#include "disc/content/content_module.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/multimedia/video_decoders.h"
#include "platform/object/trace.h"
#include "platform/system/component_categories.h"
#include "plugins/module.h"

namespace fw {

namespace {

using RecordFunction = const ModuleRecord& (*)();

// One line a module. The graph runtime comes first: other modules' registration entries reach
// the filter mapper through it.
constexpr RecordFunction kShippedModules[] = {
    &graph::RuntimeModule,
    &MultimediaModule,
    &DivxModule,
    &MpegAudioSplitterModule,
    &colour::ColourModule,
    &scaler::ScalerModule,
    &kal::KalCoreModule,
    &redeye::RedeyeModule,
    &transfx::TransfxModule,
    &tlvnlog::LogModule,
    &mpegvideo::EngineModule,
    &audrel::LibraryModule,
    &audrel::CompanionModule,
    &controls::Module,
    &sources::FrameTapModule,
    &sources::AviSourceModule,
    &sources::SourceBrokerModule,
    &sources::MpegClipSourceModule,
    &mpegfile::MpegFileSourceModule,
    &cutlist::CutListReaderModule,
    &cutlist::DiskIOSourceModule,
    &demux::DemuxModule,
    &mpegutil::StreamSnifferModule,
    &splice::SpliceLibraryModule,
    &mpeg::CodecModule,
    &mpeg::MpegAudioDecoderModule,
    &videodecoder::VideoDecoderModule,
    &dvfilter::DvCodecModule,
    &video::VideoFiltersModule,
    &video::SceneDetectModule,
    &video::VariSpeedModule,
    &video::FeedSourceModule,
    &audio::LipSyncModule,
    &audio::PcmWordModule,
    &audio::WaveProbeModule,
    &audioconv::AudioConverterModule,
    &audiohub::SoundHubModule,
    &ac3::Ac3DecoderModule,
    &ac3enc::Ac3EncoderModule,
    &ac3enc::Ac3StereoEncoderModule,
    &suitevideo::SuiteVideoModule,
    &suiteaudio::SuiteAudioModule,
    &writers::WritersModule,
    &goprenumber::GopRenumbererModule,
    &wavewriter::WaveWriterModule,
    &wmruntime::AsfWriterModule,
    &mpeg4::DivxEncoderModule,
    &mpeg4::Mpeg4Module,
    &mjpeg::MjpegModule,
    &realmedia::RealMediaModule,
    &wavetransform::WaveTransformModule,
    &mtvexport::MtvExportModule,
    &spindra2::DiskTestModule,
    &MediaComponentProbeModule,
    &plugins::VideoRackModule,
    &plugins::AudioRackModule,
    &wavesource::WaveSourceModule,
    &audioscene::AudioSceneModule,
    &kalvex::KalvexModule,
    &disc::AccessModule,
    &disc::DeviceManagerModule,
    &disc::content::ContentModule,
    &disc::content::AudioReaderModule,
    &ComponentCategoriesModule,
    &capture::EngineModule,
    &capture::GenericCaptureModule,
    &capture::KantoCaptureModule,
    &capture::CaldorCaptureModule,
    &capture::LumoCaptureModule,
    &capture::QuillonCaptureModule,
    &capture::TesselCaptureModule,
    &capture::Vr10CaptureModule,
    &audio::AvSynchModule,
    &capturefilters::CaptureFiltersModule,
    &mp3::Mp3EncoderModule,
    &capturefilters::DivxAviWriterModule,
    &music::MusicEngineModule,
    &devicefilters::DeviceFiltersModule,
    &capture::ZoranCaptureModule,
    &capture::FerroxCaptureModule,
    &capture::MorvekCaptureModule,
    &capture::TivrelCaptureModule,
    &capture::CirrusCaptureModule,
    &capture::DvCaptureModule,
    &capture::MicroMvCaptureModule,
    &firewire::FirewireModule,
};

// FindEntry looks the entry up by this exact text, so a module that exports it under any other
// spelling counts as having none.
constexpr char kRegisterEntry[] = "DllRegisterServer";
using RegisterServerFunction = HRESULT (*)();

// Runs the module's registration entry; a module without one has nothing to record.
bool RegisterServer(const ModuleRecord& module) {
    // The cast fixes the signature: an entry found under this name must take no arguments and
    // return an HRESULT, as the call below goes through that type unchecked.
    const auto entry = reinterpret_cast<RegisterServerFunction>(FindEntry(module, kRegisterEntry));
    // A missing entry counts as success, so it does not turn the result of StartModules to false.
    if (entry == nullptr)
        return true;
    const HRESULT hr = entry();
    // FAILED tests the sign bit only. S_FALSE (1) therefore passes as registered, while E_FAIL
    // (0x80004005) is traced and gives false.
    if (FAILED(hr)) {
        // The %s below needs null-terminated text, which this string provides and keeps alive
        // through the call.
        const std::string name(module.file_name);
        TracePrintf("StartModules - %s did not register (0x%08X)\n", name.c_str(), static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

}  // namespace

// Each call builds a new vector from the constant table, so two calls give the same records in the
// same order and a caller may change its own copy freely.
std::vector<const ModuleRecord*> ShippedModules() {
    std::vector<const ModuleRecord*> modules;
    modules.reserve(std::size(kShippedModules));
    // The record functions run here, not when the table is initialized. Their results are kept by
    // address, so each must return a reference to a record that outlives the call, never to a
    // local.
    for (RecordFunction record : kShippedModules)
        modules.push_back(&record());
    return modules;
}

// Calling this again repeats the whole walk and sets the class table again, so a second call needs
// no guard of its own.
void RegisterShippedModules() {
    for (const ModuleRecord* module : ShippedModules())
        RegisterModule(*module);
    // The program's own filters are created by class id before any module is asked.
    EFilter::SetDefaultClassTable(&OwnFilterClasses());
}

// Runs in two parts: the steps up to the version check happen on every start, those after it only
// on the first start of a version. `settings` must be loaded by then, because the check is
// answered from it.
bool StartModules(Settings& settings) {
    // This must stay first: the registration entries run below may need other shipped modules, and
    // those can be found only once they are listed.
    RegisterShippedModules();
    // The machine's own video capture devices join the simulated ones that tests plug in.
    firewire::ListFirewireDevices();
    // This stands above the early return because the switch belongs to the running process and is
    // needed on later starts too.
    graph::EnableSystemVideoDevices(true);
    // True here means only that nothing failed: on a later start no registration entry has been
    // run at all.
    if (!settings.IsFirstStartOfVersion())
        return true;

    // The call stands to the left of && so that it runs even after a failure. With the operands
    // swapped, the first false would skip every module after it. If the second of three modules
    // fails, the flag goes true, false, false, and all three entries have still run.
    bool registered = true;
    for (const ModuleRecord* module : ShippedModules())
        registered = RegisterServer(*module) && registered;
    // A codec whose module is not shipped is traced there and left out of the driver tables.
    settings.RegisterCodecs();
    // Covers the modules' entries only; the outcome of RegisterCodecs does not enter into it.
    return registered;
}

namespace {

// The application starts the modules through the foundation, as it stands below this list.
[[maybe_unused]] const bool kModuleStartInstalled = (InstallModuleStart(&StartModules), true);

}  // namespace

}  // namespace fw
