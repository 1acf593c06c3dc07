#pragma once

// The cue-sheet reader component: parses a .cue file and answers, per track, the data file it
// names, its sector mode, its length and its pre-gap in sectors, and where its data starts in that
// file. The image disc creates it by its class id.

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc {

struct ICueSheetReader : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{47F71E9C-F3D7-4E74-AA7B-D1A964883CED}");
    virtual HRESULT GetPreGap(LONG index, LONG* value) = 0;
    virtual HRESULT GetTrackCount(LONG* value) = 0;
    virtual HRESULT GetLength(LONG index, LONG* value) = 0;
    virtual HRESULT GetSectorMode(LONG index, TSectorMode* value) = 0;
    // The byte offset of the track's first data sector (INDEX 01) in its file.
    virtual HRESULT GetDataOffset(LONG index, LONGLONG* value) = 0;
    virtual HRESULT LoadFromFile(const OLECHAR* file_name) = 0;
    virtual HRESULT GetFileName(LONG index, BSTR* value) = 0;
};

HRESULT CreateCueSheetReader(IUnknown* outer, REFIID iid, void** object);
}  // namespace fw::disc
