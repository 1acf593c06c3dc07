// Feeds arbitrary bytes to the capture profile reader as a library's profile resource: the list of
// profiles is built from it and the resource is written to a stream as a capturer hands it out. A
// profile is listed only with a name, a class and a rank that is not 0.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/framework/capture_profiles.h"
#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"

namespace {

class OneResource final : public fw::capture::ProfileResources {
public:
    explicit OneResource(std::string text) : _text(std::move(text)) {}
    const std::string* Find(WORD id) const override { return id == 104 ? &_text : nullptr; }

private:
    std::string _text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OneResource resources(std::string(reinterpret_cast<const char*>(data), size));
    const ULONG ids[] = {104, 105, 0};
    for (const fw::capture::CaptureProfile& profile : fw::capture::BuildProfileList(ids, resources))
        if (profile.name.empty() || profile.profile_class.empty() || profile.rank == 0 || profile.resource != 104)
            __builtin_trap();
    ComPtr<IStream> stream;
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        fw::capture::WriteProfileText(*resources.Find(104), stream.Get());
    return 0;
}
