// The plain values of the capture section, one row each, in the form of preference_values.h.
// Values whose default comes from the capture device, or whose getter does more, are written out
// by hand in capture_settings.cpp.
//
// No include guard: the list is expanded more than once.

#define FW_CAPTURE_VALUES(FW_INT, FW_INT_GET, FW_INT_READ, FW_TEXT, FW_DURATION)       \
    FW_INT(CaptureAudioEnable, "Capture", "Audio enable", 1)                           \
    FW_INT(CaptureVideoEnable, "Capture", "Video enable", 1)                           \
    FW_INT_GET(DvAudioPreviewEnable, "Capture", "DV Audio Preview enable", 0)          \
    FW_INT(DvAudioCapture, "Capture", "DV Audio capture", 0)                           \
    FW_TEXT(CaptureVideoCompression, "Capture", "Video compression", "PICVIDEO MJPEG") \
    FW_TEXT(AudioInput, "Capture", "Audio input", "Line")                              \
    FW_INT(PreferredAudioLine, "Capture", "Preferred audio line", 5)                   \
    FW_TEXT(AudioDevice, "Capture", "Audio device", "")                                \
    FW_INT(AudioVolume, "Capture", "Audio volume", 50)                                 \
    FW_INT(AudioBalance, "Capture", "Audio balance", 0)                                \
    FW_INT(ReduceFlicker, "Capture", "Reduce flicker", 1)                              \
    FW_TEXT(VideoDevice, "Capture", "Video device", "")                                \
    FW_INT(VideoBrightness, "Capture", "Video brightness", -1)                         \
    FW_INT(VideoContrast, "Capture", "Video contrast", -1)                             \
    FW_INT(VideoSharpness, "Capture", "Video sharpness", -1)                           \
    FW_INT(VideoHue, "Capture", "Video hue", -1)                                       \
    FW_INT(VideoSaturation, "Capture", "Video saturation", -1)                         \
    FW_INT(CaptureFormatIndex, "Capture", "Format index", 0)                           \
    FW_INT(MpegCaptureMode, "Capture", "MPEG capture mode", 0)                         \
    FW_INT(AllCaptureCodecs, "Capture", "All codecs", 0)                               \
    FW_INT_GET(UseVfw, "Capture", "UseVfW", 0)                                         \
    FW_INT(SceneDetect, "Capture", "Scene detect", 0)                                  \
    FW_INT(SubdivideSeconds, "Capture", "Subdivide seconds", 10)                       \
    FW_INT(PreviewDuringCapture, "Capture", "Preview during capture", 1)               \
    FW_DURATION(BatchCapturePreroll, "Capture", "Batch capture preroll", 3)            \
    FW_INT(CurrentTvChannel, "Capture", "Current TV Channel", 0)                       \
    FW_INT(FrameGrabResolution, "Capture", "Frame grab resolution", 5)                 \
    FW_INT(FrameGrabCustomWidth, "Capture", "Frame grab custom width", 0)              \
    FW_INT(FrameGrabCustomHeight, "Capture", "Frame grab custom height", 0)            \
    FW_INT_GET(Vr10CaptureTimeTune, "Capture", "VR10 CaptureTimeTune", 1)              \
    FW_INT_GET(TunerButton, "Capture", "Tuner Button", 0)                              \
    FW_INT_GET(ChannelChanger, "Capture", "Channel Changer", 0)                        \
    FW_INT(TunerConnectInput, "Capture", "Misc Tuner connect input", 0)                \
    FW_INT(TunerCountryCode, "Capture", "Misc Tuner country code", 1)                  \
    FW_INT(TunerTuningSpace, "Capture", "Misc Tuner tuning space", 1)                  \
    FW_INT(TunerInput0Type, "Capture", "Misc Tuner input 0 type", 0)                   \
    FW_INT(TunerInput1Type, "Capture", "Misc Tuner input 1 type", 0)                   \
    FW_TEXT(CdCaptureDevice, "Capture", "CD capture device", "")                       \
    FW_INT(VoiceoverRate, "Capture", "Voiceover rate", 22050)                          \
    FW_INT(VoiceoverBits, "Capture", "Voiceover bits", 16)                             \
    FW_INT(VoiceoverChannels, "Capture", "Voiceover channels", 1)                      \
    FW_TEXT(VoiceoverInput, "Capture", "Voiceover input", "")                          \
    FW_TEXT(VoiceoverDevice, "Capture", "Voiceover device", "")
