/*
 * Runs the demultiplexer filter's property page: it shows the filter's streams, programs and PIDs
 * in a dialog and passes the user's choices back when they are applied. The connected filter is
 * held as a plain IUnknown, and its interfaces are asked for at each use, so a filter lacking one
 * simply leaves that part of the page idle. Program data flows from the filter into heap copies
 * owned by the program list box, and from there into the two PID combo boxes. Edits change only
 * controls and members and mark the page dirty; OnApplyChanges then sends them to the filter.
 * Refreshing the program list is the exception, as it calls the filter at once.
 */
#include "filters/demux/property_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::demux {
namespace {

constexpr const char* kResourceLibrary = "MpegDemuxFilter";
constexpr DWORD kUpdateWaitMs = 10000;

// Ties an audio subtype to the text of its list entry. The pattern must take exactly one long, the
// stream index.
struct StreamName {
    const GUID* subtype;
    const char* pattern;
};
// Also acts as the filter for the stream list: a stream whose subtype is not here gets no entry.
// An AC-3 stream at index 2 is listed as "#2 Dolby AC-3".
const StreamName kStreamNames[] = {
    {&MEDIASUBTYPE_MpegAudioPayload, "#%ld MPEG-I Audio"},
    {&MEDIASUBTYPE_DOLBY_AC3, "#%ld Dolby AC-3"},
    {&MEDIASUBTYPE_DVD_LPCM_AUDIO, "#%ld Linear PCM"},
};

// Maps a program's stream type to the combo box that lists its PID and to the label shown beside
// it. Stream types without a row are left out of both lists.
struct PidKind {
    uint32_t stream_type;
    int list;
    const char* label;
};
const PidKind kPidKinds[] = {
    {1, CFilterProperties4::kVideoPids, "VPid: MPEG1"}, {2, CFilterProperties4::kVideoPids, "VPid: MPEG2"},
    {3, CFilterProperties4::kAudioPids, "APid: MPEG1"}, {4, CFilterProperties4::kAudioPids, "APid: MPEG2"},
    {0x81, CFilterProperties4::kAudioPids, "APid: AC-3"},
};

// Output longer than 63 characters is cut by snprintf, so patterns have to stay short.
std::string Printf(const char* pattern, long value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Gives an empty pointer when there is no object to ask, so callers test the pointer instead of an
// HRESULT.
template <class I>
ComPtr<I> Ask(IUnknown* from) {
    ComPtr<I> face;
    if (from)
        fw::Query(from, face.GetAddressOf());
    return face;
}

}  // namespace

HRESULT CFilterProperties4::Create(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CFilterProperties4>(outer, iid, object);
}

CFilterProperties4::CFilterProperties4(IUnknown* outer, HRESULT*)
    : CBasePropertyPage("CFilterProperties4", outer, int(ids::kDialogDemuxPage), int(ids::kDemuxPageTitle)) {
    SetResourceLibrary(kResourceLibrary);
}

CFilterProperties4::~CFilterProperties4() {
    if (_filter)
        _filter->Release();
}

HRESULT CFilterProperties4::OnConnect(IUnknown* filter) {
    if (!filter)
        return E_POINTER;
    // The new reference is taken before the old one is dropped, so connecting the same filter
    // again cannot destroy it in between.
    filter->AddRef();
    if (_filter)
        _filter->Release();
    _filter = filter;
    return S_OK;
}

HRESULT CFilterProperties4::OnDisconnect() {
    if (!_filter)
        return E_UNEXPECTED;
    _filter->Release();
    // Clearing the pointer keeps the destructor from releasing the same reference twice.
    _filter = nullptr;
    return S_OK;
}

// Without a dialog the result is 0, which differs from CB_ERR and LB_ERR and so reads as a valid
// first index. Code that can run without a window has to check _dialog itself, as OnApplyChanges
// does.
LRESULT CFilterProperties4::Send(int control, UINT message, WPARAM wparam, LPARAM lparam) const {
    return _dialog ? ::SendMessage(::GetDlgItem(_dialog, control), message, wparam, lparam) : 0;
}

INT_PTR CFilterProperties4::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(hwnd);
        return TRUE;
    // The child controls still exist while the parent handles WM_DESTROY, so this is the last
    // chance to read the record pointers out of the program list.
    case WM_DESTROY:
        FreeProgramCopies();
        Send(kVideoPids, CB_RESETCONTENT);
        Send(kAudioPids, CB_RESETCONTENT);
        break;
    case WM_COMMAND: {
        const int control = LOWORD(wparam);
        const UINT code = HIWORD(wparam);
        switch (control) {
        case kStreams:
            if (code == CBN_SELCHANGE) {
                const LRESULT index = Send(kStreams, CB_GETCURSEL);
                // The entry's position is not the stream index, because unlisted streams leave
                // gaps: if only streams 1 and 2 are listed, entry 0 may stand for stream 1. The
                // real index is kept as item data.
                if (index != CB_ERR)
                    _selected_stream = int(Send(kStreams, CB_GETITEMDATA, WPARAM(index)));
                SetDirty();
            }
            return TRUE;
        case kPrograms:
            if (code == LBN_SELCHANGE)
                ShowProgram();
            return TRUE;
        case kVideoPids:
        case kAudioPids:
            if (code == CBN_SELCHANGE) {
                ShowPidLabel(control);
                SetDirty();
            }
            return TRUE;
        case kTsPassthrough:
        case kPsMux:
            if (code == BN_CLICKED && ::SendMessage(::GetDlgItem(hwnd, control), BM_GETCHECK, 0, 0) == BST_CHECKED)
                SetDirty();
            return TRUE;
        case kAddAudioPid:
            if (code == BN_CLICKED)
                AddAudioPid();
            return TRUE;
        case kClearPids:
            if (code == BN_CLICKED) {
                ::SetWindowText(::GetDlgItem(hwnd, kAddedPids), "");
                // Resetting the count is enough, since readers of _added stop at it.
                _added_count = 0;
            }
            return TRUE;
        case kUpdate:
            if (code == BN_CLICKED)
                Update();
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

void CFilterProperties4::InitDialog(HWND hwnd) {
    // Must come first: Send does nothing until _dialog is set.
    _dialog = hwnd;
    if (auto select = Ask<IAMStreamSelect>(_filter)) {
        DWORD count = 0;
        select->Count(&count);
        for (DWORD i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            DWORD flags = 0;
            if (FAILED(select->Info(LONG(i), &type, &flags, nullptr, nullptr, nullptr, nullptr, nullptr)) || !type)
                continue;
            const char* pattern = nullptr;
            for (const StreamName& name : kStreamNames) {
                if (type->subtype == *name.subtype)
                    pattern = name.pattern;
            }
            // The media type is freed before the skip below so that both paths release it. The
            // pattern points into the static table and stays valid.
            DeleteMediaType(type);
            if (!pattern)
                continue;
            const std::string text = Printf(pattern, long(i));
            const LRESULT entry = Send(kStreams, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            Send(kStreams, CB_SETITEMDATA, WPARAM(entry), LPARAM(i));
            if (flags & AMSTREAMSELECTINFO_ENABLED)
                Send(kStreams, CB_SETCURSEL, WPARAM(entry));
        }
    }
    FillProgramList();
    _added_count = 0;
}

// The list box stores only raw pointers, so the records have to be deleted before the reset
// discards them. An LB_ERR count is negative and skips the loop.
void CFilterProperties4::FreeProgramCopies() {
    const LRESULT count = Send(kPrograms, LB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i)
        delete reinterpret_cast<ProgramRecord*>(Send(kPrograms, LB_GETITEMDATA, WPARAM(i)));
    Send(kPrograms, LB_RESETCONTENT);
}

void CFilterProperties4::FillProgramList() {
    auto dvb = Ask<IMPEGDemuxDVBFilter>(_filter);
    if (!dvb)
        return;
    LONG count = 0;
    dvb->GetProgramCount(&count);
    // Old records go only once the interface is known to be there; without it the list stays as it
    // was.
    FreeProgramCopies();
    for (LONG i = 0; i < count; ++i) {
        auto record = std::make_unique<ProgramRecord>();
        // Zeroing makes whatever GetProgram leaves untouched read as an empty name or as PID 0,
        // which ends the stream list in ShowProgram.
        std::memset(record.get(), 0, sizeof(ProgramRecord));
        if (FAILED(dvb->GetProgram(i, record.get())))
            continue;
        // Forces a terminator in case the name fills its whole array. An empty name for program 7
        // is then shown as "<Unnamed 7>".
        record->service_name[sizeof(record->service_name) - 1] = 0;
        const std::string name = record->service_name[0]
                                     ? std::string(record->service_name)
                                     : Printf("<Unnamed %ld>", long(record->program_number));
        const LRESULT entry = Send(kPrograms, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // Ownership passes to the list box here; FreeProgramCopies takes it back.
        Send(kPrograms, LB_SETITEMDATA, WPARAM(entry), reinterpret_cast<LPARAM>(record.release()));
    }
}

void CFilterProperties4::ShowProgram() {
    const LRESULT index = Send(kPrograms, LB_GETCURSEL);
    if (index == LB_ERR)
        return;
    const auto* record = reinterpret_cast<const ProgramRecord*>(Send(kPrograms, LB_GETITEMDATA, WPARAM(index)));
    if (!record)
        return;
    Send(kVideoPids, CB_RESETCONTENT);
    Send(kAudioPids, CB_RESETCONTENT);
    ::SetWindowText(::GetDlgItem(_dialog, kProgramNumber), std::to_string(record->program_number));
    ::SetWindowText(::GetDlgItem(_dialog, kPmtPid), std::to_string(record->pmt_pid));
    // PID 0 marks the end of the used pairs. A pair with PID 512 and type 2 adds "512" to the
    // video list with 2 as item data, from which ShowPidLabel finds "VPid: MPEG2".
    for (const ProgramStreamPair& pair : record->streams) {
        if (pair.pid == 0)
            break;
        for (const PidKind& kind : kPidKinds) {
            if (kind.stream_type != pair.stream_type)
                continue;
            const std::string text = std::to_string(pair.pid);
            const LRESULT entry = Send(kind.list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            Send(kind.list, CB_SETITEMDATA, WPARAM(entry), LPARAM(pair.stream_type));
            break;
        }
    }
    // Setting a selection from code sends no CBN_SELCHANGE, so the labels are refreshed by hand.
    Send(kAudioPids, CB_SETCURSEL, 0);
    ShowPidLabel(kAudioPids);
    Send(kVideoPids, CB_SETCURSEL, 0);
    ShowPidLabel(kVideoPids);
    SetDirty();
}

void CFilterProperties4::ShowPidLabel(int list) {
    const LRESULT index = Send(list, CB_GETCURSEL);
    // Type 0 matches no table row, so an empty list or no selection clears the label.
    const uint32_t type = index == CB_ERR ? 0 : uint32_t(Send(list, CB_GETITEMDATA, WPARAM(index)));
    const char* label = "";
    for (const PidKind& kind : kPidKinds) {
        if (kind.stream_type == type)
            label = kind.label;
    }
    ::SetWindowText(::GetDlgItem(_dialog, list == kVideoPids ? kVideoLabel : kAudioLabel), label);
}

// Reads the PID back from the entry's text, as the item data holds the stream type. The result is
// -1 for no selection, for text that does not fit or for a value of 0, and OnApplyChanges passes
// that -1 on to SelectProgram.
LONG CFilterProperties4::SelectedPid(int list) const {
    const LRESULT index = Send(list, CB_GETCURSEL);
    if (index == CB_ERR)
        return -1;
    char text[32] = {};
    // The length excludes the terminator, so at most 31 characters fit.
    if (Send(list, CB_GETLBTEXTLEN, WPARAM(index)) >= LRESULT(sizeof text))
        return -1;
    Send(list, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    const LONG pid = LONG(std::strtol(text, nullptr, 10));
    return pid == 0 ? -1 : pid;
}

void CFilterProperties4::AddAudioPid() {
    const LRESULT index = Send(kAudioPids, CB_GETCURSEL);
    // The count check keeps the write below inside _added.
    if (index == CB_ERR || _added_count >= kMaxAddedPids)
        return;
    char text[32] = {};
    if (Send(kAudioPids, CB_GETLBTEXTLEN, WPARAM(index)) >= LRESULT(sizeof text))
        return;
    Send(kAudioPids, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    _added[size_t(_added_count++)] = LONG(std::strtol(text, nullptr, 10));
    HWND added = ::GetDlgItem(_dialog, kAddedPids);
    ::SetWindowText(added, ::GetWindowText(added) + " " + text);
    SetDirty();
}

// Drops the filter's program information, waits up to 10 seconds for new data and rebuilds the
// list. The count from the wait is not used, because FillProgramList asks for it again.
void CFilterProperties4::Update() {
    if (auto dvb = Ask<IMPEGDemuxDVBFilter>(_filter)) {
        LONG count = 0;
        dvb->ResetProgramInfo();
        dvb->WaitForProgramInfo(kUpdateWaitMs, &count);
    }
    FillProgramList();
}

// Applies the stream, then the program with its PIDs, then the checked modes and last the added
// PIDs. The returned hr is that of the latest interface query; results of the calls made through
// the interfaces are not kept.
HRESULT CFilterProperties4::OnApplyChanges() {
    HRESULT hr = E_NOINTERFACE;
    {
        ComPtr<IAMStreamSelect> select;
        hr = _filter ? fw::Query(_filter, select.GetAddressOf()) : E_NOINTERFACE;
        if (select)
            select->Enable(_selected_stream, AMSTREAMSELECTENABLE_ENABLE);
    }
    // Runs `use` only if the filter offers the DVB interface, tells the caller whether it did, and
    // overwrites hr either way.
    const auto with_dvb = [&](auto&& use) {
        ComPtr<IMPEGDemuxDVBFilter> dvb;
        hr = _filter ? fw::Query(_filter, dvb.GetAddressOf()) : E_NOINTERFACE;
        if (dvb)
            use(dvb.Get());
        return dvb != nullptr;
    };
    if (_dialog) {
        const LRESULT program = Send(kPrograms, LB_GETCURSEL);
        if (program != LB_ERR) {
            const auto* record =
                reinterpret_cast<const ProgramRecord*>(Send(kPrograms, LB_GETITEMDATA, WPARAM(program)));
            if (record) {
                const LONG video = SelectedPid(kVideoPids);
                const LONG audio = SelectedPid(kAudioPids);
                with_dvb([&](IMPEGDemuxDVBFilter* dvb) { dvb->SelectProgram(LONG(record->program_number), video, audio); });
            }
        }
        for (const int box : {int(kTsPassthrough), int(kPsMux)}) {
            HWND check = ::GetDlgItem(_dialog, box);
            if (::SendMessage(check, BM_GETCHECK, 0, 0) != BST_CHECKED)
                continue;
            const bool answered = with_dvb([&](IMPEGDemuxDVBFilter* dvb) {
                if (box == kTsPassthrough)
                    dvb->EnableTsPassthrough();
                else
                    dvb->EnablePsMux();
            });
            // The box is unticked when the interface was missing, so the dialog does not show a
            // mode that was never requested.
            if (!answered)
                ::SendMessage(check, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    if (_added_count > 0) {
        with_dvb([&](IMPEGDemuxDVBFilter* dvb) {
            for (int i = 0; i < _added_count; ++i)
                dvb->AddExtraPid(_added[size_t(i)]);
        });
    }
    return hr;
}

}  // namespace fw::demux
