/*
 * Takes a driver through its life by calling its DriverProc: load, enable and open on the way in,
 * then any messages, then close, disable and free on the way out.
 */
#include "app/capture/boards/installable_driver.h"

#include "platform/object/module.h"

namespace fw {

struct DriverOpening {
    DriverProcFunction proc = nullptr;
    DWORD_PTR id = 0;
};

HDRVR OpenDriver(const std::u16string& name, const char16_t* section, LPARAM parameter) {
    HMODULE module = LoadLibraryW(name.c_str());
    if (!module)
        return nullptr;
    const auto proc = reinterpret_cast<DriverProcFunction>(GetProcAddress(module, "DriverProc"));
    if (!proc)
        return nullptr;
    // The handle must exist before the first message because every message carries it. Its id
    // stays 0 until the driver has answered the open message.
    auto* opening = new DriverOpening{proc, 0};
    if (!proc(0, opening, DRV_LOAD, 0, 0) || !proc(0, opening, DRV_ENABLE, 0, 0)) {
        delete opening;
        return nullptr;
    }
    const LRESULT id = proc(0, opening, DRV_OPEN, reinterpret_cast<LPARAM>(section), parameter);
    // An answer of 0 is a refusal, so enable and load are undone in reverse order.
    if (!id) {
        proc(0, opening, DRV_DISABLE, 0, 0);
        proc(0, opening, DRV_FREE, 0, 0);
        delete opening;
        return nullptr;
    }
    opening->id = static_cast<DWORD_PTR>(id);
    return opening;
}

LRESULT SendDriverMessage(HDRVR driver, UINT message, LPARAM first, LPARAM second) {
    return driver ? driver->proc(driver->id, driver, message, first, second) : 0;
}

LRESULT CloseDriver(HDRVR driver, LPARAM first, LPARAM second) {
    if (!driver)
        return 0;
    // The close answer is kept for the caller but can't stop the closing: the handle is invalid
    // afterwards whatever the driver says.
    const LRESULT result = driver->proc(driver->id, driver, DRV_CLOSE, first, second);
    driver->proc(driver->id, driver, DRV_DISABLE, 0, 0);
    driver->proc(driver->id, driver, DRV_FREE, 0, 0);
    delete driver;
    return result;
}

}  // namespace fw
