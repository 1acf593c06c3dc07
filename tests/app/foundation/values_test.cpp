// Every plain value against the tables it is specified in: its section, name and default, that a
// new user's first read stores it (or, where it must not, leaves the registry alone), and that
// its setter writes where its getter reads.

#include <functional>

#include "platform/system/user_folders.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

// Describes one whole-number setting: where it is stored, what a new user gets and how Settings
// reads and writes it. Both tests over the table walk every row, so a new row is checked for
// default and setter without further code. The macros below fill the members by position, so the
// order of the members must stay as it is.
struct NumberRow {
    // Section and name identify a value only together: "CBR", "Always re-encode" and "Encode
    // Progressive" each occur under both "Make mpeg" and "Make disc". A backslash leads into a
    // subsection, as in "Debug\\Memory Log".
    const char* section;
    // Looked up as spelled, so "Qfx acclerate" and "Tuturial" have to stay exactly like this;
    // another spelling would look up another value.
    const char* name;
    // What the getter must answer while nothing is stored, and also what must then stand in the
    // registry if write_back is set. For durations counted in frames, 60 is two seconds and 360
    // twelve at the 30 frames a second the table assumes.
    int32_t fallback;
    // Takes the Settings object as an argument, so the table can be built before any object exists
    // and serves whichever one a test has loaded.
    std::function<int32_t(Settings&)> get;
    std::function<void(Settings&, int32_t)> set;  // empty when there is no setter
    // False for a value that reading must not create. NUMBER and NUMBER_GET leave this member out
    // and so get true; NUMBER_READ sets it to false.
    bool write_back = true;
};

