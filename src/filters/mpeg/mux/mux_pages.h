#pragma once

// The multiplexer's two property pages: "Output Type" chooses the stream family and preset,
// "Settings" the detailed values. Both talk to the filter only through IGetSetParam.

#include "platform/object/unknown.h"

namespace fw::mpeg {

HRESULT CreateMuxTypePage(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMuxSettingsPage(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::mpeg
