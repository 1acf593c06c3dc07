#pragma once

// "GOP Renumberer": one MPEG video input, one output of the same type. It passes the joined pieces
// that make movie plays into it on as one continuous sequence (see GopStream), with their times
// unchanged, and closes the sequence at the end of the stream.

#include "platform/object/module.h"

namespace fw::goprenumber {

inline constexpr CLSID CLSID_GopRenumberer = MakeGuid("{BD738EE1-2B1D-11D4-B426-005004429289}");

HRESULT CreateGopRenumberer(IUnknown* outer, REFIID iid, void** object);

// "GopRenumberer.ax".
const ModuleRecord& GopRenumbererModule();

}  // namespace fw::goprenumber
