/*
 * Drives a cut-list source from two property pages through its COM interfaces. The segment page
 * holds a copy of the source's video segments: deleting, editing and moving change that copy, lay
 * the timeline out again, replace the source's segments and read the result back, while adding a
 * file goes to the source first. The graph page turns a typed or stepped frame number, or a time,
 * into a seek on the graph that holds the filter. Both pages get their objects in OnConnect and
 * their window in WM_INITDIALOG. Their timers run from OnActivate to OnDeactivate.
 */
#include "filters/sources/cutlist/property_pages.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/graph/lib_string.h"
#include "common/graph/media_type_util.h"
#include "filters/sources/cutlist/segment_editor.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::cutlist {
namespace {

constexpr const char* kResourceLibrary = "CutListReader";
constexpr int kSegmentManagerDialog = 106;
constexpr int kGraphControlDialog = 3005;
constexpr int kSegmentManagerTitle = 2;
constexpr int kGraphControlTitle = 3;
constexpr UINT kNcLeftDoubleClick = 0x00A3;
constexpr LONGLONG kUnitsPerMillisecond = 10000;
// 40 ms in 100-ns units, one frame at 25 frames a second: 10000000 / 25 = 400000.
constexpr LONGLONG kPalFrameTime = 400000;
// The range reaches equally far to both sides of zero because the control starts at 0 and must
// step down as well as up.
constexpr int kSpinRange = 1 << 30;

struct Column {
    const char* heading;
    int format;
    int width;
};
const Column kColumns[] = {
    {"Filename", LVCFMT_LEFT, 200}, {"File Start", LVCFMT_RIGHT, 90}, {"File End", LVCFMT_RIGHT, 90},
    {"T/L Start", LVCFMT_RIGHT, 90}, {"T/L End", LVCFMT_RIGHT, 90},
};

// Formats through double, which holds whole numbers exactly up to 2^53; in 100-ns units that is
// about 28 years.
std::string Units(LONGLONG value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.0f", double(value));
    return text;
}

std::string FileNameOf(const std::string& path) {
    modules::AString name(path);
    name.GetFileName();
    return name;
}

// Gives 0 without sending anything while there is no page window.
LRESULT Send(HWND page, int control, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return page ? ::SendMessage(::GetDlgItem(page, control), message, wparam, lparam) : 0;
}

}  // namespace

// Segment Manager.

CutlistSourceProperties::CutlistSourceProperties(IUnknown* outer, HRESULT* hr)
    : CBasePropertyPage("CutlistSourceProperties", outer, kSegmentManagerDialog, kSegmentManagerTitle) {
    SetResourceLibrary(kResourceLibrary);
    if (hr)
        *hr = S_OK;
}

// The result depends on IBaseFilter alone. An object without ICutlistSource leaves `_source` null,
// so the methods that use it test it first. Both old pointers are dropped before the null check,
// so that a failed call leaves no former object behind.
HRESULT CutlistSourceProperties::OnConnect(IUnknown* object) {
    _source.Reset();
    _filter.Reset();
    if (!object)
        return E_POINTER;
    object->QueryInterface(ICutlistSource::kIid, _source.ReleaseAndGetVoidAddress());
    return object->QueryInterface(IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress());
}

HRESULT CutlistSourceProperties::OnDisconnect() {
    _source.Reset();
    return S_OK;
}

HRESULT CutlistSourceProperties::OnActivate() {
    FillList();
    // A timer id other than 0 means that the timer runs; the test keeps a second activation from
    // starting it again.
    if (_timer == 0 && m_hwnd)
        _timer = ::SetTimer(m_hwnd, kTimerId, kTimerMs, nullptr);
    return S_OK;
}

HRESULT CutlistSourceProperties::OnDeactivate() {
    if (_timer != 0 && m_hwnd)
        ::KillTimer(m_hwnd, _timer);
    // Back to 0, or the next OnActivate would take the timer for a running one and not start it.
    _timer = 0;
    return S_OK;
}

void CutlistSourceProperties::SetUpColumns() {
    CListCtrl list;
    list.Attach(::GetDlgItem(m_hwnd, kList));
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        list.InsertColumn(i, kColumns[i].heading, kColumns[i].format, kColumns[i].width);
    // The wrapper only borrows the dialog's control. An MFC window object destroyed while still
    // attached destroys its window too, so the handle is given back first.
    list.Detach();
}

