#pragma once

// The stream source filter: a pull-mode source over a byte stream that the host hands in.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

struct IStream;

inline constexpr CLSID CLSID_FeedSourceFilter = fw::MakeGuid("{683E2278-6C2C-491D-B266-9002D3EF789F}");

struct IFeedSource : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1722AE68-0AF8-4F71-95B4-59C8808F4043}");
    // E_FAIL for a null stream; otherwise the filter reads this stream from now on.
    virtual HRESULT SetStream(IStream* stream) = 0;
};
