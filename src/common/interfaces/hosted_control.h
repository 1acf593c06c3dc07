#pragma once

// A control that lives inside a window of its container. It is made by class id, opens its own
// window as a child of the one its container gives it, is driven through IDispatch by dispatch
// id, and reports its events to the IDispatch sinks advised on its connection point for
// DIID_HostedControlEvents: each event is an Invoke with the event's number as dispatch id and its
// arguments in reverse order, as dispatch calls carry them; a sink answers DIID_HostedControlEvents
// with its IDispatch. UI thread only.

#include "platform/object/dispatch.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/ui/win_types.h"

struct IHostedControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6A1D4C20-3F0B-4E55-9B57-1C2F8E7A3D01}");

    // Opens the control's window as a child of `parent` at `rect` (the parent's client
    // coordinates) with the control id; E_UNEXPECTED when it already has one.
    virtual HRESULT CreateControlWindow(HWND parent, const RECT& rect, UINT id, HWND* window) = 0;
    // Closes the window; S_FALSE when there was none.
    virtual HRESULT DestroyControlWindow() = 0;
};

inline constexpr const IID& IID_IHostedControl = IHostedControl::kIid;
inline constexpr IID DIID_HostedControlEvents = fw::MakeGuid("{6A1D4C21-3F0B-4E55-9B57-1C2F8E7A3D01}");

// The three controls of the suite's audio tools.
inline constexpr CLSID CLSID_Rotorix = fw::MakeGuid("{04F0A7D0-FBC7-4213-AF0C-E51B6A68BEDD}");
inline constexpr CLSID CLSID_SpacePanControl = fw::MakeGuid("{E22594B1-46E0-4912-BE82-ECDCF81B71F1}");
inline constexpr CLSID CLSID_LevelScopeControl = fw::MakeGuid("{5DE8CA2F-396C-4A59-8563-19966C8A46C2}");