// Messages handled in full return TRUE at once; those that break out of the switch, WM_INITDIALOG
// and WM_TIMER among them, also go to the base class.
INT_PTR CutlistSourceProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        m_hwnd = hwnd;
        // The columns come before FillList, which writes the times into columns 1 to 4.
        SetUpColumns();
        if (_source)
            _source->InitStreams();
        FillList();
        break;
    case WM_COMMAND: {
        const int command = LOWORD(wparam);
        // Ids from 3000 to 3037 count as handled even if no case names them, as with the list's
        // own 3002. Ids outside that range are left to the base class.
        if (command < kAdd || command > kDown)
            break;
        switch (command) {
        case kAdd: Add(); break;
        case kDelete: Delete(); break;
        case kEdit: Edit(); break;
        case kUp: Up(); break;
        case kDown: Down(); break;
        default: break;
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header && int(header->idFrom) == kList && header->code == NM_DBLCLK) {
            Edit();
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDBLCLK:
    case kNcLeftDoubleClick:
        Edit();
        return TRUE;
    case WM_TIMER: {
        FILTER_STATE state = State_Stopped;
        // The zero timeout keeps GetState from holding up the UI thread while the graph changes
        // state. Just the list's selection mark follows the playing segment; the selected row,
        // which the commands act on, stays the user's. An index left at -1 clears the mark.
        if (_filter && _source && SUCCEEDED(_filter->GetState(0, &state)) && state == State_Running) {
            LONG index = -1;
            _source->GetCurrentSegmentIndex(&index);
            Send(hwnd, kList, LVM_SETSELECTIONMARK, 0, LPARAM(index));
        }
        break;
    }
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

// The search begins at -1, in front of the first row, and so finds the first selected one. With no
// row selected the list answers -1, which the callers turn away.
int CutlistSourceProperties::SelectedItem() const {
    return int(Send(m_hwnd, kList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// Loads the copy from the source even without a window, then rebuilds the rows. Row i must show
// `_segments[i]`, because the commands use the selected row as an index into that vector.
void CutlistSourceProperties::FillList() {
    _segments.clear();
    if (_source)
        _source->GetVideoSegments(&_segments);
    if (!m_hwnd)
        return;
    CListCtrl list;
    list.Attach(::GetDlgItem(m_hwnd, kList));
    list.DeleteAllItems();
    for (int i = 0; i < int(_segments.size()); ++i) {
        const MediaSegment& segment = _segments[size_t(i)];
        if (list.InsertItem(i, FileNameOf(segment.path)) < 0)
            continue;
        list.SetItemText(i, 1, Units(segment.file_start));
        list.SetItemText(i, 2, Units(segment.file_end));
        list.SetItemText(i, 3, Units(segment.timeline_start));
        list.SetItemText(i, 4, Units(segment.timeline_end));
    }
    list.Detach();
    if (_segments.empty() || !_filter)
        return;
    // Playing the filter plays exactly the listed segments.
    ComPtr<IEnumPins> pins;
    if (FAILED(_filter->EnumPins(pins.GetAddressOf())) || !pins)
        return;
    // Next hands over a reference with each pin, so each one is released before the next is asked
    // for. Pins without IMediaSeeking are passed over.
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
        ComPtr<IMediaSeeking> seeking;
        if (SUCCEEDED(pin->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress())) && seeking) {
            // The range runs from the first segment's start to the last one's end: segments at 0
            // to 50 and 50 to 120 give 0 to 120.
            LONGLONG start = _segments.front().timeline_start;
            LONGLONG stop = _segments.back().timeline_end;
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
        }
        pin->Release();
        pin = nullptr;
    }
}

// Two segments at 0 to 100 and 300 to 340 become 0 to 100 and 100 to 140. The times within the
// files are not touched.
void CutlistSourceProperties::Repack() {
    LONGLONG running = 0;
    for (MediaSegment& segment : _segments) {
        const LONGLONG length = segment.timeline_end - segment.timeline_start;
        segment.timeline_start = running;
        segment.timeline_end = running + length;
        running = segment.timeline_end;
    }
}

void CutlistSourceProperties::SendToSource() {
    if (!_source)
        return;
    // Clearing comes first, since the whole list is sent anew and would otherwise be added to what
    // the source holds. The page knows just the video segments, so each stream is given the same
    // list.
    _source->ClearSegments();
    LONG streams = 0;
    _source->GetStreamCount(&streams);
    for (LONG s = 0; s < streams; ++s)
        for (const MediaSegment& segment : _segments)
            _source->AddSegment(s, Utf8ToUtf16(segment.path).c_str(), segment.file_start, segment.file_end,
                                segment.timeline_start, segment.timeline_end);
}

// The order matters: the source must receive the closed-up timeline, and FillList then replaces
// `_segments` with what the source reports. Indexes and references into the vector don't outlive
// this call.
void CutlistSourceProperties::Changed() {
    Repack();
    SendToSource();
    FillList();
}

void CutlistSourceProperties::Add() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, CWnd::FromHandle(m_hwnd));
    if (dialog.DoModal() != IDOK || !_source)
        return;
    LONGLONG start = 0, end = 0;
    // The source chooses the place of the new file on the timeline, so no Repack follows; FillList
    // fetches the outcome.
    _source->AppendFile(Utf8ToUtf16(dialog.GetPathName()).c_str(), &start, &end);
    FillList();
    if (m_hwnd)
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CutlistSourceProperties::Delete() {
    const int selected = SelectedItem();
    if (selected < 0 || selected >= int(_segments.size()))
        return;
    _segments.erase(_segments.begin() + selected);
    Changed();
}

// The first row has nothing above it. Swapping changes the order alone, and Repack then gives new
// times: with A at 0 to 100 and B at 100 to 140, moving B up puts B at 0 to 40 and A at 40 to 140.
void CutlistSourceProperties::Up() {
    const int selected = SelectedItem();
    if (selected <= 0 || selected >= int(_segments.size()))
        return;
    std::swap(_segments[size_t(selected)], _segments[size_t(selected - 1)]);
    Changed();
}

void CutlistSourceProperties::Down() {
    const int selected = SelectedItem();
    // The row must have a neighbour below it both in the control and in the copy, as the swap
    // reads the copy.
    const int count = int(Send(m_hwnd, kList, LVM_GETITEMCOUNT));
    if (selected < 0 || selected >= count - 1 || selected + 1 >= int(_segments.size()))
        return;
    std::swap(_segments[size_t(selected)], _segments[size_t(selected + 1)]);
    Changed();
}

void CutlistSourceProperties::Edit() {
    const int selected = SelectedItem();
    if (selected < 0 || selected >= int(_segments.size()))
        return;
    // Works on a copy, so that cancelling the dialog changes nothing. The editor counts in
    // milliseconds, and the division cuts the rest: 12345678 units become 1234 ms.
    MediaSegment segment = _segments[size_t(selected)];
    const LONGLONG start_ms = segment.file_start / kUnitsPerMillisecond;
    const LONGLONG end_ms = segment.file_end / kUnitsPerMillisecond;
    // The segment's own length stands in for the file's when the source gives no reader for it.
    LONGLONG length_ms = end_ms - start_ms;
    CsRefPtr<IMediaFile> reader;
    if (_source)
        _source->GetVideoMediaFile(Utf8ToUtf16(segment.path).c_str(), &reader);
    if (reader)
        length_ms = reader->GetDuration() / kUnitsPerMillisecond;
    SegmentEditor editor(segment.path, int(start_ms), int(end_ms), int(length_ms), CWnd::FromHandle(m_hwnd));
    if (editor.DoModal() == IDOK) {
        segment.file_start = LONGLONG(editor.GetStart()) * kUnitsPerMillisecond;
        segment.file_end = LONGLONG(editor.GetEnd()) * kUnitsPerMillisecond;
        // Speed changes the timeline length, not the file times: 10 s of file at speed 2 take 5 s.
        // Later segments are moved up or back by the Repack in Changed.
        segment.timeline_end =
            LONGLONG(double(segment.timeline_start) + double(segment.file_end - segment.file_start) / editor.GetSpeed());
        _segments[size_t(selected)] = segment;
        Changed();
    }
}

// Graph Control.

CutlistGraphProperties::CutlistGraphProperties(IUnknown* outer, HRESULT* hr)
    : CBasePropertyPage("CutlistGraphProperties", outer, kGraphControlDialog, kGraphControlTitle) {
    SetResourceLibrary(kResourceLibrary);
    if (hr)
        *hr = S_OK;
}

HRESULT CutlistGraphProperties::OnConnect(IUnknown* object) {
    _filter.Reset();
    if (!object)
        return E_POINTER;
    object->QueryInterface(IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress());
    if (_filter) {
        FILTER_INFO info{};
        if (SUCCEEDED(_filter->QueryFilterInfo(&info)) && info.pGraph) {
            _graph.Reset();
            _graph = info.pGraph;
            // QueryFilterInfo returned the graph with a reference added, and `_graph` has taken
            // its own; this gives the first one back.
            info.pGraph->Release();
        }
    }
    return S_OK;
}

HRESULT CutlistGraphProperties::OnActivate() {
    if (_timer == 0 && m_hwnd)
        _timer = ::SetTimer(m_hwnd, kTimerId, kTimerMs, nullptr);
    return S_OK;
}

HRESULT CutlistGraphProperties::OnDeactivate() {
    if (_timer != 0 && m_hwnd)
        ::KillTimer(m_hwnd, _timer);
    _timer = 0;
    return S_OK;
}

// Frame 100 lies at 100 * 1001 / 30000 s, which is 33366666.67 units and rounds to 33366667; with
// `pal` it is 40000000.
LONGLONG CutlistGraphProperties::FrameTime(int frame, bool pal) {
    const double fps = pal ? 25.0 : 30000.0 / 1001.0;
    return LONGLONG(10000000.0 / fps * frame + 0.5);
}

void CutlistGraphProperties::SeekTo(LONGLONG time) {
    ComPtr<IMediaSeeking> seeking;
    if (!_graph || FAILED(_graph->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress())) || !seeking)
        return;
    // Just the current position moves; AM_SEEKING_NoPositioning leaves the stop position as it
    // was.
    seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// The frame rate comes from the connection type of the filter's first output pin. Without a
// connected output pin there is no rate to go by and no seek. Frame times other than exactly
// 400000 take the 30000/1001 rate.
void CutlistGraphProperties::SeekToFrame(int frame) {
    if (!_filter)
        return;
    ComPtr<IEnumPins> pins;
    if (FAILED(_filter->EnumPins(pins.GetAddressOf())) || !pins)
        return;
    ComPtr<IPin> output;
    IPin* pin = nullptr;
    while (!output && pins->Next(1, &pin, nullptr) == S_OK && pin) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            output = pin;
        pin->Release();
        pin = nullptr;
    }
    CMediaType type;
    if (!output || FAILED(output->ConnectionMediaType(&type)))
        return;
    const bool pal = MediaTypeUtil::IsVideoType(type) && MediaTypeUtil::GetAvgTimePerFrame(type) == kPalFrameTime;
    SeekTo(FrameTime(frame, pal));
}

INT_PTR CutlistGraphProperties::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        m_hwnd = hwnd;
        Send(hwnd, kSpin, UDM_SETRANGE32, WPARAM(-kSpinRange), LPARAM(kSpinRange));
        Send(hwnd, kSpin, UDM_SETPOS32, 0, 0);
        // Later steps are measured from this position, so it is read back once the range and
        // position are set.
        _spin_position = int(Send(hwnd, kSpin, UDM_GETPOS32));
        break;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kGoFrame:
            SeekToFrame(std::atoi(::GetWindowText(::GetDlgItem(hwnd, kFrame)).c_str()));
            return TRUE;
        case kGoTime:
            // The box takes 100-ns units, the same as the position display; a fraction is cut off.
            SeekTo(LONGLONG(std::atof(::GetWindowText(::GetDlgItem(hwnd, kTime)).c_str())));
            return TRUE;
        case kFrameAccurate:
            return TRUE;
        default:
            break;
        }
        break;
    case WM_VSCROLL:
        // The arrows beside the frame box step one frame up or down and seek there.
        if (HWND(lparam) == ::GetDlgItem(hwnd, kSpin)) {
            // The frame box holds the frame and the spin control only tells how far it moved, so a
            // typed number is the base of the next step: 120 in the box and a spin from 3 to 5
            // give frame 122.
            const int position = int(Send(hwnd, kSpin, UDM_GETPOS32));
            const int frame = std::atoi(::GetWindowText(::GetDlgItem(hwnd, kFrame)).c_str()) + (position - _spin_position);
            _spin_position = position;
            SeekToFrame(frame);
            ::SetWindowText(::GetDlgItem(hwnd, kFrame), std::to_string(frame));
            return TRUE;
        }
        break;
    case WM_TIMER: {
        ComPtr<IMediaSeeking> seeking;
        // Without a graph, or when it can't tell its position, the display keeps its last text.
        LONGLONG now = 0;
        if (_graph && SUCCEEDED(_graph->QueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress())) &&
            seeking && SUCCEEDED(seeking->GetCurrentPosition(&now)))
            ::SetWindowText(::GetDlgItem(hwnd, kPosition), Units(now));
        break;
    }
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
}

HRESULT CreateCutlistSourceProperties(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CutlistSourceProperties>(outer, iid, object);
}

HRESULT CreateCutlistGraphProperties(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CutlistGraphProperties>(outer, iid, object);
}

}  // namespace fw::cutlist
