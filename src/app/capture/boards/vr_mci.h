#pragma once

// The commands, flags and parameter blocks of the VR10 cards' MCI video driver, as the program
// sends them and the driver reads them (a little-endian 64-bit layout).

#include <cstdint>

#include "platform/object/gdi_types.h"
#include "platform/object/types.h"

namespace fw::vrmci {

inline constexpr UINT kOpen = 0x803, kClose = 0x804, kPlay = 0x806, kSeek = 0x807, kStop = 0x808,
                      kSet = 0x80D, kStatus = 0x814, kWindow = 0x841, kPut = 0x842, kUpdate = 0x854;
// The driver's own play-list message.
inline constexpr UINT kPlayList = 3114;

inline constexpr DWORD kOpenWindowStyle = 0x10000, kOpenParent = 0x20000;
inline constexpr DWORD kSetTimeFormat = 0x400, kSetOn = 0x2000, kSetOff = 0x4000, kSetSeekExactly = 0x10000;
inline constexpr DWORD kStatusItem = 0x100, kTo = 8;
inline constexpr DWORD kPutWindow = 0x10000, kPutRect = 0x200000;
inline constexpr DWORD kWindowState = 0x40000;
inline constexpr DWORD kUpdateFlags = 0x42424242;
inline constexpr DWORD kStatusLength = 1, kStatusPosition = 2, kStatusMode = 4;
inline constexpr DWORD kModeStop = 525, kModePlay = 526, kModeSeek = 528, kModePause = 529;
inline constexpr DWORD kFormatMilliseconds = 0;
inline constexpr LONG kWsChild = 0x40000000;
inline constexpr int kShowNa = 8, kHide = 0;

// Play-list operations (the message's flags).
inline constexpr DWORD kListBegin = 0x10000, kListEnd = 0x20000, kListReset = 0x40000, kListQuery = 0x80000,
                       kListAdd = 0x100000;
// Set in the record's status byte by the driver when it refuses an entry.
inline constexpr uint8_t kEntryRefused = 0x10;

// Answers of the driver: 0 success, else an error number.
inline constexpr LRESULT kErrorNotReady = 276, kErrorBadParameter = 274, kErrorUnsupported = 274 + 10;

struct OpenParameters {
    DWORD_PTR callback;
    UINT device_id;
    const char* device_type;
    const char* element_name;
    const char* alias;
    DWORD style;
    DWORD_PTR parent;  // the parent window's handle, 0 for none
};
struct SetParameters {
    DWORD_PTR callback;
    DWORD time_format;
    DWORD audio;
    DWORD file_format;
    DWORD speed;
};
struct PutParameters {
    DWORD_PTR callback;
    RECT rect;
};
struct StatusParameters {
    DWORD_PTR callback;
    DWORD_PTR result;
    DWORD item;
    DWORD track;
};
struct SeekParameters {
    DWORD_PTR callback;
    DWORD to;
};
struct GenericParameters {
    DWORD_PTR callback;
};
struct WindowParameters {
    DWORD_PTR callback;
    DWORD_PTR window;
    UINT show;
    const char* text;
};

// One play-list entry (312 bytes).
#pragma pack(push, 1)
struct PlayListRecord {
    char path[260];
    uint32_t stream_type;
    int64_t file_start;
    int64_t file_end;
    uint32_t stream_type_again;
    uint32_t zero;
    int64_t timeline_start;
    int64_t timeline_end;
    uint8_t status;
    uint8_t reserved[7];
};
#pragma pack(pop)
static_assert(sizeof(PlayListRecord) == 312);

inline constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kAudioStream = FourCc('a', 'u', 'd', 's'),
                          kVideoStream = FourCc('v', 'i', 'd', 's');

}  // namespace fw::vrmci
