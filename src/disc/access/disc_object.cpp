/*
 * Carries failures, options and log lines for the disc access layer. An interface body that fails
 * ends in SafeCallException, which logs the exception and has ConvertException attach an error
 * object to the thread and choose the HRESULT. On the calling side RebuildSafeCallError turns that
 * object back into an exception, so the two must agree on IVornErrorInfo. TVORNSettings reads the
 * options from the registry and owns the log file; the DebugLog functions take the shared
 * indentation under g_log_state and pass finished lines to WriteLine, which has its own lock.
 */
#include "disc/access/disc_object.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "disc/access/device_manager.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"

namespace fw::disc {
namespace {

constexpr const char* kOptionsKey = "Software\\Kez\\Ravlin\\Recording API";

std::string HResultDigits(HRESULT hresult) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8X", static_cast<unsigned>(hresult));
    return text;
}

// The plain error information: source "VORN", no description.
class TErrorInfo : public fw::ComObject<IErrorInfo> {
public:
    explicit TErrorInfo(std::string description = {}) : _description(std::move(description)) {}
    HRESULT GetGUID(GUID* guid) override {
        if (guid)
            *guid = GUID_NULL;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override {
        *source = AllocBstr(u"VORN");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* description) override {
        *description = AllocBstr(Utf8ToUtf16(_description));
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* help_file) override {
        *help_file = AllocBstr(u"");
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* help_context) override {
        *help_context = 0;
        return S_OK;
    }

private:
    std::string _description;
};

// Copies what the exception carried, because the exception is gone by the time a client asks. A
// plain client reads the description through IErrorInfo, while RebuildSafeCallError queries for
// IVornErrorInfo to get the rest.
class TVORNErrorInfo : public fw::ComObject<IErrorInfo, IVornErrorInfo> {
public:
    explicit TVORNErrorInfo(const VornException& error)
        : Code(error.Code),
          HResult(error.HResult),
          Params(error.Params),
          ErrorCode(HRESULT_CODE(error.HResult)),
          ErrorData(error.ErrorData),
          Reason(error.Reason) {}

