#pragma once

// The demultiplexer's property page: the audio stream to play (through IAMStreamSelect), the programs
// of a transport stream with their video and audio PIDs, the program and PIDs to choose, extra audio
// PIDs, and the pass-through and remultiplex pins (through IMPEGDemuxDVBFilter). It talks to the
// filter only through those two faces, and skips whatever the filter does not answer. UI thread.

#include <array>

#include "common/interfaces/mpeg_demux.h"
#include "platform/graph/property_page.h"

namespace fw::demux {

class CFilterProperties4 : public CBasePropertyPage {
public:
    static constexpr int kMaxAddedPids = 32;
    // The page's controls.
    enum Control : int {
        kStreams = 103,
        kPrograms = 1014,
        kVideoPids = 1015,
        kAudioPids = 1016,
        kVideoLabel = 1017,
        kResetButton = 1018,
        kAddAudioPid = 1019,
        kClearPids = 1020,
        kAddedPids = 1021,
        kPsMux = 1023,
        kUpdate = 1024,
        kTsPassthrough = 1025,
        kAudioLabel = 1026,
        kProgramNumber = 1027,
        kPmtPid = 1028,
    };

    CFilterProperties4(IUnknown* outer, HRESULT* hr);
    ~CFilterProperties4() override;

    static HRESULT Create(IUnknown* outer, REFIID iid, void** object);

    HRESULT OnConnect(IUnknown* filter) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override { return S_OK; }
    HRESULT OnDeactivate() override { return S_OK; }
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;


private:
    void InitDialog(HWND hwnd);
    void FillProgramList();
    void FreeProgramCopies();
    void ShowProgram();
    void ShowPidLabel(int list);
    void AddAudioPid();
    void Update();
    // The selected entry's text of a PID list as a number; -1 when none is chosen or it is 0.
    LONG SelectedPid(int list) const;
    LRESULT Send(int control, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

    IUnknown* _filter = nullptr;  // one reference
    int _selected_stream = 0;
    std::array<LONG, kMaxAddedPids> _added{};
    int _added_count = 0;
    HWND _dialog = nullptr;
};

}  // namespace fw::demux