// Name is pasted onto Get and Set: MenuDuration gives s.GetMenuDuration() and
// s.SetMenuDuration(v). If Settings lacks one of the two, the row does not compile, so a setting
// without a setter needs one of the next two macros.
#define NUMBER(section, name, fallback, Name)                               \
    NumberRow {                                                             \
        section, name, fallback, [](Settings& s) { return s.Get##Name(); }, \
            [](Settings& s, int32_t v) { s.Set##Name(v); }                  \
    }
// The null pointer makes an empty std::function, which the setter test recognises and passes over.
// Pasting also allows the name 3dMixer: it is no identifier by itself, but joined to Get it
// becomes Get3dMixer.
#define NUMBER_GET(section, name, fallback, Name)                                   \
    NumberRow {                                                                     \
        section, name, fallback, [](Settings& s) { return s.Get##Name(); }, nullptr \
    }
// Also without a setter, and with write_back false: "DV decode size" must answer -1 and still
// leave no value behind in the registry.
#define NUMBER_READ(section, name, fallback, Name)                                         \
    NumberRow {                                                                            \
        section, name, fallback, [](Settings& s) { return s.Get##Name(); }, nullptr, false \
    }

// At the start-up standard, NTSC: 30 frames a second.
const NumberRow kNumbers[] = {
    NUMBER("Preferences", "Volume fade duration", 60, VolumeFadeDuration),
    NUMBER("Preferences", "Transition duration", 60, TransitionDuration),
    NUMBER("Preferences", "Graphic duration", 120, GraphicDuration),
    NUMBER("Preferences", "Menu duration", 360, MenuDuration),
    NUMBER("Preferences", "Motion menu duration", 900, MotionMenuDuration),
    NUMBER("Preferences", "Show overlay track", 0, ShowOverlayTrack),
    NUMBER("Preferences", "OP Failed Automatic Undo", 1, AutoUndoOnFailure),
    NUMBER("Preferences", "Source Deck", 7, SourceDeck),
    NUMBER("Preferences", "Record Deck", 7, RecordDeck),
    NUMBER_GET("Preferences", "DiskIO Debug", 0, DiskIoDebug),
    NUMBER("Preferences", "Capture video panel", 0, CaptureVideoPanel),
    NUMBER("Preferences", "Capture audio panel", 0, CaptureAudioPanel),
    NUMBER("Preferences", "Preview Mode", 1, PreviewMode),
    NUMBER("Preferences", "Qfx acclerate", 0, QfxAccelerate),
    NUMBER("Preferences", "Autosave enable", 1, AutosaveEnable),
    NUMBER("Preferences", "Autosave frequency", 180, AutosaveFrequency),
    NUMBER("Preferences", "Autosave delay", 10, AutosaveDelay),
    NUMBER("Preferences", "Automatic update checking", 1, AutomaticUpdateChecking),
    NUMBER_GET("Preferences", "Remove DVcam for Win98-SE", 1, RemoveDvcamForWin98Se),
    NUMBER_GET("Preferences", "All devices", 0, AllDevices),
    NUMBER_GET("Preferences", "Show beta version", 1, ShowBetaVersion),
    NUMBER_GET("Preferences", "Show bright logo", 1, ShowBrightLogo),
    NUMBER("Preferences", "Show menu links", 0, ShowMenuLinks),
    NUMBER("Preferences", "Default menu", 3, DefaultMenu),
    NUMBER("Preferences", "Ask on create menu", 1, AskOnCreateMenu),
    NUMBER("Preferences", "Bgd rendering", 1, BackgroundRendering),
    NUMBER_GET("Preferences", "3d Mixer", 0, 3dMixer),
    NUMBER("Preferences", "Skin number", 0, SkinNumber),
    NUMBER_GET("Preferences", "MJPEG preview resolution", 0, MjpegPreviewResolution),
    NUMBER_GET("Preferences", "Use Talverne video renderer", 0, UseOwnVideoRenderer),
    NUMBER_GET("Preferences", "Use Talverne DV Encoder", 1, UseOwnDvEncoder),
    NUMBER("Preferences", "MPEG Minimal Rendering", 1, MpegMinimalRendering),
    NUMBER_GET("Preferences", "Use file skins", 0, UseFileSkins),
    NUMBER_READ("Preferences", "Clip Weave Ini File Encrypted", 1, ClipweaveIniEncrypted),
    NUMBER_READ("Preferences", "Protect titles", 0, ProtectTitles),
    NUMBER_READ("Preferences", "Translate titles", 0, TranslateTitles),
    NUMBER_GET("Preferences", "Check Memory", 1, CheckMemory),
    NUMBER("Preferences", "Surround playback enabled", 0, SurroundPlayback),
    NUMBER("Preferences", "Thumbnail Background", 1, ThumbnailBackground),
    NUMBER("Install", "Warn 640x480", 1, Warn640x480),
    NUMBER("Install", "Warn 256 colors", 1, Warn256Colors),
    NUMBER("Install", "Warn DirectX Certified", 1, WarnDirectXCertified),
    NUMBER("Install", "Warn List All Codecs", 1, WarnListAllCodecs),
    NUMBER("Install", "Warn Qfx Hardware Acceleration", 1, WarnQfxHardwareAcceleration),
    NUMBER("Install", "Warn MPEG encode mode", 1, WarnMpegEncodeMode),
    NUMBER("Install", "Warn realtime MPEG encode", 1, WarnRealtimeMpegEncode),
    NUMBER("Install", "Warn capture preview", 1, WarnCapturePreview),
    NUMBER_GET("Install", "Update interval", 30, UpdateInterval),
    NUMBER_GET("Install", "Tuturial", 0, Tutorial),
    NUMBER("Install", "Monitor Configuration", 0, MonitorConfiguration),
    NUMBER_READ("Debug", "Preview when rendering", 1, PreviewWhenRendering),
    NUMBER_READ("Debug", "Bypass effects", 0, BypassEffects),
    NUMBER_READ("Debug", "DV decode size", -1, DvDecodeSize),
    NUMBER_READ("Debug", "Auto search assets", 0, AutoSearchAssets),
    NUMBER("Debug", "MPEG Use Splicer", 0, MpegUseSplicer),
    NUMBER_GET("Debug\\Memory Log", "Memory log level", 0, MemoryLogLevel),

    NUMBER("Make movie", "Conformer", 2, Conformer),
    NUMBER("Make movie", "Make Web Media", 0, MakeWebMedia),
    NUMBER("Make movie", "Make file initialized", 0, MakeFileInitialized),
    NUMBER("Make movie", "All video codecs", 0, AllVideoCodecs),
    NUMBER("Make movie", "All audio codecs", 0, AllAudioCodecs),
    NUMBER_GET("Make movie", "Reverse Interleave", 0, ReverseInterleave),
    NUMBER_GET("Make movie", "Debug swap fields", 10, DebugSwapFields),
    NUMBER("Make movie", "KALHAL_st_VidOut", 0, HardwareVideoOut),
    NUMBER("Make mpeg", "Make mpeg initialized", 0, MakeMpegInitialized),
    NUMBER("Make mpeg", "MPEG Preset", 5, MpegPreset),
    NUMBER("Make mpeg", "MPEG Type", 1, MpegType),
    NUMBER("Make mpeg", "DVD default bitrate", 6000000, DvdDefaultBitrate),
    NUMBER("Make mpeg", "Show DVDRAM compatible", 0, ShowDvdRamCompatible),
    NUMBER("Make mpeg", "Always re-encode", 0, MpegAlwaysReencode),
    NUMBER("Make mpeg", "Encode Progressive", 1, MpegEncodeProgressive),
    NUMBER("Make mpeg", "Use user defined frame format", 0, MpegUserFrameFormat),
    NUMBER("Make mpeg", "CBR", 0, MpegCbr),
    NUMBER("Make mpeg", "MPEG filter video", 0, MpegFilterVideo),
    NUMBER("Make disc", "Make disc initialized", 0, MakeDiscInitialized),
    NUMBER("Make disc", "Disc type", 0, DiscType),
    NUMBER("Make disc", "Disc quality", 0, DiscQuality),
    NUMBER("Make disc", "Disc data rate", 0, DiscDataRate),
    NUMBER("Make disc", "Disc number of copies", 1, DiscNumberOfCopies),
    NUMBER("Make disc", "Disc Capacity in sectors", 0, DiscCapacity),
    NUMBER("Make disc", "Disc burn option", 0, DiscBurnOption),
    NUMBER("Make disc", "Disc media type", -1, DiscMediaType),
    NUMBER("Make disc", "Disc video filter", 0, DiscVideoFilter),
    NUMBER("Make disc", "Disc draft mode", 0, DiscDraftMode),
    NUMBER("Make disc", "Disc audio mode", 6, DiscAudioMode),
    NUMBER("Make disc", "Disc burner device index", 1, BurnerDeviceIndex),
    NUMBER("Make disc", "Disc burner speed", 1, BurnerSpeed),
    NUMBER("Make disc", "Disc burning mode", 1, BurningMode),
    NUMBER("Make disc", "MEI compatible", 0, MeiCompatible),
    NUMBER("Make disc", "Show MEI compatible", 0, ShowMeiCompatible),
    NUMBER("Make disc", "Always re-encode", 0, DiscAlwaysReencode),
    NUMBER("Make disc", "Encode Progressive", 1, DiscEncodeProgressive),
    NUMBER("Make disc", "Use user defined frame format", 0, DiscUserFrameFormat),
    NUMBER("Make disc", "Eject", 1, EjectDisc),
    NUMBER("Make disc", "Minimum Chapter Duration", 60, MinimumChapterDuration),
    NUMBER("Make disc", "CBR", 0, DiscCbr),
    NUMBER("Make tape", "CD audio rate", 44100, CdAudioRate),
    NUMBER("Make tape", "CD audio bits", 16, CdAudioBits),
    NUMBER("Make tape", "CD audio channels", 2, CdAudioChannels),
    NUMBER("Make Video", "Master volume", 700, MasterVolume),
    NUMBER("Make Video", "Make Video - audio enable", 1, MakeVideoAudioEnable),
    NUMBER("Make Video", "Preview enable", 0, MakeVideoPreviewEnable),
    NUMBER("Make Video", "Auto record", 0, AutoRecord),
    NUMBER("Make Video", "Analog output quality", 2, AnalogOutputQuality),
    NUMBER("Make Video", "Make video device", -1, MakeVideoDevice),
    NUMBER("Make Video", "Cue up Preroll", 4500, CueUpPreroll),
    NUMBER("Make Video", "IntoPause Preroll", 5000, IntoPausePreroll),
    NUMBER("Make Video", "PausePlay Preroll", 1900, PausePlayPreroll),
    NUMBER("Make Video", "VR10 Video output", 0, Vr10VideoOutput),

    NUMBER("Capture", "Audio enable", 1, CaptureAudioEnable),
    NUMBER("Capture", "Video enable", 1, CaptureVideoEnable),
    NUMBER_GET("Capture", "DV Audio Preview enable", 0, DvAudioPreviewEnable),
    NUMBER("Capture", "DV Audio capture", 0, DvAudioCapture),
    NUMBER("Capture", "Preferred audio line", 5, PreferredAudioLine),
    NUMBER("Capture", "Audio volume", 50, AudioVolume),
    NUMBER("Capture", "Audio balance", 0, AudioBalance),
    NUMBER("Capture", "Reduce flicker", 1, ReduceFlicker),
    NUMBER("Capture", "VCR input", 0, VcrInput),
    NUMBER("Capture", "Video source", 0, VideoSource),
    NUMBER("Capture", "Video brightness", -1, VideoBrightness),
    NUMBER("Capture", "Video contrast", -1, VideoContrast),
    NUMBER("Capture", "Video sharpness", -1, VideoSharpness),
    NUMBER("Capture", "Video hue", -1, VideoHue),
    NUMBER("Capture", "Video saturation", -1, VideoSaturation),
    NUMBER("Capture", "Format index", 0, CaptureFormatIndex),
    NUMBER("Capture", "AVI index", 0, AviIndex),
    NUMBER("Capture", "Preview index", 0, PreviewIndex),
    NUMBER("Capture", "MPEG index", 0, MpegIndex),
    NUMBER("Capture", "MPEG capture mode", 0, MpegCaptureMode),
    NUMBER("Capture", "All codecs", 0, AllCaptureCodecs),
    NUMBER_GET("Capture", "UseVfW", 0, UseVfw),
    NUMBER("Capture", "Scene detect", 0, SceneDetect),
    NUMBER("Capture", "Subdivide seconds", 10, SubdivideSeconds),
    NUMBER("Capture", "Preview during capture", 1, PreviewDuringCapture),
    NUMBER("Capture", "Batch capture preroll", 90, BatchCapturePreroll),
    NUMBER("Capture", "Current TV Channel", 0, CurrentTvChannel),
    NUMBER("Capture", "Frame grab resolution", 5, FrameGrabResolution),
    NUMBER("Capture", "Frame grab custom width", 0, FrameGrabCustomWidth),
    NUMBER("Capture", "Frame grab custom height", 0, FrameGrabCustomHeight),
    NUMBER_GET("Capture", "VR10 CaptureTimeTune", 1, Vr10CaptureTimeTune),
    NUMBER_GET("Capture", "Tuner Button", 0, TunerButton),
    NUMBER_GET("Capture", "Channel Changer", 0, ChannelChanger),
    NUMBER("Capture", "Misc Tuner connect input", 0, TunerConnectInput),
    NUMBER("Capture", "Misc Tuner country code", 1, TunerCountryCode),
    NUMBER("Capture", "Misc Tuner tuning space", 1, TunerTuningSpace),
    NUMBER("Capture", "Misc Tuner input 0 type", 0, TunerInput0Type),
    NUMBER("Capture", "Misc Tuner input 1 type", 0, TunerInput1Type),
    NUMBER("Capture", "Voiceover rate", 22050, VoiceoverRate),
    NUMBER("Capture", "Voiceover bits", 16, VoiceoverBits),
    NUMBER("Capture", "Voiceover channels", 1, VoiceoverChannels),
};

// The counterpart for texts. It has no write_back and no row without a setter, so the tests expect
// every default to be stored and set every row without asking first.
struct TextRow {
    const char* section;
    const char* name;
    const char* fallback;
    std::function<std::string(Settings&)> get;
    // Every row must fill this, since the setter test calls it unchecked and an empty
    // std::function throws std::bad_function_call.
    std::function<void(Settings&, const std::string&)> set;
};

// Works like NUMBER but hands the setter a std::string. The stored name and the method name are
// free to differ: "Last output file" under "Make tape" belongs to GetLastTapeOutputFile, and the
// row is what ties them together here.
#define TEXT(section, name, fallback, Name)                                 \
    TextRow {                                                               \
        section, name, fallback, [](Settings& s) { return s.Get##Name(); }, \
            [](Settings& s, const std::string& v) { s.Set##Name(v); }       \
    }

const TextRow kTexts[] = {
    TEXT("Preferences", "CD name", "", CdName),
    TEXT("Preferences", "Auxiliary Path", "", AuxiliaryPath),
    TEXT("Preferences", "Autosave file", "", AutosaveFile),
    TEXT("Make disc", "Disc burner device", "", BurnerDevice),
    TEXT("Make disc", "Disc image path", "", DiscImagePath),
    TEXT("Make tape", "Last output file", "", LastTapeOutputFile),
    TEXT("Make Video", "Make Video - audio device", "", MakeVideoAudioDevice),
    TEXT("Capture", "Video compression", "PICVIDEO MJPEG", CaptureVideoCompression),
    TEXT("Capture", "Audio input", "Line", AudioInput),
    TEXT("Capture", "Audio device", "", AudioDevice),
    TEXT("Capture", "Video device", "", VideoDevice),
    TEXT("Capture", "CD capture device", "", CdCaptureDevice),
    TEXT("Capture", "Voiceover input", "", VoiceoverInput),
    TEXT("Capture", "Voiceover device", "", VoiceoverDevice),
};

// Reads each number through its getter and then looks at the raw registry. The failures are
// non-fatal, so one run reports every row that is wrong, with its section and name from the trace.
TEST_F(SettingsTest, EveryNumberHasItsNameAndDefault) {
    Settings& settings = Loaded();
    for (const auto& row : kNumbers) {
        SCOPED_TRACE(std::string(row.section) + " / " + row.name);
        EXPECT_EQ(row.get(settings), row.fallback);
        if (row.write_back) {
            EXPECT_EQ(UserNumber(row.section, row.name), row.fallback);
        } else {
            // ReadRaw needs the full key, which Key builds from the section; an empty result
            // proves that the value is absent, not merely equal to the default.
            EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, Key(row.section), row.name));
        }
    }
}

// Sets every value that has a setter and checks the place the default test found it in. Together
// the two tests show that getter and setter of a row share one section and name.
TEST_F(SettingsTest, EverySetterWritesWhereItsGetterReads) {
    Settings& settings = Loaded();
    // Counting up from 1000 gives each row a number of its own: the first is set to 1001, the next
    // to 1002. No default in the table falls into the range used, so a setter that does nothing
    // cannot pass.
    int32_t value = 1000;
    for (const auto& row : kNumbers) {
        if (!row.set)
            continue;
        SCOPED_TRACE(std::string(row.section) + " / " + row.name);
        ++value;
        row.set(settings, value);
        // The number is looked up in the registry itself; the getter is asked only for the texts
        // below.
        EXPECT_EQ(UserNumber(row.section, row.name), value);
    }
    for (const auto& row : kTexts) {
        SCOPED_TRACE(std::string(row.section) + " / " + row.name);
        // The text holds the row's own name, as in "set Audio input", so it differs from the
        // default and from what other rows write.
        row.set(settings, std::string("set ") + row.name);
        EXPECT_EQ(UserText(row.section, row.name), std::string("set ") + row.name);
        EXPECT_EQ(row.get(settings), std::string("set ") + row.name);
    }
}

TEST_F(SettingsTest, EveryTextHasItsNameAndDefault) {
    Settings& settings = Loaded();
    for (const auto& row : kTexts) {
        SCOPED_TRACE(std::string(row.section) + " / " + row.name);
        EXPECT_EQ(row.get(settings), row.fallback);
        EXPECT_EQ(UserText(row.section, row.name), row.fallback);
    }
}

// The preferences that loading reads into the object: a new user's defaults are stored, a stored
// value is what the object answers after the next load, and each setter writes through.
struct CachedRow {
    const char* section;
    const char* name;
    int32_t fallback;
    // Must differ from fallback. The test writes it behind the object's back and loads again; were
    // the two equal, an answer of the default would look like a successful read.
    int32_t stored;
    std::function<int32_t(Settings&)> get;
    std::function<void(Settings&, int32_t)> set;  // empty when there is no setter
};

// The braces around the getter's result widen a bool to 0 or 1 and refuse to compile for a type
// that could lose a value in int32_t.
#define CACHED(section, name, fallback, stored, Name)                                        \
    CachedRow {                                                                              \
        section, name, fallback, stored, [](Settings& s) { return int32_t{s.Get##Name()}; }, \
            [](Settings& s, int32_t v) { s.Set##Name(v); }                                   \
    }

// Rows that do not use the macro spell out their functions. Two of them pass nullptr for the
// setter, so these are checked for the default and the loaded value but not for writing.
const CachedRow kCached[] = {
    CACHED("Preferences", "Maximized", 0, 1, Maximized),
    {"Preferences", "Force resolution", 0, 1, [](Settings& s) { return s.GetForceResolution(); }, nullptr},
    CACHED("Preferences", "Large thumbnails", 0, 1, LargeThumbnails),
    CACHED("Preferences", "Mode", 2, 3, Mode),
    CACHED("Preferences", "Movie view", 1, 2, MovieView),
    {"Preferences", "Album view", 0, 4, [](Settings& s) { return s.GetAlbumView(); },
     [](Settings& s, int32_t v) { s.SetAlbumView(v); }},
    CACHED("Preferences", "Tool tips", 1, 0, ToolTips),
    CACHED("Preferences", "Grabber source", 0, 2, GrabberSource),
    CACHED("Preferences", "Microphone record level", 100, 40, MicrophoneRecordLevel),
    CACHED("Preferences", "MIDI record level", 10, 20, MidiRecordLevel),
    {"Preferences", "UseTalverneAudioRenderer", 0, 1,
     [](Settings& s) { return int32_t{s.GetUseOwnAudioRenderer()}; }, nullptr},
    {"Capture", "Video format", 0, 1, [](Settings& s) { return int32_t{s.GetCaptureVideoFormat()}; },
     [](Settings& s, int32_t v) { s.SetCaptureVideoFormat(v); }},
};

// Runs in three steps: a new user's defaults, values written straight to the registry and picked
// up by a second Settings, then the setters back to the default. The microphone level goes from
// 100 to 40 and back to 100.
TEST_F(SettingsTest, LoadingReadsTheCachedPreferencesUnderTheirNames) {
    {
        Settings& settings = Loaded();
        for (const auto& row : kCached) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.get(settings), row.fallback);
            EXPECT_EQ(UserNumber(row.section, row.name), row.fallback);
        }
    }
    for (const auto& row : kCached)
        WriteRawNumber(HKEY_CURRENT_USER, Key(row.section), row.name, row.stored);
    // The raw writes have to be finished before this object loads, as loading is when the cached
    // values are read.
    Settings next;
    next.Load();
    for (const auto& row : kCached) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get(next), row.stored);
        if (!row.set)
            continue;
        // Back to the default through the setter: the object and the registry change together.
        row.set(next, row.fallback);
        EXPECT_EQ(row.get(next), row.fallback);
        // Reading the object alone would not show whether the setter also reached the registry,
        // since the getter answers from the object.
        EXPECT_EQ(UserNumber(row.section, row.name), row.fallback);
    }
}

// Texts whose default is made up from the installation or the user's folders, and whether a new
// user's first read leaves them in the registry.
struct MadeUpTextRow {
    // The rows of section "Install" lie under HKEY_LOCAL_MACHINE, the others under
    // HKEY_CURRENT_USER. The test therefore uses ReadRaw with the root, as UserText takes none.
    HKEY root;
    const char* section;
    const char* name;
    // A function, because the folders it builds on are known only once Settings is loaded. A
    // lambda may return a string literal; std::function turns it into a std::string.
    std::function<std::string(Settings&)> fallback;
    std::function<std::string(Settings&)> get;
    // False for the three working paths, which answer with the title, photo or menu path, and for
    // the two custom paths; reading one of them must leave no value under its own name.
    bool stored;
};

// Arguments are split at commas outside parentheses, and braces give no protection. The commas in
// the fallbacks stand inside the parentheses of a call; a bare one, as in a capture list, would
// break the row.
#define MADE_UP(root, section, name, fallback, Name, stored)                             \
    MadeUpTextRow {                                                                      \
        root, section, name, fallback, [](Settings& s) { return s.Get##Name(); }, stored \
    }

// Joins without a separator, because the installation folder ends in a slash: the macro file is
// the folder plus "Macro.xml".
std::string InInstallation(Settings& s, const std::string& name) {
    return s.GetInstallFolder() + name;
}

// CD Record Input is written out by hand because its getter takes the default as an argument,
// while the macro calls getters without one. GetMainPath, unlike the installation folder, is
// joined with a slash of its own for the OEM path.
const MadeUpTextRow kMadeUpTexts[] = {
    MADE_UP(
        HKEY_CURRENT_USER, "Make movie", "Make movie log",
        [](Settings& s) { return InInstallation(s, "Framewell.log"); }, MakeMovieLog, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Graphic file",
        [](Settings& s) { return InInstallation(s, "Titles/Plain Title.kwt"); }, GraphicFile, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Macro Url",
        [](Settings& s) { return InInstallation(s, "Macro.xml"); }, MacroUrl, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Sound file",
        [](Settings& s) { return InInstallation(s, "Sound Effects/"); }, SoundFile, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Import DVD Source Folder", [](Settings&) { return "/"; },
        ImportDvdSourceFolder, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Title path",
        [](Settings& s) { return InInstallation(s, "Titles/English/"); }, TitlePath, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Menu path",
        [](Settings& s) { return InInstallation(s, "Menus/English/"); }, MenuPath, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Grabber path",
        [](Settings&) { return GetUserFolder(UserFolder::kPictures) + "/"; }, GrabberPath, true),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "DiskMenu path",
        [](Settings&) { return GetUserFolder(UserFolder::kPictures) + "/"; }, DiskMenuPath, true),
    MadeUpTextRow{HKEY_CURRENT_USER, "Preferences", "CD Record Input", [](Settings&) { return "CD Audio"; },
                  [](Settings& s) { return s.GetCdRecordInput("CD Audio"); }, true},
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Title Working path", [](Settings& s) { return s.GetTitlePath(); },
        TitleWorkingPath, false),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Photo Working path", [](Settings& s) { return s.GetPhotoPath(); },
        PhotoWorkingPath, false),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Menu Working path", [](Settings& s) { return s.GetMenuPath(); },
        MenuWorkingPath, false),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Photo Custom path", [](Settings&) { return ""; }, PhotoCustomPath,
        false),
    MADE_UP(
        HKEY_CURRENT_USER, "Preferences", "Menu Custom path", [](Settings&) { return ""; }, MenuCustomPath,
        false),
    MADE_UP(
        HKEY_LOCAL_MACHINE, "Install", "Content Path", [](Settings&) { return ""; }, ContentPath, true),
    MADE_UP(
        HKEY_LOCAL_MACHINE, "Install", "Status", [](Settings&) { return ""; }, InstallStatus, true),
    MADE_UP(
        HKEY_LOCAL_MACHINE, "Install", "OEM Install Path",
        [](Settings& s) { return s.GetMainPath() + "/OEM"; }, OemInstallPath, true),
};