    HRESULT GetGUID(GUID* guid) override {
        if (guid)
            *guid = GUID_NULL;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override {
        *source = AllocBstr(u"VORN");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* description) override {
        *description = AllocBstr(Utf8ToUtf16(Reason).c_str());
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* help_file) override {
        *help_file = AllocBstr(u"");
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* help_context) override {
        *help_context = 0;
        return S_OK;
    }

    LONG GetCode() override { return Code; }
    LONG GetErrorCode() override { return ErrorCode; }
    void GetParams(PParams* params) override { *params = Params; }
    // The pointer leads into this object, so it is good only while a reference to the object is
    // held.
    const BYTE* GetErrorData() override { return ErrorData.data(); }
    void GetParamArray(LONG* count, TParam* buffer) override {
        if (!buffer) {
            *count = static_cast<LONG>(Params.size());
            return;
        }
        // The incoming count is the room in the buffer: with three parameters held, a count of 2
        // copies two and a count of 5 copies three.
        const LONG copied = std::min<LONG>(*count, static_cast<LONG>(Params.size()));
        for (LONG i = 0; i < copied; ++i)
            buffer[i] = Params[static_cast<size_t>(i)];
        *count = copied;
    }

    LONG Code;
    HRESULT HResult;
    PParams Params;
    LONG ErrorCode;
    TErrorData ErrorData;
    std::string Reason;
};

// The log's shared state: indentation and the tick of the last entering line.
std::mutex g_log_state;
int g_indent = 0;
uint64_t g_enter_tick = 0;

}  // namespace

// A code of zero is replaced by kDefaultEventCode, and without device data ErrorData stays all
// zero. ErrorCode keeps the low 16 bits of the result: 0x85002005 gives 0x2005.
VornException::VornException(HRESULT hresult, LONG code, PParams params, const TErrorData* data)
    : std::runtime_error(HResultDigits(hresult)), Code(code ? code : kDefaultEventCode), HResult(hresult),
      Params(std::move(params)), ErrorCode(HRESULT_CODE(hresult)) {
    if (data)
        ErrorData = *data;
}

void CheckDALCmd(LONG result) {
    if (result != 0)
        throw VornException(kDeviceFailureBase + result, kDefaultEventCode);
}

void RaiseDALError(LONG result, LONG code, const PParams& params, const TErrorData* data) {
    if (result != 0)
        throw VornException(kDeviceFailureBase + result, code, params, data);
}

// The condition travels inside the HRESULT while the event code stays the default:
// kErrSourceTooLarge (0x1503) leaves as 0x85101503.
void RaiseLayerError(LONG code) {
    throw VornException(kLayerFailureBase + code);
}

// Has to run on the thread of the failed call, before another call there replaces the error
// information. With none attached, the system text of the result is raised instead.
void RebuildSafeCallError(HRESULT hresult) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        throw EOleException(HResultText(hresult), hresult);
    ComPtr<IVornErrorInfo> vorn;
    if (SUCCEEDED(fw::Query<IVornErrorInfo>(info.Get(), &vorn)) && vorn) {
        PParams params;
        vorn->GetParams(&params);
        TErrorData data;
        std::memcpy(data.data(), vorn->GetErrorData(), data.size());
        // The result is taken from the failed call, since IVornErrorInfo has no method that
        // returns it; the reason comes back through the description.
        VornException rebuilt(hresult, vorn->GetCode(), std::move(params), &data);
        BSTR reason = nullptr;
        info->GetDescription(&reason);
        rebuilt.Reason = Utf16ToUtf8(TakeBstr(reason));
        throw rebuilt;
    }
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = Utf16ToUtf8(TakeBstr(description));
    if (text.empty())
        text = HResultText(hresult);
    throw EOleException(text, hresult);
}

std::string DescribeDiscResult(HRESULT hresult, const std::string& reason) {
    struct Meaning {
        LONG code;
        const char* text;
    };
    static constexpr Meaning kLayer[] = {
        {kErrEraseFailed, "the disc is still not blank after three erases"},
        {kErrUnknownImage, "the file is in none of the image formats that can be read (an ISO image, a cue sheet "
                           "with its data file, or a disc image of this program)"},
        {kErrSourceTooLarge, "the source holds more than the destination takes"},
        {kErrNoWriteMethod, "the recorder takes none of the ways of writing that were tried"},
    };
    static constexpr Meaning kDevice[] = {
        {kDevNotReady, "the recorder holds no disc that it can use"},
        {kDevMediumError, "the disc could not be written or read"},
        {kDevHardwareError, "the recorder failed"},
        {kDevNoSpace, "the disc is full"},
        {kDevWriteProtected, "the disc is write-protected"},
    };
    const std::string because = reason.empty() ? "" : ": " + reason;
    const auto code = static_cast<uint32_t>(hresult);
    for (const Meaning& meaning : kLayer)
        if (code == static_cast<uint32_t>(kLayerFailureBase + meaning.code))
            return std::string(meaning.text) + because;
    // A device result sits in the low 12 bits, so masking them off tells the range: 0x85002123 is
    // device result 0x123, and without words in the table it is shown in decimal, as 291.
    if ((code & 0xFFFFF000u) == static_cast<uint32_t>(kDeviceFailureBase)) {
        for (const Meaning& meaning : kDevice)
            if (code == static_cast<uint32_t>(kDeviceFailureBase + meaning.code))
                return std::string(meaning.text) + because;
        return Format("the recorder refused a command with result %u", static_cast<unsigned>(code & 0xFFF)) + because;
    }
    return HResultText(hresult) + because;
}

// Rethrows the exception to learn its type. VornException and EOleException derive from
// std::exception, so their handlers must stand before that one, or their own results would be lost
// to E_UNEXPECTED. The interface id is not used.
HRESULT ConvertException(std::exception_ptr error, REFIID) {
    try {
        std::rethrow_exception(error);
    } catch (const VornException& vorn) {
        ComPtr<IErrorInfo> info(new TVORNErrorInfo(vorn));
        SetErrorInfo(0, info.Get());
        return vorn.HResult;
    } catch (const EOleException& ole) {
        ComPtr<IErrorInfo> info(new TErrorInfo(ole.what()));
        SetErrorInfo(0, info.Get());
        return ole.Code;
    } catch (const std::exception& other) {
        ComPtr<IErrorInfo> info(new TErrorInfo(other.what()));
        SetErrorInfo(0, info.Get());
        return E_UNEXPECTED;
    } catch (...) {
        ComPtr<IErrorInfo> info(new TErrorInfo("Unexpected exception"));
        SetErrorInfo(0, info.Get());
        return E_UNEXPECTED;
    }
}

TDiscApiObject::TDiscApiObject(const char* class_name, IUnknown* outer) : CUnknown(class_name, outer) {}

TDiscApiObject::~TDiscApiObject() = default;

HRESULT TDiscApiObject::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISupportErrorInfo::kIid)
        return GetInterface(static_cast<ISupportErrorInfo*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Rethrows once to find a name for the log, then hands the same pointer to HandleException for the
// result. A cancel removes any error information left on the thread, since the call reports
// success. SafeCall is noexcept, so an exception escaping from here would end the process.
HRESULT TDiscApiObject::SafeCallException(std::exception_ptr error) {
    std::string name;
    bool cancel = false;
    try {
        std::rethrow_exception(error);
    } catch (const EUserBreak&) {
        name = "EUserBreak";
        cancel = true;
    } catch (const VornException&) {
        name = "EDALException";
    } catch (const EOleException&) {
        name = "EOleException";
    } catch (const std::exception&) {
        name = "Exception";
    } catch (...) {
    }
    DebugLogFmt("Safe Call Exception: %s", name.c_str());
    if (cancel) {
        SetErrorInfo(0, nullptr);
        return S_OK;
    }
    return HandleException(error);
}

HRESULT TDiscApiObject::HandleException(std::exception_ptr error) {
    return ConvertException(error, GUID_NULL);
}

// The options and the debug log.

TVORNSettings::TVORNSettings() {
    Reload();
}

TVORNSettings::~TVORNSettings() {
    if (_log)
        std::fclose(_log);
}

// The constructor runs Reload during the first call, so code reached from Reload must not call
// Instance or the DebugLog functions: they would enter the unfinished initialisation again.
TVORNSettings& TVORNSettings::Instance() {
    static TVORNSettings settings;
    return settings;
}

namespace {

// Asks for the size first, then for the bytes. The size may count a terminating zero, so the
// result is cut at the first one: "a.log" stored in 6 bytes comes back as 5 characters. A value of
// another type counts as missing.
std::optional<std::string> ReadString(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::string value(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(strnlen(value.data(), value.size()));
    return value;
}

// A number is true unless zero; a text is true for "True" in any case or for "1". A missing value
// gives nullopt and not false, so that it does not switch off an option that defaults to on.
std::optional<bool> ReadBoolean(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type == REG_DWORD) {
        DWORD value = 0;
        size = sizeof value;
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        return value != 0;
    }
    const auto text = ReadString(key, name);
    if (!text)
        return std::nullopt;
    return strcasecmp(text->c_str(), "True") == 0 || *text == "1";
}

}  // namespace

// Puts the defaults back before reading, so a value removed from the key loses its effect. Holding
// the lock throughout keeps WriteLine in other threads away from a file that is being closed.
void TVORNSettings::Reload() {
    std::lock_guard lock(_lock);
    if (_log) {
        std::fclose(_log);
        _log = nullptr;
    }
    DebugFileName.clear();
    PreventMediumRemoval = true;
    LockDrive = true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kOptionsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        if (auto name = ReadString(key, "DebugFile"))
            DebugFileName = *name;
        if (auto value = ReadBoolean(key, "PreventMediumRemoval"))
            PreventMediumRemoval = *value;
        if (auto value = ReadBoolean(key, "LockDrive"))
            LockDrive = *value;
        RegCloseKey(key);
    }
    if (!DebugFileName.empty())
        OpenLog();
}

