// The plain values of the make-movie sections, one row each, in the form of preference_values.h.
// Values whose default comes from elsewhere are written out by hand in output_settings.cpp.
//
// No include guard: the list is expanded more than once.

#define FW_OUTPUT_VALUES(FW_INT, FW_INT_GET, FW_INT_READ, FW_TEXT, FW_DURATION)  \
    FW_INT(MakeWebMedia, "Make movie", "Make Web Media", 0)                      \
    FW_INT(MakeFileInitialized, "Make movie", "Make file initialized", 0)        \
    FW_INT(AllVideoCodecs, "Make movie", "All video codecs", 0)                  \
    FW_INT(AllAudioCodecs, "Make movie", "All audio codecs", 0)                  \
    FW_INT_GET(ReverseInterleave, "Make movie", "Reverse Interleave", 0)         \
    FW_INT_GET(DebugSwapFields, "Make movie", "Debug swap fields", 10)           \
    FW_INT(MakeMpegInitialized, "Make mpeg", "Make mpeg initialized", 0)         \
    FW_INT(MpegPreset, "Make mpeg", "MPEG Preset", 5)                            \
    FW_INT(MpegType, "Make mpeg", "MPEG Type", 1)                                \
    FW_INT(ShowDvdRamCompatible, "Make mpeg", "Show DVDRAM compatible", 0)       \
    FW_INT(MpegAlwaysReencode, "Make mpeg", "Always re-encode", 0)               \
    FW_INT(MpegEncodeProgressive, "Make mpeg", "Encode Progressive", 1)          \
    FW_INT(MpegUserFrameFormat, "Make mpeg", "Use user defined frame format", 0) \
    FW_INT(MpegCbr, "Make mpeg", "CBR", 0)                                       \
    FW_INT(MpegFilterVideo, "Make mpeg", "MPEG filter video", 0)                 \
    FW_INT(MakeDiscInitialized, "Make disc", "Make disc initialized", 0)         \
    FW_INT(DiscType, "Make disc", "Disc type", 0)                                \
    FW_INT(DiscQuality, "Make disc", "Disc quality", 0)                          \
    FW_INT(DiscDataRate, "Make disc", "Disc data rate", 0)                       \
    FW_INT(DiscNumberOfCopies, "Make disc", "Disc number of copies", 1)          \
    FW_INT(DiscCapacity, "Make disc", "Disc Capacity in sectors", 0)             \
    FW_INT(DiscBurnOption, "Make disc", "Disc burn option", 0)                   \
    FW_INT(DiscMediaType, "Make disc", "Disc media type", -1)                    \
    FW_INT(DiscVideoFilter, "Make disc", "Disc video filter", 0)                 \
    FW_INT(DiscDraftMode, "Make disc", "Disc draft mode", 0)                     \
    FW_INT(DiscAudioMode, "Make disc", "Disc audio mode", 6)                     \
    FW_TEXT(BurnerDevice, "Make disc", "Disc burner device", "")                 \
    FW_INT(BurnerDeviceIndex, "Make disc", "Disc burner device index", 1)        \
    FW_INT(BurnerSpeed, "Make disc", "Disc burner speed", 1)                     \
    FW_INT(BurningMode, "Make disc", "Disc burning mode", 1)                     \
    FW_TEXT(DiscImagePath, "Make disc", "Disc image path", "")                   \
    FW_INT(MeiCompatible, "Make disc", "MEI compatible", 0)                      \
    FW_INT(ShowMeiCompatible, "Make disc", "Show MEI compatible", 0)             \
    FW_INT(DiscAlwaysReencode, "Make disc", "Always re-encode", 0)               \
    FW_INT(DiscEncodeProgressive, "Make disc", "Encode Progressive", 1)          \
    FW_INT(DiscUserFrameFormat, "Make disc", "Use user defined frame format", 0) \
    FW_INT(EjectDisc, "Make disc", "Eject", 1)                                   \
    FW_INT(MinimumChapterDuration, "Make disc", "Minimum Chapter Duration", 60)  \
    FW_INT(DiscCbr, "Make disc", "CBR", 0)                                       \
    FW_INT(CdAudioRate, "Make tape", "CD audio rate", 44100)                     \
    FW_INT(CdAudioBits, "Make tape", "CD audio bits", 16)                        \
    FW_INT(CdAudioChannels, "Make tape", "CD audio channels", 2)                 \
    FW_TEXT(LastTapeOutputFile, "Make tape", "Last output file", "")             \
    FW_INT(MasterVolume, "Make Video", "Master volume", 700)                     \
    FW_INT(MakeVideoAudioEnable, "Make Video", "Make Video - audio enable", 1)   \
    FW_TEXT(MakeVideoAudioDevice, "Make Video", "Make Video - audio device", "") \
    FW_INT(MakeVideoPreviewEnable, "Make Video", "Preview enable", 0)            \
    FW_INT(AutoRecord, "Make Video", "Auto record", 0)                           \
    FW_INT(AnalogOutputQuality, "Make Video", "Analog output quality", 2)        \
    FW_INT(MakeVideoDevice, "Make Video", "Make video device", -1)               \
    FW_INT(CueUpPreroll, "Make Video", "Cue up Preroll", 4500)                   \
    FW_INT(IntoPausePreroll, "Make Video", "IntoPause Preroll", 5000)            \
    FW_INT(Vr10VideoOutput, "Make Video", "VR10 Video output", 0)
