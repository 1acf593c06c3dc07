#pragma once

// Filters that save their settings in a graph file or a stream: a version word, then the derived
// class's own data.

#include "platform/graph/base_filter.h"

class CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* outer, HRESULT* hr);
    virtual ~CPersistStream() = default;

    HRESULT IsDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    // Reads the version (when SizeMax says there is one) and lets ReadFromStream read the rest.
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clear_dirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    virtual HRESULT WriteToStream(IStream*) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
    virtual int SizeMax() { return 0; }
    // The version written first; 0 writes none.
    virtual DWORD GetSoftwareVersion() { return 0; }
    HRESULT SetDirty(BOOL dirty) {
        m_bDirty = dirty;
        return S_OK;
    }

protected:
    DWORD mPS_dwFileVersion = 0;  // the version read by the last Load
    BOOL m_bDirty = FALSE;
};

// Integers as decimal text of 11 wide characters and a blank, the way graph files store them.
HRESULT WriteInt(IStream* stream, int value);
int ReadInt(IStream* stream, HRESULT& hr);
