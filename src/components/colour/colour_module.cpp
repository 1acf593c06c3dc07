/*
 * Lists the colour library's seven functions under their export names in one static record, which
 * ColourModule hands out by reference. Entry erases each signature to FARPROC, so a caller must
 * cast the pointer back to the exact type before calling.
 */
#include "components/colour/colour_module.h"

#include "components/colour/colour.h"

namespace fw::colour {
namespace {

template <class F>
FARPROC Entry(F function) {
    return reinterpret_cast<FARPROC>(function);
}

const NamedEntry kEntries[] = {
    {"Huewright", Entry(&Huewright)},
    {"CSCFrameSize", Entry(&CSCFrameSize)},
    {"CSCFillFrame", Entry(&CSCFillFrame)},
    {"CSCCropFrame", Entry(&CSCCropFrame)},
    {"CSC_RGB_YUV", Entry(&CSC_RGB_YUV)},
    {"CSC_YUV_RGB", Entry(&CSC_YUV_RGB)},
    {"CSC_ReadCoef_YUVRGB", Entry(&CSC_ReadCoef_YUVRGB)},
};

const ModuleRecord kModule{"ChromixX.dll", {}, kEntries};

}  // namespace

const ModuleRecord& ColourModule() { return kModule; }

}  // namespace fw::colour
