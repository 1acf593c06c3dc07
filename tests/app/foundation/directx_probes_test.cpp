/*
 * Checks the DirectDraw and DirectSound probes with and without a display, which the tests
 * simulate through the DISPLAY and WAYLAND_DISPLAY environment variables. ScopedVariable puts the
 * old state back when a test ends, because the environment belongs to the whole process. Without a
 * display the DirectDraw queries answer false, while the sound probes still succeed.
 */
#include "app/foundation/directx_probes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/multimedia/ddraw.h"

namespace fw {
namespace {

// Sets or clears one environment variable for the test's scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : _name(name) {
        // Copied into a string before the change, since setenv may invalidate the pointer that
        // getenv returned. For an unset variable _old stays empty, so the destructor unsets it
        // again instead of leaving an empty value.
        if (const char* old = std::getenv(name)) _old = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

TEST(DirectXProbes, WithoutADisplayNothingIsCertifiedYetTheDriverCountsAsSupported) {
    ScopedVariable x11("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(HasDirectDrawCaps2(DDCAPS2_CERTIFIED));
    EXPECT_FALSE(HasDirectDrawCaps(DDCAPS_NOHARDWARE));
    EXPECT_FALSE(HasDirectDrawCaps(0xFFFFFFFF));
    EXPECT_TRUE(IsDirectSoundCertified());
    EXPECT_TRUE(IsDirectSoundSupported());
    LPDIRECTDRAW display = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &display, nullptr), DDERR_NODIRECTDRAWHW);
    EXPECT_EQ(display, nullptr);
}

TEST(DirectXProbes, ADisplayReportsItsDrawing) {
    ScopedVariable x11("DISPLAY", ":97"), wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(HasDirectDrawCaps(0)) << "a mask of 0 never matches";
    EXPECT_FALSE(HasDirectDrawCaps2(0));
    EXPECT_TRUE(HasDirectDrawCaps(DDCAPS_BLT));
    EXPECT_FALSE(HasDirectDrawCaps2(DDCAPS2_CERTIFIED));
    // Our renderer needs no render device: a display without one still plays video, so the start
    // must not warn about the driver.
    EXPECT_FALSE(HasDirectDrawCaps(DDCAPS_NOHARDWARE));

    LPDIRECTDRAW display = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &display, nullptr), DD_OK);
    DDCAPS caps{};
    caps.dwSize = 100;  // not the record this driver knows
    EXPECT_EQ(display->GetCaps(&caps, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(display->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
    // GetCaps goes by dwSize to recognise a record, so the size has to be set in both records
    // before the call.
    caps.dwSize = kDdcapsSize;
    DDCAPS emulation{};
    emulation.dwSize = kDdcapsSize;
    EXPECT_EQ(display->GetCaps(&caps, &emulation), DD_OK);
    EXPECT_EQ(emulation.dwCaps & DDCAPS_NOHARDWARE, 0u);
    // Release returns the number of references left, so 0 shows that the calls above kept none.
    EXPECT_EQ(display->Release(), 0u);
}

}  // namespace
}  // namespace fw
