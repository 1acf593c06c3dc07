#include "platform/object/hresult.h"

#include <array>
#include <cstdio>

namespace fw {
namespace {

struct KnownResult {
    HRESULT code;
    const char* name;
    const char* text;
};

constexpr std::array kKnownResults{
    KnownResult{S_OK, "S_OK", "The operation completed successfully."},
    KnownResult{S_FALSE, "S_FALSE", "The operation completed, answering false."},
    KnownResult{E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    KnownResult{E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    KnownResult{E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    KnownResult{E_POINTER, "E_POINTER", "Invalid pointer"},
    KnownResult{E_HANDLE, "E_HANDLE", "The handle is invalid."},
    KnownResult{E_ABORT, "E_ABORT", "Operation aborted"},
    KnownResult{E_FAIL, "E_FAIL", "Unspecified error"},
    KnownResult{E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied."},
    KnownResult{E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory is available to complete this operation."},
    KnownResult{E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect."},
    KnownResult{E_PENDING, "E_PENDING",
                "The data necessary to complete this operation is not yet available."},
    KnownResult{CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "Class does not support aggregation"},
    KnownResult{CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE",
                "The class factory cannot supply the requested class"},
    KnownResult{CLASS_E_NOTLICENSED, "CLASS_E_NOTLICENSED", "Class is not licensed for use"},
    KnownResult{REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    KnownResult{CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "The object library has not been initialized"},
    KnownResult{CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "Invalid class string"},
    KnownResult{CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "The module of the class could not be found"},
    KnownResult{SELFREG_E_CLASS, "SELFREG_E_CLASS", "Failed to register or unregister the classes"},
    KnownResult{DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE", "Unknown interface."},
    KnownResult{DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found."},
    KnownResult{DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", "Parameter not found."},
    KnownResult{DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch."},
    KnownResult{DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Unknown name."},
    KnownResult{DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "Bad variable type."},
    KnownResult{DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "Exception occurred."},
    KnownResult{DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "Out of present range."},
    KnownResult{DISP_E_BADINDEX, "DISP_E_BADINDEX", "Invalid index."},
    KnownResult{DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Invalid number of parameters."},
    KnownResult{DISP_E_DIVBYZERO, "DISP_E_DIVBYZERO", "Division by zero."},
    KnownResult{STG_E_INVALIDFUNCTION, "STG_E_INVALIDFUNCTION", "Unable to perform requested operation."},
    KnownResult{STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND", "The file could not be found."},
    KnownResult{STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED", "Access Denied."},
    KnownResult{STG_E_INVALIDPOINTER, "STG_E_INVALIDPOINTER", "Invalid pointer error."},
    KnownResult{STG_E_INSUFFICIENTMEMORY, "STG_E_INSUFFICIENTMEMORY",
                "There is insufficient memory available to complete operation."},
    KnownResult{STG_E_INVALIDPARAMETER, "STG_E_INVALIDPARAMETER", "Invalid parameter error."},
    KnownResult{STG_E_MEDIUMFULL, "STG_E_MEDIUMFULL",
                "There is insufficient disk space to complete operation."},
    KnownResult{STG_E_READFAULT, "STG_E_READFAULT", "A disk error occurred during a read operation."},
    KnownResult{STG_E_WRITEFAULT, "STG_E_WRITEFAULT", "A disk error occurred during a write operation."},
    KnownResult{STG_E_SEEKERROR, "STG_E_SEEKERROR", "An error occurred during a seek operation."},
    KnownResult{STG_E_INVALIDFLAG, "STG_E_INVALIDFLAG", "Invalid flag error."},
    KnownResult{STG_E_UNIMPLEMENTEDFUNCTION, "STG_E_UNIMPLEMENTEDFUNCTION",
                "That function is not implemented."},
    KnownResult{STG_E_CANTSAVE, "STG_E_CANTSAVE", "Can't save."},
};

struct SystemError {
    DWORD code;
    const char* text;
};

constexpr std::array kSystemErrors{
    SystemError{ERROR_INVALID_FUNCTION, "Incorrect function."},
    SystemError{ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    SystemError{ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    SystemError{ERROR_ACCESS_DENIED, "Access is denied."},
    SystemError{ERROR_INVALID_HANDLE, "The handle is invalid."},
    SystemError{ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available to process this command."},
    SystemError{ERROR_OUTOFMEMORY, "Not enough memory is available to complete this operation."},
    SystemError{ERROR_NO_MORE_FILES, "There are no more files."},
    SystemError{ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    SystemError{ERROR_READ_FAULT, "The system cannot read from the specified device."},
    SystemError{ERROR_SHARING_VIOLATION,
                "The process cannot access the file because it is being used by another process."},
    SystemError{ERROR_HANDLE_EOF, "Reached the end of the file."},
    SystemError{ERROR_NOT_SUPPORTED, "The request is not supported."},
    SystemError{ERROR_FILE_EXISTS, "The file exists."},
    SystemError{ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    SystemError{ERROR_DISK_FULL, "There is not enough space on the disk."},
    SystemError{ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    SystemError{ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    SystemError{ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    SystemError{ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    SystemError{ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    SystemError{ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    SystemError{ERROR_MORE_DATA, "More data is available."},
    SystemError{ERROR_NO_MORE_ITEMS, "No more data is available."},
    SystemError{ERROR_CANCELLED, "The operation was canceled by the user."},
    SystemError{ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

const KnownResult* FindKnown(HRESULT hr) {
    for (const auto& known : kKnownResults)
        if (known.code == hr)
            return &known;
    return nullptr;
}

std::string Hex(const char* format, HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(hr));
    return text;
}

}  // namespace

std::string HResultText(HRESULT hr) {
    if (const auto* known = FindKnown(hr))
        return known->text;
    if (FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_WIN32) {
        for (const auto& error : kSystemErrors)
            if (error.code == HRESULT_CODE(hr))
                return error.text;
    }
    return Hex(SUCCEEDED(hr) ? "Success 0x%08X" : "Error 0x%08X", hr);
}

std::string HResultName(HRESULT hr) {
    if (const auto* known = FindKnown(hr))
        return known->name;
    return Hex("0x%08X", hr);
}

}  // namespace fw
