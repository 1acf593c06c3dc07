// `decode IN.dv OUT`: a raw DV stream to raw YUY2, top row first, one picture for each frame at
// full size. The format is recognised from the first frame; a stream that ends inside a frame
// fails, and OUT is then left as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr int kKindPacked422 = 7;
constexpr int kLuminanceFirst = 1;

void DecodeDv(const std::string& in, const std::string& out) {
    // Frame by frame, as a player reads it: the stream may be far larger than what one frame needs.
    std::unique_ptr<std::FILE, FileCloser> source(std::fopen(in.c_str(), "rb"));
    if (!source) throw ProbeError("cannot open " + in);
    // Enough to tell the format from the first frames: four channels of 625-line frames.
    std::vector<uint8_t> head(4 * 144000);
    head.resize(std::fread(head.data(), 1, head.size(), source.get()));
    dv::DvcControl record;
    record.formatCode = dv::kDetect;
    record.input = head.data();
    record.result = int32_t(head.size());
    const int32_t opened = dv::DVC_Decode(dv::DVC_OPEN, 0, &record);
    struct Closer {
        dv::DvcControl& record;
        ~Closer() { dv::DVC_Decode(dv::DVC_CLOSE, 0, &record); }
    } closer{record};
    if (opened != 0) throw ProbeError("not a DV frame (or shorter than one): " + in);
    const dv::FrameFormat* format = dv::FindFrameFormat(record.formatCode);
    record.value = kKindPacked422;
    if (dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PIXEL_FORMAT, &record) != 0) throw ProbeError("cannot choose YUY2");
    record.value = kLuminanceFirst;
    if (dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &record) != 0) throw ProbeError("cannot choose YUY2");
    if (dv::DVC_Decode(dv::DVC_GET, dv::DVC_INFO_OUTPUT_SIZE, &record) != 0) throw ProbeError("no picture size");
    std::vector<uint8_t> picture(size_t(record.result));
    MadeFile file(out);
    const size_t frame_bytes = size_t(format->frame_bytes);
    std::vector<uint8_t> frame(frame_bytes);
    size_t head_at = 0;
    // The next frame's bytes, first what is left of the head, then from the file; how many came.
    const auto next_frame = [&]() -> size_t {
        const size_t from_head = std::min(frame_bytes, head.size() - head_at);
        std::memcpy(frame.data(), head.data() + head_at, from_head);
        head_at += from_head;
        if (from_head == frame_bytes) return from_head;
        return from_head + std::fread(frame.data() + from_head, 1, frame_bytes - from_head, source.get());
    };
    for (size_t index = 0;; ++index) {
        const size_t got = next_frame();
        if (got == 0) break;
        if (got != frame_bytes) throw ProbeError("the stream ends inside frame " + std::to_string(index));
        record.input = frame.data();
        record.output = picture.data();
        const int32_t result = dv::DVC_Decode(dv::DVC_DECODE, 0, &record);
        if (result != 1) throw ProbeError("the decoder refused frame " + std::to_string(index) + ": " +
                                          std::to_string(result));
        file.Write(picture.data(), picture.size());
    }
    file.Commit();
}

const DecodeFormat kDv{{".dv"}, &DecodeDv};

}  // namespace
}  // namespace fw::probe
