// The plain values of the preferences, the start-up warnings and the diagnostic switches, one row
// each. Settings declares and defines an accessor pair for every row from this list; values whose
// getter does more than read with a default are written out by hand in preferences.cpp.
//
// FW_INT      (Name, section, value name, default)  GetName and SetName, write-back
// FW_INT_GET  (Name, section, value name, default)  GetName only, write-back
// FW_INT_READ (Name, section, value name, default)  GetName only, never creates a key or value
// FW_TEXT     (Name, section, value name, default)  GetName and SetName of a text, write-back
// FW_DURATION (Name, section, value name, seconds)  GetName and SetName of a count of time-code
//                                                   frames whose default is given in seconds
//
// No include guard: the list is expanded more than once.

#define FW_PREFERENCE_VALUES(FW_INT, FW_INT_GET, FW_INT_READ, FW_TEXT, FW_DURATION)       \
    FW_TEXT(CdName, "Preferences", "CD name", "")                                         \
    FW_TEXT(SoundFont, "Preferences", "Sound font", "")                                   \
    FW_DURATION(VolumeFadeDuration, "Preferences", "Volume fade duration", 2)             \
    FW_DURATION(TransitionDuration, "Preferences", "Transition duration", 2)              \
    FW_DURATION(GraphicDuration, "Preferences", "Graphic duration", 4)                    \
    FW_DURATION(MenuDuration, "Preferences", "Menu duration", 12)                         \
    FW_DURATION(MotionMenuDuration, "Preferences", "Motion menu duration", 30)            \
    FW_INT(ShowOverlayTrack, "Preferences", "Show overlay track", 0)                      \
    FW_INT(AutoUndoOnFailure, "Preferences", "OP Failed Automatic Undo", 1)               \
    FW_INT(SourceDeck, "Preferences", "Source Deck", 7)                                   \
    FW_INT(RecordDeck, "Preferences", "Record Deck", 7)                                   \
    FW_INT_GET(DiskIoDebug, "Preferences", "DiskIO Debug", 0)                             \
    FW_INT(CaptureVideoPanel, "Preferences", "Capture video panel", 0)                    \
    FW_INT(CaptureAudioPanel, "Preferences", "Capture audio panel", 0)                    \
    FW_INT(PreviewMode, "Preferences", "Preview Mode", 1)                                 \
    FW_INT(AutosaveEnable, "Preferences", "Autosave enable", 1)                           \
    FW_INT(AutosaveFrequency, "Preferences", "Autosave frequency", 180)                   \
    FW_INT(AutosaveDelay, "Preferences", "Autosave delay", 10)                            \
    FW_INT(AutomaticUpdateChecking, "Preferences", "Automatic update checking", 1)        \
    FW_INT_GET(RemoveDvcamForWin98Se, "Preferences", "Remove DVcam for Win98-SE", 1)      \
    FW_INT_GET(AllDevices, "Preferences", "All devices", 0)                               \
    FW_INT_GET(ShowBetaVersion, "Preferences", "Show beta version", 1)                    \
    FW_INT_GET(ShowBrightLogo, "Preferences", "Show bright logo", 1)                      \
    FW_INT(ShowMenuLinks, "Preferences", "Show menu links", 0)                            \
    FW_INT(DefaultMenu, "Preferences", "Default menu", 3)                                 \
    FW_INT(AskOnCreateMenu, "Preferences", "Ask on create menu", 1)                       \
    FW_INT(BackgroundRendering, "Preferences", "Bgd rendering", 1)                        \
    FW_INT_GET(3dMixer, "Preferences", "3d Mixer", 0)                                     \
    FW_INT(SkinNumber, "Preferences", "Skin number", 0)                                   \
    FW_INT_GET(MjpegPreviewResolution, "Preferences", "MJPEG preview resolution", 0)      \
    FW_INT_GET(UseOwnVideoRenderer, "Preferences", "Use Talverne video renderer", 0)      \
    FW_INT_GET(UseOwnDvEncoder, "Preferences", "Use Talverne DV Encoder", 1)              \
    FW_INT(MpegMinimalRendering, "Preferences", "MPEG Minimal Rendering", 1)              \
    FW_INT_GET(UseFileSkins, "Preferences", "Use file skins", 0)                          \
    FW_INT_READ(ClipweaveIniEncrypted, "Preferences", "Clip Weave Ini File Encrypted", 1) \
    FW_INT_READ(ProtectTitles, "Preferences", "Protect titles", 0)                        \
    FW_INT_READ(TranslateTitles, "Preferences", "Translate titles", 0)                    \
    FW_INT(SurroundPlayback, "Preferences", "Surround playback enabled", 0)               \
    FW_INT(Warn640x480, "Install", "Warn 640x480", 1)                                     \
    FW_INT(Warn256Colors, "Install", "Warn 256 colors", 1)                                \
    FW_INT(WarnDirectXCertified, "Install", "Warn DirectX Certified", 1)                  \
    FW_INT(WarnListAllCodecs, "Install", "Warn List All Codecs", 1)                       \
    FW_INT(WarnQfxHardwareAcceleration, "Install", "Warn Qfx Hardware Acceleration", 1)   \
    FW_INT(WarnMpegEncodeMode, "Install", "Warn MPEG encode mode", 1)                     \
    FW_INT(WarnRealtimeMpegEncode, "Install", "Warn realtime MPEG encode", 1)             \
    FW_INT(WarnCapturePreview, "Install", "Warn capture preview", 1)                      \
    FW_INT_GET(UpdateInterval, "Install", "Update interval", 30)                          \
    FW_INT_GET(Tutorial, "Install", "Tuturial", 0)                                        \
    FW_INT(MonitorConfiguration, "Install", "Monitor Configuration", 0)                   \
    FW_INT_READ(PreviewWhenRendering, "Debug", "Preview when rendering", 1)               \
    FW_INT_READ(AutoSearchAssets, "Debug", "Auto search assets", 0)                       \
    FW_INT(MpegUseSplicer, "Debug", "MPEG Use Splicer", 0)                                \
    FW_INT_GET(MemoryLogLevel, "Debug\\Memory Log", "Memory log level", 0)
