// Feeds arbitrary bytes to a capturer's parameter set as a parameter-set document. A document that
// does not parse must change nothing; one that does must leave a set whose own document parses
// and brings a fresh set to the same values.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/devices/generic/generic_library.h"

namespace {

class Host final : public fw::capture::CaptureParamHost {
public:
    bool IsDivxCaptureAvailable() override { return true; }
    void GetResolutionValues(LONG value, LONG* width, LONG* height) override {
        *width = fw::capture::ResolutionWidth(value);
        *height = fw::capture::ResolutionHeight(value);
    }
    void LookUpSizeFormats(LONG, std::vector<LONG>& formats) override { formats.clear(); }
    void FilterBySizeFormats(std::vector<LONG>& sizes) override { sizes.clear(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Host host;
    fw::capture::CCaptureGenericYUVParamSet set(&host);
    const std::string before = set.WriteXmlText();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (FAILED(set.ReadXmlText(text))) {
        if (set.WriteXmlText() != before)
            __builtin_trap();
        return 0;
    }
    const std::string after = set.WriteXmlText();
    fw::capture::CCaptureGenericYUVParamSet copy(&host);
    if (FAILED(copy.ReadXmlText(after)) || copy.WriteXmlText() != after)
        __builtin_trap();
    return 0;
}
