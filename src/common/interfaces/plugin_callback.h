#pragma once

// The host's side of the effect plug-in contract, which plug-ins and the suite's filters that read
// effect parameters call back into.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"
#include "platform/ui/win_types.h"

namespace fw {

// An instance of an effect inside its plug-in, as the plug-in handed it out. The host never looks
// inside; the in-process base hands out the instance object's address.
using PluginHandle = uintptr_t;

// The host's side. It lives for the whole run and counts no references.
struct ITalvernePluginCallback : IUnknown {
    // The window a plug-in's editor is parented to.
    virtual HRESULT GetMainWindow(HWND* window) = 0;
    // The picture `instance` works on, for an editor's preview: its format record (`*count` in: the
    // record's capacity, out: 13) and pixels. E_FAIL for audio effects and when there is no picture.
    virtual HRESULT GetPreviewFrame(GUID effect, PluginHandle instance, int reserved, int64_t position, BOOL* got,
                                    int* count, int32_t* format, void** pixels) = 0;
    virtual HRESULT Reserved5(int, int, int, int, int, int, int, int, int, int, int, int) = 0;
    // The stored value of parameter `index` of the effect on the clip under `time` (100 ns).
    virtual HRESULT GetParameterValue(GUID effect, int track_filter, int64_t time, int index, VARIANT* value) = 0;
    // Changes a parameter of the effect on the selected clips.
    virtual HRESULT SetParameterValue(GUID effect, int reserved, int32_t id, VARIANT value) = 0;
};

}  // namespace fw
