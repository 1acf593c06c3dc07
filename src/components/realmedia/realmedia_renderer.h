#pragma once

// The RealMedia renderer: takes the movie's pictures (input 0) and sound (input 1), codes them as
// RealVideo 2 and AC-3 at the data rate of the chosen target audiences, and writes a RealMedia file
// with the clip's title, author, copyright and keywords.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::realmedia {

inline constexpr CLSID CLSID_RealMediaRenderer = MakeGuid("{01452A41-2ED8-11D3-B81F-00105A09BB78}");
// The class of the text buffers that the property set takes.
inline constexpr CLSID CLSID_RmBuffer = MakeGuid("{00001300-0901-11D1-8B06-00A024406D59}");

inline constexpr int kAudienceCount = 9;

struct IRmClipProperties : IUnknown {
    static constexpr IID kIid = MakeGuid("{FF2D8EC1-FFE4-11D1-89B2-00C0F0177720}");
    virtual HRESULT SetTitle(const char* text) = 0;
    virtual HRESULT SetAuthor(const char* text) = 0;
    virtual HRESULT SetCopyright(const char* text) = 0;
    // Whether players may record the clip; the files written here never allow it.
    virtual HRESULT SetSelectiveRecord(BOOL on) = 0;
};

struct IRmTargetSettings : IUnknown {
    static constexpr IID kIid = MakeGuid("{FF8DA4C2-00BC-11D2-89B3-00C0F0177720}");
    virtual HRESULT RemoveAllTargetAudiences() = 0;
    virtual HRESULT AddTargetAudience(LONG audience) = 0;
    // 0 smoothest motion, 1 normal motion, 2 sharpest picture, 3 slide show.
    virtual HRESULT SetVideoQuality(LONG quality) = 0;
    // 0 music, 1 stereo music, 2 voice only, 3 voice and music.
    virtual HRESULT SetAudioContent(LONG content) = 0;
    // The oldest player version that must play the file.
    virtual HRESULT SetPlayerCompatibility(LONG version) = 0;
    virtual HRESULT SetEmphasizeAudio(BOOL on) = 0;
};

struct IRmAudience : IUnknown {
    static constexpr IID kIid = MakeGuid("{6B0B4A41-93D2-4C11-8E55-0C7D2A1F3B01}");
    // Kilobits per second.
    virtual HRESULT SetRate(float rate) = 0;
    virtual HRESULT GetRate(float* rate) = 0;
};

struct IRmAudienceList : IUnknown {
    static constexpr IID kIid = MakeGuid("{6B0B4A41-93D2-4C11-8E55-0C7D2A1F3B02}");
    virtual HRESULT GetAudience(LONG index, IRmAudience** audience) = 0;
};

struct IRmBasicSettings : IUnknown {
    static constexpr IID kIid = MakeGuid("{46E63160-EDEB-11D2-8746-00C0F031C266}");
    // Live encoding is not offered: only false is taken.
    virtual HRESULT SetRealTimeEncoding(BOOL on) = 0;
    virtual HRESULT SetMultiRate(BOOL on) = 0;
    virtual HRESULT GetAudiences(IRmAudienceList** audiences) = 0;
};

struct IRmBuffer : IUnknown {
    static constexpr IID kIid = MakeGuid("{6B0B4A41-93D2-4C11-8E55-0C7D2A1F3B03}");
    // `length` counts the terminating zero of a text.
    virtual HRESULT Set(const BYTE* data, ULONG length) = 0;
    virtual HRESULT Get(const BYTE** data, ULONG* length) = 0;
};

struct IRmPropertySet : IUnknown {
    static constexpr IID kIid = MakeGuid("{6B0B4A41-93D2-4C11-8E55-0C7D2A1F3B04}");
    virtual HRESULT SetPropertyBuffer(const char* name, IRmBuffer* value) = 0;
};

struct IRmPropertySource : IUnknown {
    static constexpr IID kIid = MakeGuid("{983CB831-BC9D-11D2-8799-00C0F031938B}");
    virtual HRESULT GetClipProperties(IRmPropertySet** properties) = 0;
};

struct IRmClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("{935D1C40-0F6E-11D2-B657-00C0F0312253}");
    virtual HRESULT CreateInstance(REFCLSID clsid, IUnknown** object) = 0;
};

HRESULT CreateRealMediaRenderer(IUnknown* outer, REFIID iid, void** object);

// "RealMediaRenderer.ax".
const ModuleRecord& RealMediaModule();

}  // namespace fw::realmedia
