/*
 * Registers a COM class whose instances read and write one simulated output state. That state and
 * the read failure sit in file-level atomics, so the test's object and each control created
 * through the class entry see the same values. Constructing the test's object resets both before
 * it registers the module, and destroying it takes the registration away.
 */
#include "support/simulated_card_control.h"

#include "common/interfaces/card_control.h"
#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "platform/object/unknown.h"

namespace fw::test {
namespace {

// The card's state outlives each control object, which the program makes afresh for every question.
std::atomic<LONG> g_output{ISelkaAdvancedCtrl::kOutputOn};
std::atomic<HRESULT> g_read_failure{S_OK};

class Control final : public ComObject<ISelkaAdvancedCtrl> {
public:
    HRESULT GetOutput(LONG* state) override {
        if (!state)
            return E_POINTER;
        // A failed read leaves the caller's variable untouched.
        if (FAILED(g_read_failure.load()))
            return g_read_failure.load();
        *state = g_output.load();
        return S_OK;
    }
    HRESULT SetOutput(LONG state) override {
        // A refused value keeps the stored state. SimulatedCardControl::SetOutput has no such
        // check, so a test can store 3 and GetOutput then reports 3.
        if (state != ISelkaAdvancedCtrl::kOutputOn && state != ISelkaAdvancedCtrl::kOutputOff)
            return E_INVALIDARG;
        g_output = state;
        return S_OK;
    }
};

HRESULT CreateControl(IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    ComPtr<ISelkaAdvancedCtrl> control = new Control;
    return control->QueryInterface(iid, object);
}

const ClassEntry kClasses[] = {{CLSID_CardAdvancedControl, "Simulated MJPEG card control", &CreateControl}};
const ModuleRecord kModule{"simulated_card_control.dll", kClasses, {}};

}  // namespace

SimulatedCardControl::SimulatedCardControl() {
    g_output = ISelkaAdvancedCtrl::kOutputOn;
    g_read_failure = S_OK;
    RegisterModule(kModule);
}

SimulatedCardControl::~SimulatedCardControl() {
    UnregisterModule(kModule);
}

LONG SimulatedCardControl::Output() const {
    return g_output.load();
}

void SimulatedCardControl::SetOutput(LONG state) {
    g_output = state;
}

void SimulatedCardControl::FailReads(HRESULT result) {
    g_read_failure = result;
}

}  // namespace fw::test
