#pragma once

// The sound card's mixers as the program's audio code addresses them: devices with destination lines
// (playback, recording), each with source lines, and controls on every line whose values are read and
// written in channel and item entries. The records keep their packed sizes. A driver supplies the
// devices: ALSA's simple mixer elements by default, or a test's twin.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/types.h"

using MMRESULT = UINT;
struct MixerHandle;
using HMIXER = MixerHandle*;
using HMIXEROBJ = MixerHandle*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

inline constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;
inline constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
inline constexpr DWORD MIXER_GETLINEINFOF_LINEID = 2;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 1;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_LISTTEXT = 1;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;

inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

inline constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 1;
inline constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 2;

// Control types.
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_CUSTOM = 0x00000000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BOOLEANMETER = 0x10010000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SIGNEDMETER = 0x10020000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PEAKMETER = 0x10020001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER = 0x10030000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BOOLEAN = 0x20010000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_ONOFF = 0x20010001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MONO = 0x20010003;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_LOUDNESS = 0x20010004;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_STEREOENH = 0x20010005;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BUTTON = 0x21010000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_DECIBELS = 0x30040000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SIGNED = 0x30020000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_UNSIGNED = 0x30030000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PERCENT = 0x30050000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SLIDER = 0x40020000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_PAN = 0x40020001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_QSOUNDPAN = 0x40020002;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_FADER = 0x50030000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_BASS = 0x50030002;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_TREBLE = 0x50030003;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_EQUALIZER = 0x50030004;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_SINGLESELECT = 0x70010000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT = 0x71010000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MICROTIME = 0x60030000;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MILLITIME = 0x61030000;

inline constexpr int MAXPNAMELEN = 32;
inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;

#pragma pack(push, 1)
struct MIXERCAPSA {
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char szPname[MAXPNAMELEN];
    DWORD fdwSupport;
    DWORD cDestinations;
};
static_assert(sizeof(MIXERCAPSA) == 48);

struct MIXERLINEA {
    DWORD cbStruct;
    DWORD dwDestination;
    DWORD dwSource;
    DWORD dwLineID;
    DWORD fdwLine;
    DWORD dwUser;
    DWORD dwComponentType;
    DWORD cChannels;
    DWORD cConnections;
    DWORD cControls;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    struct {
        DWORD dwType;
        DWORD dwDeviceID;
        WORD wMid;
        WORD wPid;
        DWORD vDriverVersion;
        char szPname[MAXPNAMELEN];
    } Target;
};
static_assert(sizeof(MIXERLINEA) == 168);

struct MIXERCONTROLA {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD dwControlType;
    DWORD fdwControl;
    DWORD cMultipleItems;
    char szShortName[MIXER_SHORT_NAME_CHARS];
    char szName[MIXER_LONG_NAME_CHARS];
    union {
        struct {
            LONG lMinimum;
            LONG lMaximum;
        };
        struct {
            DWORD dwMinimum;
            DWORD dwMaximum;
        };
        DWORD dwReserved[6];
    } Bounds;
    union {
        DWORD cSteps;
        DWORD cbCustomData;
        DWORD dwReserved[6];
    } Metrics;
};
static_assert(sizeof(MIXERCONTROLA) == 148);

struct MIXERCONTROLDETAILS_LISTTEXTA {
    DWORD dwParam1;
    DWORD dwParam2;
    char szName[MIXER_LONG_NAME_CHARS];
};
static_assert(sizeof(MIXERCONTROLDETAILS_LISTTEXTA) == 72);
#pragma pack(pop)

struct MIXERLINECONTROLSA {
    DWORD cbStruct;
    DWORD dwLineID;
    union {
        DWORD dwControlID;
        DWORD dwControlType;
    };
    DWORD cControls;
    DWORD cbmxctrl;
    MIXERCONTROLA* pamxctrl;
};

// Entries are 4 bytes for values, 72 for list texts; a value read or write of a multiple-item control
// addresses cChannels x cMultipleItems entries. Fewer channels than the control has address all its
// channels alike.
struct MIXERCONTROLDETAILS {
    DWORD cbStruct;
    DWORD dwControlID;
    DWORD cChannels;
    DWORD cMultipleItems;
    DWORD cbDetails;
    void* paDetails;
};

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCapsA(UINT device, MIXERCAPSA* caps, UINT size);
// No callbacks: `callback`, `instance` and `flags` must be 0.
MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

namespace fw {

// What a driver reports of one device. Values of a control are read and written as channels x items
// entries (items 1 for a control without a list), item-major.
struct MixerControlInfo {
    DWORD type = MIXERCONTROL_CONTROLTYPE_VOLUME;
    std::string name;
    LONG minimum = 0;
    LONG maximum = 65535;
    DWORD channels = 1;
    std::vector<std::string> items;
};
struct MixerLineInfo {
    std::string name;
    DWORD component_type = 0;
    DWORD channels = 2;
    std::vector<MixerControlInfo> controls;
};
struct MixerDestinationInfo {
    MixerLineInfo line;
    std::vector<MixerLineInfo> sources;
};
struct MixerDeviceInfo {
    std::string product_name;
    std::vector<MixerDestinationInfo> destinations;
    // The ALSA PCM that records what this device's recording control selects; empty for a device
    // that records nothing of its own (the software synthesiser).
    std::string capture_pcm;
};
// Where a control sits: a destination, its source (-1 for the destination's own line) and its index.
struct MixerControlAddress {
    int destination = 0;
    int source = -1;
    int control = 0;
};

class MixerDriver {
public:
    virtual ~MixerDriver() = default;
    virtual UINT DeviceCount() = 0;
    virtual bool Describe(UINT device, MixerDeviceInfo* info) = 0;
    virtual bool Read(UINT device, const MixerControlAddress& at, std::vector<LONG>* values) = 0;
    virtual bool Write(UINT device, const MixerControlAddress& at, const std::vector<LONG>& values) = 0;
};

// The card's mixers through ALSA; no devices when the machine has no sound card.
std::shared_ptr<MixerDriver> AlsaMixerDriver();
// The cards' devices, each with the software synthesiser as one more recording source ("SW Synth"),
// or, with no card, the synthesiser alone as a device ("Software synthesiser"). This is the driver
// the program uses.
std::shared_ptr<MixerDriver> WithSoftwareSynth(std::shared_ptr<MixerDriver> cards);
// Whether the synthesiser is chosen as a recording source of the device of that product name.
bool SynthSelectedForRecording(const std::string& device);
// The capture PCM of the first device of that product name (as its capabilities give it, so at most
// 31 characters): empty when it has no PCM of its own, none when no device has that name.
std::optional<std::string> MixerCapturePcm(const std::string& device);
// Replaces the driver (a test's twin); null gives the program's own back. Handles open on the old driver fail.
void SetMixerDriver(std::shared_ptr<MixerDriver> driver);

}  // namespace fw
