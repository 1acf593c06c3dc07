#pragma once

// The streaming-media runtime's ASF side: the writer filter, configured with a profile, that encodes
// its input streams as the profile says (video as WMV2, sound as WMA version 2) into an ASF file with
// the attributes set on it; and the metadata editor that adds markers to a finished file.

#include <string>

#include "components/wmruntime/wm_profile_manager.h"
#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::wmruntime {

inline constexpr CLSID CLSID_WMAsfWriter = MakeGuid("{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}");

enum WMT_ATTR_DATATYPE {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
};

// The request does not fit the object's state, or names something it does not have.
inline constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
inline constexpr HRESULT NS_E_FILE_OPEN_FAILED = static_cast<HRESULT>(0xC00D001D);

struct IConfigAsfWriter : IUnknown {
    static constexpr IID kIid = MakeGuid("{45086030-F7E4-486A-B504-826BB5792A3B}");
    // Makes one input pin for each stream of the profile, in the profile's order.
    virtual HRESULT ConfigureFilterUsingProfile(const Profile* profile) = 0;
};

struct IWMHeaderInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{96406BDA-2B2B-11D3-B36B-00C04F6108FF}");
    // A string attribute's value is UTF-16 with its terminator; `length` counts its bytes.
    virtual HRESULT SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                 WORD length) = 0;
    virtual HRESULT GetMarkerCount(WORD* count) = 0;
    // `time` in 100-nanosecond units.
    virtual HRESULT AddMarker(LPCWSTR name, uint64_t time) = 0;
};

struct IWMWriterAdvanced2 : IUnknown {
    static constexpr IID kIid = MakeGuid("{962DC1EC-C046-4DB8-9CC7-26CEAE500817}");
    virtual HRESULT GetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    WORD* length) = 0;
    virtual HRESULT SetInputSetting(DWORD input, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                    WORD length) = 0;
};

struct IServiceProvider : IUnknown {
    static constexpr IID kIid = MakeGuid("{6D5140C1-7436-11CE-8034-00AA006009FA}");
    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;
};

struct IWMMetadataEditor : IUnknown {
    static constexpr IID kIid = MakeGuid("{96406BD9-2B2B-11D3-B36B-00C04F6108FF}");
    virtual HRESULT Open(LPCWSTR path) = 0;
    // Forgets what was changed.
    virtual HRESULT Close() = 0;
    // Writes what was changed into the file and closes it.
    virtual HRESULT Flush() = 0;
};

HRESULT CreateAsfWriter(IUnknown* outer, REFIID iid, void** object);
HRESULT WMCreateEditor(IWMMetadataEditor** editor);

// "WMAsfWriter.ax".
const ModuleRecord& AsfWriterModule();

}  // namespace fw::wmruntime
