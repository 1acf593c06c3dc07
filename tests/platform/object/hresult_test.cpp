/*
 * Checks how result codes are classified, built from system errors, and turned into text or names.
 * The sign bit alone separates failure from success, so unfamiliar positive codes still count as
 * success and are spelled out as such.
 */
#include "platform/object/hresult.h"

#include <gtest/gtest.h>

namespace {

TEST(HResult, SuccessIsAnyNonNegativeCode) {
    // Success codes other than S_OK are ordinary results of some objects.
    for (HRESULT hr : {S_OK, S_FALSE, MakeHResult(0x23008001), MakeHResult(0x40050501)})
        EXPECT_TRUE(SUCCEEDED(hr));
    for (HRESULT hr : {E_FAIL, E_NOINTERFACE, E_OUTOFMEMORY, CLASS_E_NOAGGREGATION})
        EXPECT_TRUE(FAILED(hr));
}

TEST(HResult, SystemErrorsBecomeWin32FacilityFailures) {
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
    // Error 5 becomes 0x80070005 and error 87 becomes 0x80070057: the failure bit, facility 7 and
    // the error in the low 16 bits. These are the values of the two named codes.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
    EXPECT_EQ(HRESULT_FACILITY(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), FACILITY_WIN32);
    EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), ERROR_FILE_NOT_FOUND);
    // A value that already is a result passes through.
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_FAIL)), E_FAIL);
}

TEST(HResult, TextsNameKnownCodesAndSpellOutTheRest) {
    EXPECT_EQ(fw::HResultText(E_FAIL), "Unspecified error");
    EXPECT_EQ(fw::HResultText(E_NOINTERFACE), "No such interface supported");
    EXPECT_EQ(fw::HResultText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
              "The system cannot find the file specified.");
    // Codes without a known text fall back to eight hex digits, with the leading word chosen by
    // the sign.
    EXPECT_EQ(fw::HResultText(MakeHResult(0x8004ABCD)), "Error 0x8004ABCD");
    EXPECT_EQ(fw::HResultText(MakeHResult(0x23008001)), "Success 0x23008001");
    EXPECT_EQ(fw::HResultName(CLASS_E_CLASSNOTAVAILABLE), "CLASS_E_CLASSNOTAVAILABLE");
    EXPECT_EQ(fw::HResultName(MakeHResult(0x8004ABCD)), "0x8004ABCD");
}

}  // namespace
