/*
 * Finds the entries of the colour and scaler libraries at run time and forwards calls to them. The
 * bind functions fill one shared set of pointers under its mutex; a bind that fails can be tried
 * again later, as its result is not remembered. The forwarding functions read the pointers without
 * the mutex, so binding has to be finished before the first call. An entry that is not bound
 * answers with E_UNEXPECTED, a null pointer or, for closing, 0.
 */
#include "filters/video/libraries.h"

#include <mutex>

#include "platform/object/module.h"

namespace fw::video::lib {

namespace {

using HuewrightFn = int32_t (*)(const FrameDescriptor*, const FrameDescriptor*, int32_t);
using FrameSizeFn = int32_t (*)(FrameDescriptor*, uint32_t*);
using CropFn = int32_t (*)(FrameDescriptor*, int32_t, int32_t, int32_t, int32_t);
using FillFn = int32_t (*)(FrameDescriptor*, uint32_t, uint32_t, uint32_t);
using ColourFn = int32_t (*)(uint8_t*, uint8_t*, uint8_t*);
using CreateFn = scaler::ScalerHandle (*)();
using CloseFn = int32_t (*)(scaler::ScalerHandle);
using CheckFn = int32_t (*)(scaler::ScalerHandle, const FrameDescriptor*, const FrameDescriptor*, int32_t, int32_t);
using DoFn = int32_t (*)(scaler::ScalerHandle, const FrameDescriptor*, const FrameDescriptor*);
using EdgeFn = scaler::EdgeLoopFunction (*)(uint32_t, int32_t, int32_t, int32_t);

constexpr const char* kColourNames[] = {"Tintwell.dll", "ChromixX.dll", "TintwellD.dll", "ChromixD.dll"};
constexpr const char* kScalerName = "Gridmold.dll";

// Process-wide, as the libraries are: one held module each and one pointer per entry.
struct Bindings {
    std::mutex mutex;
    const ModuleRecord* colour = nullptr;
    const ModuleRecord* scaler = nullptr;
    HuewrightFn huewright = nullptr;
    FrameSizeFn frame_size = nullptr;
    CropFn crop = nullptr;
    FillFn fill = nullptr;
    ColourFn rgb_yuv = nullptr;
    ColourFn yuv_rgb = nullptr;
    CreateFn create = nullptr;
    CloseFn close = nullptr;
    CheckFn check = nullptr;
    // Shares its type with `check`, so the compiler would not notice the two being swapped.
    CheckFn init = nullptr;
    DoFn process = nullptr;
    EdgeFn edge = nullptr;
};

// Made at the first call and not at load, so a bind from another file's static initialiser finds
// it constructed.
Bindings& State() {
    static Bindings bindings;
    return bindings;
}

// A null module gives a null entry, which lets callers look up entries without testing the module
// first. Nothing checks the signature at run time, so Fn has to match the exported function.
template <class Fn>
Fn Entry(const ModuleRecord* module, const char* name) {
    return module == nullptr ? nullptr : reinterpret_cast<Fn>(FindEntry(*module, name));
}

// Expects the caller to hold the mutex and does not take it, since one thread cannot lock a
// std::mutex twice.
bool BindColourLocked(Bindings& b) {
    if (b.huewright != nullptr)
        return true;
    // Libraries are found by their name in the module list, never through a current directory.
    for (const char* name : kColourNames) {
        if (b.colour == nullptr)
            b.colour = FindModule(name);
        b.huewright = Entry<HuewrightFn>(b.colour, "Huewright");
        // A listed module ends the search even when it lacks "Huewright". With only ChromixX.dll
        // listed, the first pass finds nothing, the second holds that module and stops, and a
        // later bind asks the same module again.
        if (b.huewright != nullptr || b.colour != nullptr)
            break;
    }
    if (b.huewright == nullptr)
        return false;
    // These entries are optional here: one that is missing stays null and the bind still succeeds.
    b.frame_size = Entry<FrameSizeFn>(b.colour, "CSCFrameSize");
    b.fill = Entry<FillFn>(b.colour, "CSCFillFrame");
    b.crop = Entry<CropFn>(b.colour, "CSCCropFrame");
    b.rgb_yuv = Entry<ColourFn>(b.colour, "CSC_RGB_YUV");
    b.yuv_rgb = Entry<ColourFn>(b.colour, "CSC_YUV_RGB");
    return true;
}

}  // namespace

bool BindColorLibrary() {
    Bindings& b = State();
    std::lock_guard lock(b.mutex);
    return BindColourLocked(b);
}

bool BindScalerLibrary() {
    Bindings& b = State();
    std::lock_guard lock(b.mutex);
    if (!BindColourLocked(b))
        return false;
    // `create` doubles as the mark that the scaler is bound. It is looked up ahead of the other
    // entries, so when it is missing they are left alone and the next call starts over.
    if (b.create != nullptr)
        return true;
    if (b.scaler == nullptr)
        b.scaler = FindModule(kScalerName);
    b.create = Entry<CreateFn>(b.scaler, "GridmoldCreate");
    if (b.create == nullptr)
        return false;
    b.close = Entry<CloseFn>(b.scaler, "GridmoldClose");
    b.check = Entry<CheckFn>(b.scaler, "GridmoldCheck");
    b.init = Entry<CheckFn>(b.scaler, "GridmoldInit");
    b.process = Entry<DoFn>(b.scaler, "GridmoldDo");
    return true;
}

bool BindEdgeLoopFunction() {
    Bindings& b = State();
    std::lock_guard lock(b.mutex);
    if (b.edge == nullptr) {
        // Whichever of the two scaler binds comes first finds the module, and the other reuses the
        // record. This one does not need the colour library.
        if (b.scaler == nullptr)
            b.scaler = FindModule(kScalerName);
        b.edge = Entry<EdgeFn>(b.scaler, "GetEdgeLoopFkt");
    }
    return b.edge != nullptr;
}

bool HasCropSupport() {
    const Bindings& b = State();
    return b.fill != nullptr && b.crop != nullptr && b.rgb_yuv != nullptr && b.yuv_rgb != nullptr;
}

void UnbindForTests() {
    Bindings& b = State();
    std::lock_guard lock(b.mutex);
    b.colour = b.scaler = nullptr;
    b.huewright = nullptr;
    b.frame_size = nullptr;
    b.crop = nullptr;
    b.fill = nullptr;
    b.rgb_yuv = b.yuv_rgb = nullptr;
    b.create = nullptr;
    b.close = nullptr;
    b.check = b.init = nullptr;
    b.process = nullptr;
    b.edge = nullptr;
}

// A missing optional entry answers as a failure; a missing required one cannot be reached, since no
// filter exists without it.
int32_t Huewright(const FrameDescriptor* source, const FrameDescriptor* target, int32_t quality) {
    // E_UNEXPECTED is negative as an int32_t, so a caller that tests for a result below 0 takes an
    // unbound entry as a failure.
    return State().huewright ? State().huewright(source, target, quality) : E_UNEXPECTED;
}
int32_t CSCFrameSize(FrameDescriptor* frame, uint32_t* size) {
    return State().frame_size ? State().frame_size(frame, size) : E_UNEXPECTED;
}
int32_t CSCCropFrame(FrameDescriptor* frame, int32_t x, int32_t y, int32_t width, int32_t height) {
    return State().crop ? State().crop(frame, x, y, width, height) : E_UNEXPECTED;
}
int32_t CSCFillFrame(FrameDescriptor* frame, uint32_t c0, uint32_t c1, uint32_t c2) {
    return State().fill ? State().fill(frame, c0, c1, c2) : E_UNEXPECTED;
}
int32_t CSC_RGB_YUV(uint8_t* c0, uint8_t* c1, uint8_t* c2) {
    return State().rgb_yuv ? State().rgb_yuv(c0, c1, c2) : E_UNEXPECTED;
}
scaler::ScalerHandle GridmoldCreate() {
    return State().create ? State().create() : nullptr;
}
int32_t GridmoldClose(scaler::ScalerHandle handle) {
    return State().close ? State().close(handle) : 0;
}
int32_t GridmoldCheck(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                      int32_t quality, int32_t low_pass) {
    return State().check ? State().check(handle, input, output, quality, low_pass) : E_UNEXPECTED;
}
int32_t GridmoldInit(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                     int32_t quality, int32_t low_pass) {
    return State().init ? State().init(handle, input, output, quality, low_pass) : E_UNEXPECTED;
}
int32_t GridmoldDo(scaler::ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output) {
    return State().process ? State().process(handle, input, output) : E_UNEXPECTED;
}
scaler::EdgeLoopFunction GetEdgeLoopFkt(uint32_t fourcc, int32_t bit_count, int32_t vertical, int32_t chroma) {
    return State().edge ? State().edge(fourcc, bit_count, vertical, chroma) : nullptr;
}

}  // namespace fw::video::lib
