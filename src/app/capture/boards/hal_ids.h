#pragma once

// The identifiers the HAL capturer, its audio mixer and the HAL outputter give the
// hardware-abstraction server: object classes, units, streams and parameters.

#include "platform/object/guid.h"

namespace fw::hal_id {

// ---- Object classes of capture ----------------------------------------------------------------
inline constexpr GUID kCaptureDeviceClass = MakeGuid("{C13B44FF-9E08-11D1-9892-00AA00AE68A1}");
inline constexpr GUID kCaptureControlClass = kCaptureDeviceClass;
inline constexpr IID kIidCaptureControl = MakeGuid("{0B31AA00-72C7-11D1-9871-00AA00AE68A1}");
inline constexpr GUID kSystemClass = MakeGuid("{3BDC34B1-4BFA-11D3-8A84-00AA0061D2C8}");
inline constexpr IID kIidHalSystem = MakeGuid("{AF1FC768-D9F7-11D1-8158-008048E81E45}");
inline constexpr GUID kVideoInUnit = MakeGuid("{CE79B6E0-925A-11D1-A40A-00AA0035CA76}");
inline constexpr GUID kAudioInUnit = MakeGuid("{CE79B6E1-925A-11D1-A40A-00AA0035CA76}");
inline constexpr GUID kOverlayUnit = MakeGuid("{CE79B6E4-925A-11D1-A40A-00AA0035CA76}");
inline constexpr GUID kVideoStream = MakeGuid("{630E5ED7-7AE2-11D1-9877-00AA00AE68A1}");
inline constexpr GUID kAudioStream = MakeGuid("{630E5ED8-7AE2-11D1-9877-00AA00AE68A1}");
inline constexpr GUID kSharedObject = MakeGuid("{6B95E2E9-699E-11D2-B513-444553540000}");
inline constexpr GUID kSharedObjectFallback = MakeGuid("{6B95E2F1-699E-11D2-B513-444553540000}");
// The capture format the system is set to, given as the text form of this identifier.
inline constexpr GUID kDvVideoFormat = MakeGuid("{C13B44F6-9E08-11D1-9892-00AA00AE68A1}");

// ---- Object classes of playback ---------------------------------------------------------------
inline constexpr GUID kPlaybackDeviceClass = MakeGuid("{C13B44FE-9E08-11D1-9892-00AA00AE68A1}");
inline constexpr GUID kPlaybackSystemClass = MakeGuid("{730A47E0-E989-11D1-8158-008048E81E45}");
inline constexpr GUID kVideoEditListClass = MakeGuid("{730A4808-E989-11D1-8158-008048E81E45}");
inline constexpr GUID kAudioEditListClass = MakeGuid("{730A4807-E989-11D1-8158-008048E81E45}");
inline constexpr GUID kFileSourceClass = MakeGuid("{730A480B-E989-11D1-8158-008048E81E45}");
inline constexpr GUID kVideoOutUnit = MakeGuid("{CE79B6E2-925A-11D1-A40A-00AA0035CA76}");
inline constexpr GUID kAudioOutUnit = MakeGuid("{CE79B6E3-925A-11D1-A40A-00AA0035CA76}");
inline constexpr GUID kSizeUnit = MakeGuid("{FDEE16E0-1DA1-11D2-9630-0020AF6A33DE}");
inline constexpr GUID kSizeStream = MakeGuid("{630E5ED9-7AE2-11D1-9877-00AA00AE68A1}");

// ---- Parameters -------------------------------------------------------------------------------
// Streams 1 on / 0 off; overlay 1 hidden / 2 shown; shared object 0 active / 1 inactive.
inline constexpr GUID kEnable = MakeGuid("{D24A19E1-0463-11D2-AC71-00AA002D56B9}");
// 0 NTSC, 1-4 the 576-line standards as the settings number them.
inline constexpr GUID kVideoStandard = MakeGuid("{B09E3128-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kVideoInput = MakeGuid("{B09E3129-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kBrightness = MakeGuid("{B09E3131-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kContrast = MakeGuid("{B09E3130-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kHue = MakeGuid("{B09E312E-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kSaturation = MakeGuid("{B09E312F-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kSharpness = MakeGuid("{B09E3132-9BCD-11D1-AB46-00AA002D56B9}");
// Video-in unit when the capturer lets go, video output unit when the outputter closes: 3.
inline constexpr GUID kRelease = MakeGuid("{0AFBC0BD-EF0A-11D1-98EF-00AA00AE68A1}");
// Audio-in unit: record volume and balance; audio output unit: playback volume and balance.
inline constexpr GUID kVolume = MakeGuid("{B09E3134-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kBalance = MakeGuid("{B09E3135-9BCD-11D1-AB46-00AA002D56B9}");
// Overlay: window handle, left and top in client coordinates.
inline constexpr GUID kWindowHandle = MakeGuid("{09A3F3A9-DE68-11D1-84D3-00AA00AA4ED0}");
inline constexpr GUID kLeft = MakeGuid("{09A3F3A7-DE68-11D1-84D3-00AA00AA4ED0}");
inline constexpr GUID kTop = MakeGuid("{09A3F3A8-DE68-11D1-84D3-00AA00AA4ED0}");
// Overlay and video stream: width and height.
inline constexpr GUID kWidth = MakeGuid("{EA81D743-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kHeight = MakeGuid("{EA81D744-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kAspect = MakeGuid("{B09E3133-9BCD-11D1-AB46-00AA002D56B9}");
// Overlay: preview mode 0, 1 or 2; video output unit: output connector, 1 S-Video, 3 composite.
inline constexpr GUID kPreviewMode = MakeGuid("{B09E312A-9BCD-11D1-AB46-00AA002D56B9}");
inline constexpr GUID kOutputConnector = kPreviewMode;
// Video stream: the source rectangle.
inline constexpr GUID kSourceX = MakeGuid("{FA42A22D-2211-11D2-9924-00AA00AE68A1}");
inline constexpr GUID kSourceY = MakeGuid("{FA42A22E-2211-11D2-9924-00AA00AE68A1}");
inline constexpr GUID kSourceWidth = MakeGuid("{FA42A22B-2211-11D2-9924-00AA00AE68A1}");
inline constexpr GUID kSourceHeight = MakeGuid("{FA42A22C-2211-11D2-9924-00AA00AE68A1}");
// Audio stream.
inline constexpr GUID kSampleRate = MakeGuid("{EA81D741-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kBitsPerSample = MakeGuid("{EA81D745-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kChannels = MakeGuid("{EA81D746-93FA-11D1-A40C-00AA0035CA76}");
// System (strings): capture file name, video format.
inline constexpr GUID kCaptureFileName = MakeGuid("{EA81D740-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kVideoFormat = MakeGuid("{366DEB00-0C78-11D4-A85C-00E018904220}");
// System: capture limit (100 ns), capture mode (30 during the audio peak preview, 31 otherwise).
inline constexpr GUID kCaptureLimit = MakeGuid("{A53FCC10-A9F8-11D1-A434-00AA0035CA76}");
inline constexpr GUID kCaptureMode = MakeGuid("{E97FCCB0-5C7B-11D3-8A95-00AA0061D2C8}");
inline constexpr GUID kLeftPeak = MakeGuid("{E97FCCB3-5C7B-11D3-8A95-00AA0061D2C8}");
inline constexpr GUID kRightPeak = MakeGuid("{E97FCCB4-5C7B-11D3-8A95-00AA0061D2C8}");
// System: frames captured so far; in playback the current playback time (100 ns).
inline constexpr GUID kFramesCaptured = MakeGuid("{BA052910-3E3D-11D2-A4F0-00AA0035CA76}");
inline constexpr GUID kPlaybackTime = kFramesCaptured;
// Video stream: three values whose quotient and product give the video bytes per second.
inline constexpr GUID kRateScale = MakeGuid("{9F4A9311-0792-11D2-9915-00AA00AE68A1}");
inline constexpr GUID kRateDivisor = MakeGuid("{9F4A9310-0792-11D2-9915-00AA00AE68A1}");
inline constexpr GUID kRateBytes = MakeGuid("{C0172BD1-FFD8-11D1-AE1F-00104B703368}");
// File source: the media type as the number of its four characters.
inline constexpr GUID kMediaType = MakeGuid("{9FC594A0-0780-11D2-8158-008048E81E45}");
inline constexpr double kMediaVideo = 1935960438.0;  // "vids"
inline constexpr double kMediaAudio = 1935963489.0;  // "auds"
// Playback system: fast seek, and the two values set after opening.
inline constexpr GUID kFastSeek = MakeGuid("{A086B275-5CF5-11D2-859C-00AA00AA4ED0}");
inline constexpr GUID kPlaybackOpenA = MakeGuid("{A086B279-5CF5-11D2-859C-00AA00AA4ED0}");
inline constexpr GUID kPlaybackOpenB = MakeGuid("{A086B277-5CF5-11D2-859C-00AA00AA4ED0}");
// Device object (string): the device name.
inline constexpr GUID kDeviceName = MakeGuid("{64CFF4FD-2C34-11D2-9930-00AA00AE68A1}");

}  // namespace fw::hal_id