// Runs with _lock held by Reload, so it writes the header itself: WriteLine would lock the same
// non-recursive mutex again. _log is set only once the header is written, so a file that cannot
// take it leaves the log off.
void TVORNSettings::OpenLog() {
    FILE* file = std::fopen(DebugFileName.c_str(), "ab");
    if (!file)
        return;
    const std::string rule(80, '=');
    char when[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
    const std::string header = "\r\n" + rule + "\r\n" + when + "\r\n" + rule + "\r\n\r\n";
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() || std::fflush(file) != 0) {
        std::fclose(file);
        return;
    }
    _log = file;
}

// Looks at _log again under the lock, because Reload may have closed the file since the caller's
// LogOpen check. Writing the whole line under the lock keeps lines of different threads from
// mixing.
void TVORNSettings::WriteLine(const std::string& text) {
    std::lock_guard lock(_lock);
    if (!_log)
        return;
    std::fwrite(text.data(), 1, text.size(), _log);
    std::fflush(_log);
}

namespace {

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void WriteIndented(const std::string& text, int indent) {
    std::string line = "[";
    line += TimeStamp();
    line += "] ";
    line.append(static_cast<size_t>(indent), ' ');
    line += text;
    line += "\r\n";
    TVORNSettings::Instance().WriteLine(line);
}

}  // namespace

