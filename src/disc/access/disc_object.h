#pragma once

// The base of every object of the disc access layer, and how failures cross its interfaces.
//
// A method that implements an interface runs its body through `SafeCall`: a `VornException` leaves
// as its HRESULT with the layer's error information attached to the thread, a user's cancel
// (`EUserBreak`) leaves as S_OK, anything else as E_UNEXPECTED with its message. A caller that is
// itself built on the layer passes a failed result to `OleCheck`, which raises the very exception
// again, with its event code, parameters and the device's error data.
//
// The layer-wide options (`TVORNSettings`) own the optional debug log: a text file named by the
// registry value "DebugFile", written by every part of the layer from every thread.

#include <array>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/object/com_ptr.h"
#include "platform/object/error_info.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

namespace fw::disc {

// One parameter of an event code: an integer (type 0) or a text (type 11).
struct TParam {
    static constexpr BYTE kInteger = 0;
    static constexpr BYTE kString = 11;
    LONG value = 0;
    BYTE type = kInteger;
    std::string text;
};
using PParams = std::vector<TParam>;

inline constexpr size_t kErrorDataSize = 44;
using TErrorData = std::array<BYTE, kErrorDataSize>;

inline constexpr LONG kDefaultEventCode = 0x130C;
inline constexpr HRESULT kDeviceFailureBase = static_cast<HRESULT>(0x85002000u);
inline constexpr HRESULT kLayerFailureBase = static_cast<HRESULT>(0x85100000u);

// The layer's own conditions.
inline constexpr LONG kErrEraseFailed = 0x1501;          // the medium stays not blank after three erases
inline constexpr LONG kErrUnknownImage = 0x1502;         // a file in none of the image formats
inline constexpr LONG kErrSourceTooLarge = 0x1503;       // the copy does not fit on the destination
inline constexpr LONG kErrNoWriteMethod = 0x2034;        // the recorder supports none of the methods tried

// A device or layer failure, as it travels through the layer's interfaces. Its message is the
// HRESULT as eight upper-case hexadecimal digits.
class VornException : public std::runtime_error {
public:
    VornException(HRESULT hresult, LONG code = kDefaultEventCode, PParams params = {}, const TErrorData* data = nullptr);

    LONG Code;
    HRESULT HResult;
    PParams Params;
    WORD ErrorCode;
    TErrorData ErrorData{};
    std::string Reason;  // the device's own words for its failure, when it gave any
};

// The user's cancel: ends an operation, and its interface call succeeds.
class EUserBreak : public std::runtime_error {
public:
    EUserBreak() : std::runtime_error("") {}
};

// A failure of another component (or of the platform) that is not the layer's: it carries the
// result code and the description that came with it.
class EOleException : public std::runtime_error {
public:
    EOleException(const std::string& message, HRESULT code) : std::runtime_error(message), Code(code) {}
    HRESULT Code;
};

// The layer's error information: what a client needs to raise the same `VornException` again.
struct IVornErrorInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{78C3FAAE-F4C1-4A77-99BE-D28DE30C4025}");
    virtual LONG GetCode() = 0;
    virtual LONG GetErrorCode() = 0;
    virtual void GetParams(PParams* params) = 0;
    virtual const BYTE* GetErrorData() = 0;
    // With `buffer`, copies up to `*count` parameters and sets `*count` to the number copied;
    // without one, sets `*count` to the number of parameters.
    virtual void GetParamArray(LONG* count, TParam* buffer) = 0;
};

// Raises a `VornException` for a non-zero device result (0x85002000 + result).
void CheckDALCmd(LONG result);
void RaiseDALError(LONG result, LONG code, const PParams& params, const TErrorData* data);
[[noreturn]] void RaiseLayerError(LONG code);
// Raises the exception that a failed interface call of `hresult` stands for (see the header).
[[noreturn]] void RebuildSafeCallError(HRESULT hresult);
// Passes success through; raises on failure.
inline HRESULT OleCheck(HRESULT hresult) {
    if (FAILED(hresult))
        RebuildSafeCallError(hresult);
    return hresult;
}

// What a failed result of the layer means, in one line for a person: the layer's own codes and a
// device's refusal in words; any other result by its system text.
// With a reason (a device's own words), that follows the meaning.
std::string DescribeDiscResult(HRESULT hresult, const std::string& reason = {});

// The result of an exception that leaves an interface method; installs the error information.
HRESULT ConvertException(std::exception_ptr error, REFIID error_iid);

// Base of every class of the layer: reference counted, aggregatable, with error information on
// every interface it implements. Derived classes answer their interfaces in
// NonDelegatingQueryInterface and pass the rest on here.
class TDiscApiObject : public CUnknown, public ISupportErrorInfo {
public:
    explicit TDiscApiObject(const char* class_name, IUnknown* outer = nullptr);
    ~TDiscApiObject() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    // Where an exception that leaves an interface method becomes its result: a cancel is S_OK,
    // everything else goes to HandleException.
    HRESULT SafeCallException(std::exception_ptr error);
    virtual HRESULT HandleException(std::exception_ptr error);

    // Runs an interface method's body.
    template <class Body>
    HRESULT SafeCall(Body&& body) noexcept {
        try {
            body();
            return S_OK;
        } catch (...) {
            return SafeCallException(std::current_exception());
        }
    }

    const char* ClassName() const { return Name(); }
};

// Create function of a layer class whose constructor takes the aggregating object.
template <class T>
HRESULT CreateLayerObject(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    T* made = new (std::nothrow) T(outer);
    if (!made)
        return E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

// A new layer object held by the caller (one reference).
template <class T, class... Args>
ComPtr<T> MakeLayerObject(Args&&... args) {
    ComPtr<T> made(new T(std::forward<Args>(args)...));
    return made;
}

// The layer-wide options, read from the local machine's "Recording API" key when the layer is
// loaded. Owns the debug log.
class TVORNSettings {
public:
    TVORNSettings();
    ~TVORNSettings();

    // The one instance, created on first use.
    static TVORNSettings& Instance();
    // Reads the key again and reopens the log (for a process that changed the values).
    void Reload();

    std::string DebugFileName;
    bool PreventMediumRemoval = true;
    bool LockDrive = true;

    void WriteLine(const std::string& text);
    bool LogOpen() const { return _log != nullptr; }

private:
    void OpenLog();
    std::mutex _lock;
    FILE* _log = nullptr;
};

void DebugLog(const std::string& text);
void DebugLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugLogStep(const std::string& text, bool entering);
void DebugLogStepFmt(bool entering, const char* format, ...) __attribute__((format(printf, 2, 3)));

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);
// A count with thousands separators and no decimals ("%.0n").
std::string GroupedNumber(long long value);

// Entering and leaving lines of one step, the leaving one also when the step fails.
class LogStep {
public:
    explicit LogStep(std::string text) : _text(std::move(text)) { DebugLogStep(_text, true); }
    ~LogStep() { DebugLogStep(_text, false); }
    LogStep(const LogStep&) = delete;
    LogStep& operator=(const LogStep&) = delete;

private:
    std::string _text;
};

inline VARIANT_BOOL ToVariantBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// BSTR helpers.
BSTR AllocBstr(std::u16string_view text);
std::u16string BstrText(const OLECHAR* text);
// Takes a BSTR that a call handed out and frees it.
std::u16string TakeBstr(BSTR text);

}  // namespace fw::disc
