#pragma once

// The AC-3 decoder filter as others create and drive it: its class ids and the ids of its
// IGetSetParam. Without a graph it is driven through tlvnSeqCD::IStreamTrans (mpeg_codec.h).

#include "platform/object/guid.h"
#include "platform/object/hresult.h"

inline constexpr CLSID CLSID_TalverneAc3Decoder = fw::MakeGuid("{E4D6A77A-2E3B-41A4-962F-BA5A82191AA2}");
inline constexpr CLSID CLSID_Ac3DecoderStatus = fw::MakeGuid("{45EE600C-91CF-44EE-9977-67942BA18D72}");

inline constexpr LONG Cmd_AudioBitRate = 1001;
inline constexpr LONG Cmd_AudioSampleRate = 1002;
inline constexpr LONG Cmd_AudioChannelMode = 1003;   // acmod, plus 0x80 with LFE
inline constexpr LONG Cmd_Ac3DualMonoOutput = 1004;  // 0 both, 1 first, 2 second programme
inline constexpr LONG Cmd_Ac3BitRate = 1301;
inline constexpr LONG Cmd_Ac3DualMono = 1304;
inline constexpr LONG Cmd_Ac3WordOrder = 1305;       // 1 byte-swapped input
inline constexpr LONG Cmd_Ac3SurroundMode = 1306;
inline constexpr LONG Cmd_Ac3ErrorCount = 1308;
inline constexpr LONG Cmd_Ac3FrameCount = 1309;
inline constexpr LONG Cmd_Ac3StereoMode = 1310;      // 0 automatic, 1 Lt/Rt, 2 Lo/Ro
inline constexpr LONG Cmd_Ac3CutScale = 1311;        // value x 10000
inline constexpr LONG Cmd_Ac3BoostScale = 1312;
inline constexpr LONG Cmd_Ac3PcmScale = 1313;
inline constexpr LONG Cmd_Ac3CompressionMode = 1314; // 0, 1 custom, 2 line, 3 RF

// Success: no stream information yet (the value written is 0).
inline constexpr HRESULT S_AC3_NO_STREAM_INFO = MakeHResult(0x23008001);