void DebugLog(const std::string& text) {
    auto& settings = TVORNSettings::Instance();
    if (!settings.LogOpen())
        return;
    int indent;
    {
        std::lock_guard lock(g_log_state);
        indent = g_indent;
    }
    WriteIndented(text, indent);
}

void DebugLogFmt(const char* format, ...) {
    if (!TVORNSettings::Instance().LogOpen())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    DebugLog(text);
}

// The entering line uses the old indentation and the leaving line the reduced one, so the two
// align and the lines between stand two columns further in. The lock is released before the file
// is written.
void DebugLogStep(const std::string& text, bool entering) {
    if (!TVORNSettings::Instance().LogOpen())
        return;
    std::unique_lock lock(g_log_state);
    if (entering) {
        const int indent = g_indent;
        g_enter_tick = Clock::TickMs64();
        g_indent += 2;
        lock.unlock();
        WriteIndented(text + " ->", indent);
    } else {
        // Stops at zero because a leaving line can come without its entering line, when Reload
        // turned the log on in the middle of a step.
        g_indent = std::max(0, g_indent - 2);
        const int indent = g_indent;
        const long long elapsed = static_cast<long long>(Clock::TickMs64() - g_enter_tick);
        lock.unlock();
        WriteIndented(text + " <- (" + GroupedNumber(elapsed) + " ms)", indent);
    }
}

void DebugLogStepFmt(bool entering, const char* format, ...) {
    if (!TVORNSettings::Instance().LogOpen())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    DebugLogStep(text, entering);
}

// The measuring pass uses up its list, hence the copy; the second pass uses up the caller's, which
// may then only be ended. The extra byte lets the terminator land on the string's own. A
// formatting error gives an empty string.
std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

// Sets a comma where the digits still to come are a multiple of three: in 1234567 before the 2 and
// the 5, giving 1,234,567. The sign is added last so that it does not count as a digit.
std::string GroupedNumber(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

BSTR AllocBstr(std::u16string_view text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::u16string BstrText(const OLECHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Copies by the stored length, so embedded zeros survive; null gives an empty text. The caller
// must not use the pointer afterwards.
std::u16string TakeBstr(BSTR text) {
    std::u16string value = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return value;
}

}  // namespace fw::disc
