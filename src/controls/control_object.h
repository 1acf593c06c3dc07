#pragma once

#include <memory>
#include <vector>

#include "common/interfaces/hosted_control.h"
#include "platform/object/connection.h"
#include "platform/object/dispatch.h"
#include "platform/object/unknown.h"
#include "platform/ui/wnd.h"

namespace fw::controls {

// The arguments of a dispatch call in the order the caller wrote them, read as the types the
// member takes; a missing or unconvertible argument gives DISP_E_BADPARAMCOUNT or
// DISP_E_TYPEMISMATCH from Invoke.
class Arguments {
public:
    explicit Arguments(const DISPPARAMS* params);
    size_t Count() const { return _count; }
    bool Int(size_t index, int* value) const;
    bool Float(size_t index, float* value) const;
    bool Bool(size_t index, bool* value) const;
    // A by-reference argument: the address it carries, or null.
    void* Pointer(size_t index) const;

private:
    const VARIANT* At(size_t index) const;
    const DISPPARAMS* _params;
    size_t _count;
};

// The base of the suite's hosted controls: the dispatch entry, the event point and the window.
// A derived control answers its members in Call and makes its window in MakeWindow.
class ControlObject : public ComObject<IDispatch, IHostedControl, IConnectionPointContainer> {
public:
    ControlObject();
    ~ControlObject() override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument_error) override;

    HRESULT CreateControlWindow(HWND parent, const RECT& rect, UINT id, HWND* window) override;
    HRESULT DestroyControlWindow() override;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    CWnd* Window() const { return _window.get(); }

protected:
    // One member: `flags` tells a method from a property get or put; `result` may be null.
    virtual HRESULT Call(DISPID id, WORD flags, const Arguments& args, VARIANT* result) = 0;
    virtual std::unique_ptr<CWnd> MakeWindow() = 0;
    // Sends an event to every sink; the arguments are given in the order of the event's signature.
    void Fire(DISPID event, std::vector<VARIANT> args);
    void Repaint();

private:
    ComPtr<ConnectionPoint> _events;
    std::unique_ptr<CWnd> _window;
};

// Variant makers for results and event arguments.
VARIANT ShortValue(int value);
VARIANT LongValue(int value);
VARIANT FloatValue(float value);
VARIANT BoolValue(bool value);

}  // namespace fw::controls
