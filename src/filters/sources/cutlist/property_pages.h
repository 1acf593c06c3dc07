#pragma once

// The cut-list source's two pages. "Segment Manager" lists the video segments and lets the user
// add files, delete, edit and reorder segments; every change is sent to the source at once and the
// list is filled again from what the source kept. "Graph Control" shows the position of the graph
// that holds the source and seeks it to a frame or a time. Both refresh on a 100 ms timer while
// they are shown. UI thread.

#include <vector>

#include "filters/sources/cutlist/cutlist_interfaces.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"

namespace fw::cutlist {

class CutlistSourceProperties : public CBasePropertyPage {
public:
    enum Control : int {
        kAdd = 3000,
        kList = 3002,
        kDelete = 3003,
        kEdit = 3009,
        kUp = 3036,
        kDown = 3037,
    };
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerMs = 100;

    CutlistSourceProperties(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override { return S_OK; }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // The page's copy of the source's video segments.
    const std::vector<MediaSegment>& Segments() const { return _segments; }
    void Add();
    void Delete();
    void Edit();
    void Up();
    void Down();

private:
    void SetUpColumns();
    void FillList();
    // The segments follow each other from 0 without gaps, keeping their lengths.
    void Repack();
    void SendToSource();
    void Changed();
    int SelectedItem() const;

    ComPtr<ICutlistSource> _source;
    ComPtr<IBaseFilter> _filter;
    std::vector<MediaSegment> _segments;
    UINT_PTR _timer = 0;
};

class CutlistGraphProperties : public CBasePropertyPage {
public:
    enum Control : int {
        kPosition = 3027,
        kFrame = 3028,
        kGoFrame = 3029,
        kTime = 3030,
        kGoTime = 3031,
        kSpin = 3033,
        kFrameAccurate = 3034,
    };
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerMs = 100;

    CutlistGraphProperties(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override { return S_OK; }
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override { return S_OK; }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // Seeks the graph to the frame, at 25 frames a second for PAL video, else 30000/1001.
    void SeekToFrame(int frame);
    // The time of a frame as the seek uses it, rounded to the nearest 100-ns unit.
    static LONGLONG FrameTime(int frame, bool pal);

private:
    void SeekTo(LONGLONG time);

    UINT_PTR _timer = 0;
    ComPtr<IBaseFilter> _filter;
    ComPtr<IFilterGraph> _graph;
    int _spin_position = 0;
};

HRESULT CreateCutlistSourceProperties(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCutlistGraphProperties(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::cutlist
