#pragma once

// The MPEG codec module's shell: its class table and module record ("MpegCodecFilter.ax"), what
// registration writes and removes, and the run-time binding of the colour converter and the log
// library that several of its filters call.

#include <cstdint>
#include <mutex>
#include <string>

#include "common/video/frame_descriptor.h"
#include "platform/object/module.h"

namespace fw::mpeg {

inline constexpr const char* kModuleFileName = "MpegCodecFilter.ax";
inline constexpr DWORD kAuxiliaryMerit = 0x200000;
inline constexpr const char16_t* kAuxiliaryCategoryName = u" Talverne Auxiliary Filters";

const ModuleRecord& CodecModule();

HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

// Holds one library loaded at run time and frees it when destroyed.
class CHoldDLL {
public:
    CHoldDLL() = default;
    virtual ~CHoldDLL();
    CHoldDLL(const CHoldDLL&) = delete;
    CHoldDLL& operator=(const CHoldDLL&) = delete;

    // Frees what is held, then loads `file_name` through the codec module loader; true when a
    // module was loaded.
    virtual bool Load(const char* file_name);
    virtual void Free();
    HMODULE Handle() const { return _module; }

private:
    HMODULE _module = nullptr;
};

// Remembers the last entry looked up in a holder's library: the same name (the same pointer) is
// answered without a new search.
class ProcSlot {
public:
    FARPROC Find(const CHoldDLL& holder, const char* name);

private:
    const char* _name = nullptr;
    FARPROC _address = nullptr;
};

// The colour converter's entries; null until bound (a missing one stays null).
struct ColourConverter {
    using Convert = int32_t (*)(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality);
    using FrameSize = int32_t (*)(FrameDescriptor* frame, uint32_t* size);
    using Fill = int32_t (*)(FrameDescriptor* frame, uint32_t c0, uint32_t c1, uint32_t c2);
    using Crop = int32_t (*)(FrameDescriptor* frame, int32_t x, int32_t y, int32_t width, int32_t height);
    using Colour = int32_t (*)(uint8_t* c0, uint8_t* c1, uint8_t* c2);

    Convert convert = nullptr;  // "Huewright": its presence means the converter is available
    FrameSize frame_size = nullptr;
    Fill fill = nullptr;
    Crop crop = nullptr;
    Colour rgb_to_yuv = nullptr;
    Colour yuv_to_rgb = nullptr;
};

// The files tried, in this order, for the colour converter.
inline constexpr const char* kColourConverterFiles[] = {"Tintwell.dll", "ChromixX.dll", "TintwellD.dll",
                                                        "ChromixD.dll"};

// 1 when the conversion entry is bound (at once when it already was), else 0; a later call tries
// again. Safe from any thread.
int BindColorConverter();
bool ColorConverterAvailable();
// The bound entries; all null before a successful bind.
const ColourConverter& Converter();

// 1 when logging is on. Binds once per process: later calls give the first call's answer.
int BindLogLibrary();
// The log library's calls; usable only while BindLogLibrary answers 1.
using LogSetCheck = int (*)(const char* category, int level);
using LogPrintf = int (*)(const char* format, ...);
LogSetCheck LogCheckEntry();
LogPrintf LogPrintEntry();

// Tests only: forgets the bindings and frees the held libraries.
void ResetBindingsForTest();

}  // namespace fw::mpeg
