#pragma once

// What the splice tests share: the modules a splicer needs, clips coded from numbered frames, a
// sink that keeps what the splicer pushes, and the splicer's log.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_splice.h"
#include "platform/object/com_ptr.h"

namespace fw::splice::test {

void RegisterSpliceModules();
// Turns the trace log on for the splicer's lines up to `level`.
void EnableLog(int level = 48);
std::string LogText();

// Settings of a small MPEG-2 target: 352 x 288, 25 frames per second, CBR at `rate`.
tlvnSplicer::SpliceParamBlock SmallTarget(int rate = 3000000);

// `frames` numbered frames from `first_number`, coded by the engine with `params`.
std::vector<uint8_t> CodeClip(const tlvnSplicer::SpliceParamBlock& params, int first_number, int frames);

// The GOPs of an elementary stream, each with the headers in front of it.
std::vector<std::vector<uint8_t>> SplitGops(const std::vector<uint8_t>& stream);

// Keeps every pushed buffer's bytes and record, and gives the buffer back at once.
class CollectingSink final : public ComObject<tlvnMPEG::IPushStream> {
public:
    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override;
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;
    HRESULT End() override;

    std::mutex lock;
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio;
    std::vector<tlvnSplicer::PushSampleInfo> records;
    int ends = 0;
    HRESULT refuse_after = S_OK;  // a failure to answer once `accept` pushes went through
    int accept = -1;

private:
    ComPtr<tlvnMPEG::IBufferSink> _owner;
};

// Pushes one GOP with its output range.
HRESULT PushGop(tlvnSplicer::ISplicer* splicer, const std::vector<uint8_t>& gop, int first = -1, int last = -1,
                uint32_t extra_flags = 0);

std::filesystem::path Save(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace fw::splice::test
