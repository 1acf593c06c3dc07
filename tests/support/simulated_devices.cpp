/*
 * Describes the simulated capture devices in a table of models and plugs them into the device
 * lists that graphs are built from. Plugging one in makes a shared state, files it under a new
 * number and registers a record for the capture filter and for whatever crossbar, tuner and sound
 * devices the model has. The records carry that number, and a filter loaded from one gets back to
 * the state through FromBag. The state logs calls, hands out failures asked for in advance, and
 * keeps driver records and delivered bytes under one mutex. Unplugging removes the records, while
 * filters holding the state may go on using it.
 */
#include "support/simulated_devices.h"

#include <array>
#include <cstdlib>
#include <map>

#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"
#include "support/simulated_signal.h"

namespace fw::test {
namespace {

// Frame times in units of 100 nanoseconds, as DirectShow counts them: 10,000,000 * 1001 / 30000 is
// 333,666.7, rounded to 333667 for 29.97 pictures a second, and 10,000,000 / 25 is 400000.
constexpr LONGLONG kNtscInterval = 333667;
constexpr LONGLONG kPalInterval = 400000;

// The height and the interval belong together: 480 lines go with the NTSC interval, 576 and 288
// with the PAL one. A new row should keep to that pairing.
std::vector<SimulatedVideoFormat> CameraFormats() {
    return {{MEDIASUBTYPE_YUY2, 720, 480, kNtscInterval},
            {MEDIASUBTYPE_YUY2, 640, 480, kNtscInterval},
            {MEDIASUBTYPE_YUY2, 720, 576, kPalInterval},
            {MEDIASUBTYPE_YUY2, 352, 288, kPalInterval}};
}

// Both sizes fit in the 352x288 that the small card's model gives as its largest picture.
std::vector<SimulatedVideoFormat> SmallCardFormats() {
    return {{MEDIASUBTYPE_YUY2, 352, 288, kPalInterval}, {MEDIASUBTYPE_YUY2, 320, 240, kNtscInterval}};
}

std::vector<SimulatedVideoFormat> MjpegFormats() {
    return {{MEDIASUBTYPE_MJPG, 720, 480, kNtscInterval},
            {MEDIASUBTYPE_MJPG, 720, 576, kPalInterval},
            {MEDIASUBTYPE_MJPG, 640, 480, kNtscInterval}};
}

// A mask of AnalogVideo flags, one bit to a standard, so sets are joined with |. Models without an
// analog decoder setting, such as the cameras, have 0 in this place.
constexpr LONG kAllStandards =
    AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B | AnalogVideo_PAL_M | AnalogVideo_PAL_N;
// The MPEG boxes' decoders also take SECAM L.
constexpr LONG kBoxStandards = kAllStandards | AnalogVideo_SECAM_L;

// A card's picture controls, brightness first, as (minimum, maximum, default).
std::vector<SimulatedProcAmp> CardProcAmp(std::vector<std::array<LONG, 3>> ranges) {
    // The property number is the row's position, counted from 0, and DirectShow numbers
    // brightness, contrast, hue, saturation and sharpness 0 to 4. The rows must therefore stay in
    // that order with none left out. The step is 1 throughout.
    std::vector<SimulatedProcAmp> amps;
    LONG property = 0;
    for (const auto& range : ranges)
        amps.push_back({property++, range[0], range[1], 1, range[2]});
    return amps;
}
std::vector<SimulatedProcAmp> KantoProcAmp() {
    // By position, contrast is the second row, from -128 to 127 with 71 as default, and saturation
    // the fourth, with 64. There is no fifth row, so these cards have no sharpness.
    return CardProcAmp({{0, 255, 128}, {-128, 127, 71}, {-128, 127, 0}, {-128, 127, 64}});
}
std::vector<SimulatedProcAmp> TesselProcAmp() {
    return CardProcAmp({{0, 255, 128}, {0, 63, 32}, {0, 127, 64}, {0, 63, 32}, {0, 15, 2}});
}
// The USB boxes' crossbar: a spare composite input, the tuner, composite, S-Video, then the tuner's
// and the line's sound.
std::vector<SimulatedCrossbarPin> TesselInputs() {
    // The second number is the index of the related pin in this same list. The tuner at 1 names
    // its sound at 4, and 4 names 1 back; both composites and S-Video share the line sound at 5,
    // which can name only one of them, 2. Moving a row means renumbering these.
    return {{PhysConn_Video_Composite, 5}, {PhysConn_Video_Tuner, 4}, {PhysConn_Video_Composite, 5},
            {PhysConn_Video_SVideo, 5},    {PhysConn_Audio_Tuner, 1}, {PhysConn_Audio_Line, 2}};
}
std::vector<SimulatedVideoFormat> Vr10Formats() {
    // All three sizes have the shape 4:3 in square pixels: 640x480, 720x540 and 768x576. The
    // largest is also the limit given in the model's row.
    return {{MEDIASUBTYPE_MJPG, 640, 480, kNtscInterval},
            {MEDIASUBTYPE_MJPG, 720, 540, kPalInterval},
            {MEDIASUBTYPE_MJPG, 768, 576, kPalInterval}};
}

// Here the properties are named, so the order of the rows does not matter, unlike in CardProcAmp.
// The numbers are minimum, maximum, step and default.
std::vector<SimulatedProcAmp> UsualProcAmp() {
    return {{VideoProcAmp_Brightness, 0, 255, 1, 128},
            {VideoProcAmp_Contrast, 0, 127, 1, 64},
            {VideoProcAmp_Hue, -180, 180, 1, 0},
            {VideoProcAmp_Saturation, 0, 200, 1, 100}};
}


// Composite on input 0, S-Video on 1, line sound on 2.
std::vector<SimulatedCrossbarPin> ZoranCrossbarInputs() {
    return {{PhysConn_Video_Composite, 2}, {PhysConn_Video_SVideo, 2}, {PhysConn_Audio_Line, 0}};
}
// Composite, S-Video, then a second composite or the tuner, and their two sound inputs.
std::vector<SimulatedCrossbarPin> FerroxCrossbarInputs(bool tuner) {
    // The tuner takes the place of the second composite and of its line sound, so both forms have
    // five inputs and the related numbers hold for either: input 2 goes with 4, inputs 0 and 1
    // with 3.
    return {{PhysConn_Video_Composite, 3},
            {PhysConn_Video_SVideo, 3},
            {tuner ? PhysConn_Video_Tuner : PhysConn_Video_Composite, 4},
            {PhysConn_Audio_Line, 0},
            {tuner ? PhysConn_Audio_Tuner : PhysConn_Audio_Line, 2}};
}
std::vector<SimulatedCrossbarPin> ZoranCrossbarOutputs() {
    // These related numbers count among the outputs, not the inputs: the video output 0 and the
    // sound output 1 name each other.
    return {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}};
}

// clang-format off
const std::vector<SimulatedModel> kModels{
    {"camera", "Simulated USB Camera", "A plain camera with a microphone", StreamKind::kRaw, CameraFormats(), 720,
     576, true, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_F00D&PID_0001"}},
    {"card", "Simulated Analog Capture Card", "A TV card with a tuner, two composite inputs and S-Video",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     {{PhysConn_Video_Tuner, 4}, {PhysConn_Video_Composite, 5}, {PhysConn_Video_Composite, 5},
      {PhysConn_Video_SVideo, 5}, {PhysConn_Audio_Tuner, 0}, {PhysConn_Audio_Line, 1}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, true, UsualProcAmp(),
     {"PCI\\VEN_F00D&DEV_7130"}},
    {"small-card", "Simulated Small Capture Card", "A capture card whose pictures are at most 352x288",
     StreamKind::kRaw, SmallCardFormats(), 352, 288, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B,
     {{PhysConn_Video_Composite, 1}, {PhysConn_Audio_Line, 0}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, false, UsualProcAmp(),
     {"PCI\\VEN_F00D&DEV_7131"}},
    {"mjpeg-camera", "Simulated MJPEG Camera", "A camera that compresses its pictures itself, with a microphone",
     StreamKind::kMjpeg, MjpegFormats(), 720, 576, true, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_F00D&PID_0002"}},
    {"dvcam", "Simulated DV Camcorder", "A DV camcorder with its tape, whose sound is in the DV stream",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\F00D&DV_CAMCORDER"}},
    // Analog cards with an MJPEG codec in the capturer: composite and S-Video on a crossbar.
    {"zoran-pelko80", "Talverne Pelko 80", "An analog capture box: composite, S-Video and line sound",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"USB\\VID_F00D&PID_0A80"},
     {}, {}, {}, "Talverne Pelko 80 Audio", SimulatedDriverSet::kNone, true},
    {"zoran-corbel", "Talverne Corbel", "An analog capture card: composite, S-Video and line sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_0C0B"},
     {}, {}, {}, "Talverne Corbel Audio", SimulatedDriverSet::kNone, true},
    {"zoran-selvi", "Talverne SELVI", "An analog capture card: composite, S-Video and line sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_05E1"},
     {}, {}, {}, "Talverne SELVI Audio", SimulatedDriverSet::kNone, true},
    {"zoran-selvi2", "Talverne SELVI 2", "An analog capture card: composite, S-Video and line sound",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, AnalogVideo_NTSC_M | AnalogVideo_PAL_B | AnalogVideo_SECAM_B,
     ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_05E2"},
     {}, {}, {}, "Talverne SELVI 2 Audio", SimulatedDriverSet::kNone, true},
    // The analog cards and boxes of the card libraries, as their drivers present them.
    {"caldor", "Talverne Lumo Stereo BDA Analog", "A TV receiver: tuner, TV sound decoder, composite and S-Video",
     StreamKind::kRaw, CameraFormats(), 720, 576, false, kAllStandards,
     {{PhysConn_Video_Tuner, 3}, {PhysConn_Video_Composite, 4}, {PhysConn_Video_SVideo, 4}, {PhysConn_Audio_Tuner, 0},
      {PhysConn_Audio_Line, 1}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, true,
     CardProcAmp({{0, 255, 128}, {-128, 127, 68}, {-128, 127, 0}, {-128, 127, 64}, {-8, 7, 0}}),
     {"PCI\\VEN_F00D&DEV_7134"}, "Talverne Lumo Stereo BDA Analog Xbar", "Talverne Lumo Stereo BDA Analog TV Tuner",
     "Talverne Lumo Stereo BDA Analog TV Audio", "Talverne BDA Analog Audio Capture"},
    {"kanto", "Talverne Kanto Capture", "A capture card with its own sound, S-Video and composite", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, kAllStandards, {{PhysConn_Video_SVideo, -1}, {PhysConn_Video_Composite, -1}},
     {{PhysConn_Video_VideoDecoder, -1}}, false, KantoProcAmp(), {"PCI\\VEN_F00D&DEV_7150"}, "Talverne Kanto Crossbar",
     {}, {}, {}, SimulatedDriverSet::kKantoCard},
    {"sorrel", "Talverne Sorrel Capture", "A capture card whose sound is a separate device", StreamKind::kRaw,
     CameraFormats(), 720, 576, false, kAllStandards, {{PhysConn_Video_SVideo, -1}, {PhysConn_Video_Composite, -1}},
     {{PhysConn_Video_VideoDecoder, -1}}, false, KantoProcAmp(), {"PCI\\VEN_F00D&DEV_7151"}, "Talverne Sorrel Crossbar",
     {}, {}, "Talverne Sorrel Audio", SimulatedDriverSet::kKantoCard},
    {"vr10plus-b", "Talverne VR10plus-B", "The family's third card, with separate sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, false, kAllStandards, {{PhysConn_Video_SVideo, -1}, {PhysConn_Video_Composite, -1}},
     {{PhysConn_Video_VideoDecoder, -1}}, false, KantoProcAmp(), {"PCI\\VEN_F00D&DEV_7152"},
     "Talverne VR10plus-B Crossbar", {}, {}, "Talverne VR10plus-B Audio", SimulatedDriverSet::kKantoCard},
    {"quillon", "Talverne Systems Clipcase Deluxe Device", "A USB box: composite and S-Video, sound on the box",
     StreamKind::kRaw, CameraFormats(), 720, 576, true, kAllStandards,
     {{PhysConn_Video_Composite, -1}, {PhysConn_Video_SVideo, -1}}, {{PhysConn_Video_VideoDecoder, -1}}, false,
     CardProcAmp({{-128, 127, 0}, {-128, 127, 0}, {-128, 127, 0}, {-128, 127, 0}, {-1, 2, 0}}),
     {"USB\\VID_F00D&PID_0151"}, "Talverne Systems Clipcase Deluxe Crossbar", {}, {}, {},
     SimulatedDriverSet::kQuillonBox},
    {"pelko90", "Brisca Pelko90", "A USB box with a separate sound device and its mixer", StreamKind::kRaw,
     CameraFormats(), 720, 576, false, kAllStandards, TesselInputs(),
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, false, TesselProcAmp(),
     {"USB\\VID_F00D&PID_0152"}, "Brisca Pelko90 Crossbar", {}, {}, "Brisca Pelko90 Audio Device"},
    {"lumo-usb2", "Lumo USB2", "A USB TV device: tuner, composite and S-Video, separate sound", StreamKind::kRaw,
     CameraFormats(), 720, 576, false, kAllStandards, TesselInputs(),
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, true, TesselProcAmp(),
     {"USB\\VID_F00D&PID_0153"}, "Lumo USB2 2821 Crossbar", "Lumo USB2 2821 TVTuner", {}, "Lumo USB2 2821 Audio"},
    {"lumo-tv", "Talverne WDM Lumo Video Capture", "A TV card: S-Video, tuner and composite", StreamKind::kRaw,
     CameraFormats(), 720, 576, true, kAllStandards,
     {{PhysConn_Video_SVideo, 4}, {PhysConn_Video_Tuner, 3}, {PhysConn_Video_Composite, 4}, {PhysConn_Audio_Tuner, 1},
      {PhysConn_Audio_Line, 0}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, true,
     CardProcAmp({{0, 255, 127}, {0, 255, 127}, {0, 255, 127}, {0, 255, 127}, {0, 3, 0}}), {"PCI\\VEN_F00D&DEV_7160"},
     "Talverne WDM Lumo Crossbar", "Talverne WDM Lumo Analog Tuner", "Talverne WDM Lumo TvAudio", {},
     SimulatedDriverSet::kNone, true},
    {"vr10", "Talverne VRxx MJPEG Capture Filter", "A card that compresses to Motion-JPEG, with a preview pin",
     StreamKind::kMjpeg, Vr10Formats(), 768, 576, false, kAllStandards,
     {{PhysConn_Video_Composite, 3}, {PhysConn_Video_SVideo, 3}, {PhysConn_Video_Composite, 3},
      {PhysConn_Audio_Line, 0}},
     {{PhysConn_Video_VideoDecoder, 1}, {PhysConn_Audio_AudioDecoder, 0}}, false,
     CardProcAmp({{0, 255, 128}, {0, 255, 128}, {0, 255, 128}, {0, 255, 128}, {0, 255, 128}}),
     {"PCI\\VEN_11DE&DEV_6057&SUBSYS_7EFEF00D"}, {}, {}, {}, "Talverne VR10 Audio", SimulatedDriverSet::kNone, true},
    // The USB MPEG box, its encoder set through its driver's records.
    {"clipcase-usb", "Talverne Systems Clipcase USB Device", "A USB box with an MPEG encoder: composite and S-Video",
     StreamKind::kMpeg, {}, 720, 576, false, kBoxStandards, ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false,
     UsualProcAmp(), {"USB\\VID_F00D&PID_C11B"}, "Talverne Systems Clipcase USB Crossbar", {}, {}, {},
     SimulatedDriverSet::kNone, false, SimulatedDriver::kMorvek, 64, 0x02003000},
    {"clipcase-usb-old", "Talverne Systems Clipcase USB Device", "The USB MPEG box with its first firmware",
     StreamKind::kMpeg, {}, 720, 576, false, kBoxStandards, ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false,
     UsualProcAmp(), {"USB\\VID_F00D&PID_C11A"}, "Talverne Systems Clipcase USB Crossbar", {}, {}, {},
     SimulatedDriverSet::kNone, false, SimulatedDriver::kMorvek, 64, 0x020022FF},
    // The hardware-encoder USB devices: composite, S-Video and a second composite or the tuner.
    {"ondo20", "Talverne Ondo20", "A USB capture box with an MPEG encoder", StreamKind::kMpeg, {}, 720, 576, false,
     kBoxStandards, FerroxCrossbarInputs(false), ZoranCrossbarOutputs(), false, UsualProcAmp(),
     {"USB\\VID_F00D&PID_0D20"}, "Talverne Ondo20 Crossbar", {}, {}, {}, SimulatedDriverSet::kNone, false,
     SimulatedDriver::kFerrox, 2},
    {"harrow", "Talverne Lumo Deluxe USB", "A USB TV box with an MPEG encoder", StreamKind::kMpeg, {}, 720, 576, false,
     kBoxStandards, FerroxCrossbarInputs(true), ZoranCrossbarOutputs(), true, UsualProcAmp(),
     {"USB\\VID_F00D&PID_0D21"}, "Talverne Lumo Deluxe USB Crossbar", "Talverne Lumo Deluxe USB Tuner",
     "Talverne Lumo Deluxe USB TV Audio", {}, SimulatedDriverSet::kNone, false, SimulatedDriver::kFerrox, 1},
    {"vantry", "HARWIN TAMSA AV-IN USB", "A USB capture box with an MPEG encoder and two composite inputs",
     StreamKind::kMpeg, {}, 720, 576, false, kBoxStandards, FerroxCrossbarInputs(false), ZoranCrossbarOutputs(), false,
     UsualProcAmp(), {"USB\\VID_F00D&PID_0D22"}, "HARWIN TAMSA AV-IN USB Crossbar", {}, {}, {},
     SimulatedDriverSet::kNone, false, SimulatedDriver::kFerrox, 3},
    // The MPEG-encoder cards of the second family: composite and S-Video.
    {"ravel200", "Ravel 200", "A capture station with an MPEG encoder", StreamKind::kMpeg, {}, 720, 576, false,
     kBoxStandards, ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"PCI\\VEN_F00D&DEV_0200"},
     "Ravel200 Crossbar", {}, {}, {}, SimulatedDriverSet::kNone, false, SimulatedDriver::kTivrel, 0},
    {"pelko100", "Pelko 100", "A USB box with an MPEG encoder of the full range", StreamKind::kMpeg, {}, 720, 576,
     false, kBoxStandards, ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(),
     {"USB\\VID_F00D&PID_0100"}, "Pelko100 Crossbar", {}, {}, {}, SimulatedDriverSet::kNone, false,
     SimulatedDriver::kTivrel, 2},
    {"brisca-pelko", "Brisca Pelko", "A USB box with an MPEG encoder", StreamKind::kMpeg, {}, 720, 576, false,
     kBoxStandards, ZoranCrossbarInputs(), ZoranCrossbarOutputs(), false, UsualProcAmp(), {"USB\\VID_F00D&PID_0101"},
     "Brisca Pelko Crossbar", {}, {}, {}, SimulatedDriverSet::kNone, false, SimulatedDriver::kTivrel, 0},
    // The Cirrus USB boxes: one driver source filter, found by the box's USB product.
    {"pelkob", "Cirrus Logic USB-DVR2 Source", "A USB MPEG box", StreamKind::kMpeg, {}, 720, 576, false, 0, {}, {},
     false, UsualProcAmp(), {"USB\\VID_0A6F&PID_0205"}, {}, {}, {}, {}, SimulatedDriverSet::kNone, false,
     SimulatedDriver::kCirrus, 2},
    {"wickam", "Cirrus Logic USB-DVR2 Source", "A USB MPEG box with registers of its own", StreamKind::kMpeg, {}, 720,
     576, false, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_0A6F&PID_0302"}, {}, {}, {}, {},
     SimulatedDriverSet::kNone, false, SimulatedDriver::kCirrus, 2},
    {"clipcase-b", "Cirrus Logic USB-DVR2 Source", "A USB MPEG box with audio gains", StreamKind::kMpeg, {}, 720, 576,
     false, 0, {}, {}, false, UsualProcAmp(), {"USB\\VID_0A6F&PID_0204"}, {}, {}, {}, {},
     SimulatedDriverSet::kNone, false, SimulatedDriver::kCirrus, 2},
    {"dv-camcorder", "FireWire DV Camera and VCR", "A DV camcorder on IEEE 1394, its sound in the DV stream",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\VEN_00A0B1&MOD_000001"}},
    {"dv-pal", "FireWire DV Camera and VCR", "A PAL DV camcorder on IEEE 1394, its sound in the DV stream",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\VEN_00A0B1&MOD_000004"}},
    {"dv-ntsc", "FireWire DV Camera and VCR", "An NTSC DV camcorder on IEEE 1394, its sound in the DV stream",
     StreamKind::kDvTape, {}, 720, 480, false, 0, {}, {}, false, {}, {"1394\\VEN_00A0B1&MOD_000005"}},
    {"dvcam-capture", "DVcam Capture", "A DV camcorder whose own driver lists it only by this name",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\VEN_00A0B3&MOD_000003"}},
    {"clipcase", "FireWire DV Camera and VCR", "The Clipcase DV box, which turns analog video into DV",
     StreamKind::kDvTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\VEN_00308D&MOD_08A001"}},
    {"micromv", "FireWire AV/C Tape Subunit Device", "A MicroMV camcorder, whose tape holds an MPEG-2 transport stream",
     StreamKind::kTsTape, {}, 720, 576, false, 0, {}, {}, false, {}, {"1394\\VEN_00A0B2&MOD_000002"}},
};
// clang-format on

std::mutex g_plugged_mutex;
// Guarded by g_plugged_mutex. The pointers are weak, so the registry keeps no state alive; the
// plugged device and the filters bound to it do that.
std::map<LONG, std::weak_ptr<SimulatedDeviceState>> g_plugged;
// Counts up and is not wound back on unplugging, so the number in an old record does not lead to a
// device plugged in later.
LONG g_next_number = 1;

}  // namespace

// The twins' class table, in the simulated filters' file.
extern const ModuleRecord kSimulatedModule;

const std::vector<SimulatedModel>& SimulatedModels() { return kModels; }

// The match is exact, and the first row wins. Keys differ from row to row but friendly names
// repeat: "Cirrus Logic USB-DVR2 Source" finds "pelkob", so "wickam" and "clipcase-b" can be
// reached only by key. Gives null when nothing matches.
const SimulatedModel* FindSimulatedModel(std::string_view key_or_name) {
    for (const SimulatedModel& model : kModels)
        if (model.key == key_or_name || model.friendly_name == key_or_name)
            return &model;
    return nullptr;
}

SimulatedDeviceState::SimulatedDeviceState(const SimulatedModel& model_, std::string source_)
    : model(model_), source(std::move(source_)) {}

// Logs the call, then answers with the first waiting failure whose prefix the call begins with, or
// S_OK. A failure is used up by one call: after FailNext("IAMCrossbar::Route(0", E_FAIL),
// Route(0,2) fails and the same call made again goes through. A failed call is in the log as well.
HRESULT SimulatedDeviceState::Call(const std::string& call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(call);
    // Written under the same lock as the name, so entry i of the times belongs to entry i of the
    // calls.
    _call_times.push_back(Clock::TickMs64());
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        // Searching backward from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        if (call.rfind(it->first, 0) == 0) {
            // Erasing ends the iterator's life, so the result is taken out first and the loop is
            // left at once.
            const HRESULT result = it->second;
            _failures.erase(it);
            return result;
        }
    }
    return S_OK;
}

// Returns a copy, so the caller can go through it while filters on other threads add calls.
std::vector<std::string> SimulatedDeviceState::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

std::vector<uint64_t> SimulatedDeviceState::CallTimes() const {
    std::lock_guard lock(_mutex);
    return _call_times;
}

// Both lists are emptied together to keep them paired. Failures still waiting stay; ClearFailures
// drops those.
void SimulatedDeviceState::ClearCalls() {
    std::lock_guard lock(_mutex);
    _calls.clear();
    _call_times.clear();
}

// Failures add up: two with the same prefix fail the next two matching calls, in the order they
// were added.
void SimulatedDeviceState::FailNext(std::string prefix, HRESULT result) {
    std::lock_guard lock(_mutex);
    _failures.emplace_back(std::move(prefix), result);
}

// An empty result means either no record or one stored with no bytes; HasRecord tells the two
// apart.
std::vector<BYTE> SimulatedDeviceState::Record(REFGUID set, ULONG id) const {
    std::lock_guard lock(_mutex);
    for (const auto& [key, bytes] : _records)
        if (key.first == set && key.second == id)
            return bytes;
    return {};
}

bool SimulatedDeviceState::HasRecord(REFGUID set, ULONG id) const {
    std::lock_guard lock(_mutex);
    for (const auto& [key, bytes] : _records)
        if (key.first == set && key.second == id)
            return true;
    return false;
}

// Keeps one record for a pair of set and id. Record and HasRecord stop at the first match, so a
// second entry for the pair would never be read; a new value has to replace the old one in place.
void SimulatedDeviceState::StoreRecord(REFGUID set, ULONG id, std::vector<BYTE> bytes) {
    std::lock_guard lock(_mutex);
    for (auto& [key, stored] : _records)
        if (key.first == set && key.second == id) {
            stored = std::move(bytes);
            return;
        }
    _records.push_back({{set, id}, std::move(bytes)});
}

// The whole setting is copied under the lock, so a reader does not get a mixture of old and new
// fields while SetAsk runs.
SimulatedMpegAsk SimulatedDeviceState::Ask() const {
    std::lock_guard lock(_mutex);
    return _ask;
}

void SimulatedDeviceState::SetAsk(const SimulatedMpegAsk& ask) {
    std::lock_guard lock(_mutex);
    _ask = ask;
}

std::vector<BYTE> SimulatedDeviceState::Delivered() const {
    std::lock_guard lock(_mutex);
    return _delivered;
}

// Adds to the end, so Delivered gives the stream in the order of the calls. The bytes are copied,
// and the caller may reuse its buffer once this returns.
void SimulatedDeviceState::AppendDelivered(const BYTE* data, size_t size) {
    std::lock_guard lock(_mutex);
    _delivered.insert(_delivered.end(), data, data + size);
}

// Decodes the source on first use and then hands out the same signal. The lock is held throughout,
// so a second caller waits for the first decoding instead of starting its own; other calls on this
// state, logging included, wait as well.
std::shared_ptr<const SimulatedSignal> SimulatedDeviceState::SourceSignal(std::string* error) {
    std::lock_guard lock(_mutex);
    // A kept error text counts as an answer too, so a source that failed with a message is not
    // decoded again.
    if (!_source_signal && _source_error.empty()) {
        // The pictures are kept whole, so a long file plays only its start.
        constexpr double kMostSeconds = 15;
        _source_signal = SimulatedSignal::Decode(source, kMostSeconds, &_source_error);
    }
    // The text is written only on failure; after a success the caller's string is as it was.
    if (!_source_signal && error)
        *error = _source_error;
    return _source_signal;
}

void SimulatedDeviceState::ClearFailures() {
    std::lock_guard lock(_mutex);
    _failures.clear();
}

SimulatedDevice::SimulatedDevice(const SimulatedModel& model, std::string source)
    : _state(std::make_shared<SimulatedDeviceState>(model, std::move(source))) {
    // The class table goes in before the device records, which name classes by CLSID and can be
    // bound as soon as they are listed.
    RegisterModule(kSimulatedModule);
    {
        // The lock covers only the numbering and the entry in the map, and is released before the
        // graph's registration is called. The state is in the map by then, so a filter made from a
        // fresh record finds it.
        std::lock_guard lock(g_plugged_mutex);
        _number = g_next_number++;
        g_plugged[_number] = _state;
    }
    // Registers one device record. Its "SimulatedDevice" property is the link back: FromBag reads
    // the number from it when the filter is loaded. The returned key is kept so that Unplug can
    // take the record out again.
    const auto record = [this, &model](REFCLSID category, std::string name, REFCLSID clsid) {
        graph::DeviceRecord device;
        device.category = category;
        device.friendly_name = Utf8ToUtf16(name);
        device.clsid = clsid;
        device.properties.emplace_back(u"Description", COleVariant(model.description));
        device.properties.emplace_back(u"SimulatedDevice", COleVariant(_number));
        _keys.push_back(graph::RegisterDevice(device));
    };
    // The two kinds of tape camcorder have filter classes of their own; raw, MJPEG and MPEG models
    // share the capture filter.
    record(CLSID_VideoInputDeviceCategory, std::string(model.friendly_name),
           model.kind == StreamKind::kDvTape   ? CLSID_SimulatedDvCamcorder
           : model.kind == StreamKind::kTsTape ? CLSID_SimulatedMicroMvCamcorder
                                               : CLSID_SimulatedCaptureFilter);
    // A model without a name for the part gets one made from its friendly name, so "card" lists
    // "Simulated Analog Capture Card Crossbar" and "Simulated Analog Capture Card Tuner". The
    // suffix brings its own leading space.
    const auto named = [&model](std::string_view name, const char* suffix) {
        return name.empty() ? std::string(model.friendly_name) + suffix : std::string(name);
    };
    if (!model.crossbar_inputs.empty())
        record(AM_KSCATEGORY_CROSSBAR, named(model.crossbar_name, " Crossbar"), CLSID_SimulatedCrossbar);
    if (model.tuner)
        record(AM_KSCATEGORY_TVTUNER, named(model.tuner_name, " Tuner"), CLSID_SimulatedTuner);
    // TV sound and the separate sound device have no made-up name: an empty name here means that
    // the model has no such device, even when it has a tuner.
    if (!model.tv_audio_name.empty())
        record(AM_KSCATEGORY_TVAUDIO, std::string(model.tv_audio_name), CLSID_SimulatedTvAudio);
    if (!model.audio_device_name.empty()) {
        // The same sound device is listed under both categories, so a search of either finds it.
        // That makes two records and two keys.
        for (REFCLSID category : {CLSID_AudioInputDeviceCategory, CLSID_WdmAudioDeviceCategory}) {
            graph::DeviceRecord device;
            device.category = category;
            device.friendly_name = Utf8ToUtf16(std::string(model.audio_device_name));
            device.clsid = CLSID_SimulatedCaptureFilter;
            device.properties.emplace_back(u"SimulatedDevice", COleVariant(_number));
            // The class is the one used for ordinary video records, so this property is what marks
            // the record as sound only.
            device.properties.emplace_back(kSimulatedAudioOnlyProperty, COleVariant(LONG(1)));
            _keys.push_back(graph::RegisterDevice(device));
        }
    }
    // The key is kept for Unplug, which takes 0 to mean that there is nothing to remove.
    _hardware_key = graph::AddHardwareIds(model.hardware_ids);
}

SimulatedDevice::~SimulatedDevice() { Unplug(); }

// May be called more than once, and the destructor calls it after an explicit Unplug: the keys are
// cleared, the hardware key is set to 0, and erasing a number that is gone does nothing.
void SimulatedDevice::Unplug() {
    for (int key : _keys)
        graph::UnregisterDevice(key);
    _keys.clear();
    if (_hardware_key) {
        graph::RemoveHardwareIds(_hardware_key);
        _hardware_key = 0;
    }
    std::lock_guard lock(g_plugged_mutex);
    // From here on Find gives null for this number, so a filter loaded later gets no state. One
    // that already holds the state keeps it.
    g_plugged.erase(_number);
}

// Null stands both for a number not in the map and for a state that nobody holds any more.
std::shared_ptr<SimulatedDeviceState> SimulatedDevice::Find(LONG number) {
    std::lock_guard lock(g_plugged_mutex);
    const auto found = g_plugged.find(number);
    return found == g_plugged.end() ? nullptr : found->second.lock();
}

std::shared_ptr<SimulatedDeviceState> SimulatedDevice::FromBag(IPropertyBag* bag, LONG* number) {
    if (!bag)
        return nullptr;
    COleVariant value;
    // IPropertyBag::Read takes the type set here as the type wanted. The result's type is checked
    // again below before lVal is read.
    value.vt = VT_I4;
    if (FAILED(bag->Read(u"SimulatedDevice", &value, nullptr)) || value.vt != VT_I4)
        return nullptr;
    // Set before the lookup, so the caller gets the number even when the device is no longer
    // plugged in. It is left alone when the bag has no such property.
    if (number)
        *number = value.lVal;
    return Find(value.lVal);
}

// Goes by key alone, not by friendly name. The map is ordered by number, so with two devices of
// one model the one plugged in first is found. Locking the weak pointer keeps the state alive
// while its model is compared.
std::shared_ptr<SimulatedDeviceState> SimulatedDevice::FindByModel(std::string_view key) {
    std::lock_guard lock(g_plugged_mutex);
    for (const auto& [number, state] : g_plugged)
        if (auto held = state.lock(); held && held->model.key == key)
            return held;
    return nullptr;
}

// Plugs in the devices listed in the variable, separated by commas, each with an optional source
// after "=". For example "camera=clip.avi,card" gives a camera playing clip.avi and a card with no
// source named. The devices stay plugged in as long as the caller keeps the returned vector.
std::vector<std::unique_ptr<SimulatedDevice>> PlugInFromEnvironment(std::string* error) {
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    const char* list = std::getenv("FW_SIMULATED_DEVICES");
    if (!list)
        return devices;
    std::string text(list);
    size_t start = 0;
    while (start < text.size()) {
        // With no comma left, find gives npos and the minimum makes it the text's end. For
        // "camera,card" the first item ends at 6 and the next starts at 7; that one ends at 11,
        // start becomes 12 and the loop stops.
        const size_t end = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, end - start);
        start = end + 1;
        // Doubled or trailing commas leave empty items, which are passed over and not reported as
        // unknown models.
        if (item.empty())
            continue;
        std::string source;
        if (const size_t equals = item.find('='); equals != std::string::npos) {
            // The source is copied out before the item is cut down to the model's name. It runs
            // from the first "=" to the next comma, so it may hold further "=" signs but no comma.
            source = item.substr(equals + 1);
            item.resize(equals);
        }
        const SimulatedModel* model = FindSimulatedModel(item);
        if (!model) {
            if (error)
                *error = "no simulated device model \"" + item + "\"";
            // One unknown name undoes the whole list: the devices made so far are destroyed with
            // the vector and so unplugged. An unset variable also gives an empty result, but
            // leaves the error text untouched.
            return {};
        }
        devices.push_back(std::make_unique<SimulatedDevice>(*model, source));
    }
    return devices;
}

}  // namespace fw::test