// Compares each getter with a default worked out from the same Settings. Working it out can itself
// call a getter that stores something, GetTitlePath for the title working path, but each row looks
// only under its own name.
TEST_F(SettingsTest, MadeUpTextDefaultsAndTheirWriteBack) {
    Settings& settings = Loaded();
    for (const auto& row : kMadeUpTexts) {
        SCOPED_TRACE(row.name);
        const std::string expected = row.fallback(settings);
        EXPECT_EQ(row.get(settings), expected);
        const auto raw = ReadRaw(row.root, Key(row.section), row.name);
        if (row.stored) {
            // Fatal, because raw is dereferenced on the next line; the rows after a missing value
            // are then not checked.
            ASSERT_TRUE(raw);
            EXPECT_EQ(raw->Text(), expected);
        } else {
            EXPECT_FALSE(raw);
        }
    }
}

// Covers the other half of NUMBER_READ: such a value is not created, yet one that is there must be
// used.
TEST_F(SettingsTest, NumbersThatMustNotBeCreatedAreReadFromPresentValues) {
    const std::string debug = Key("Debug");
    // Both values are the opposite of their defaults, 1 and 0, so the answers below cannot come
    // from the defaults. They are written before Loaded() so that they are there whenever Settings
    // reads them.
    WriteRawNumber(HKEY_CURRENT_USER, debug, "Preview when rendering", 0);
    WriteRawNumber(HKEY_CURRENT_USER, debug, "Auto search assets", 1);
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetPreviewWhenRendering(), 0);
    EXPECT_EQ(settings.GetAutoSearchAssets(), 1);
}

}  // namespace
}  // namespace fw::test
