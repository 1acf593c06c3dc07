// `decode IN.dv OUT`: a raw DV stream to raw YUY2, top row first, one picture for each frame at
// full size. The format is recognised from the first frame; a stream that ends inside a frame
// fails after the whole frames before it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr int kKindPacked422 = 7;
constexpr int kLuminanceFirst = 1;

void DecodeDv(const std::string& in, const std::string& out) {
    const std::vector<uint8_t> stream = ReadWhole(in);
    dv::DvcControl record;
    record.formatCode = dv::kDetect;
    record.input = stream.data();
    record.result = int32_t(std::min<size_t>(stream.size(), 0x7FFFFFFF));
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
    std::unique_ptr<std::FILE, FileCloser> file;
    if (out != "-") {
        file.reset(std::fopen(out.c_str(), "wb"));
        if (!file) throw ProbeError("cannot create " + out);
    }
    const size_t frame_bytes = size_t(format->frame_bytes);
    size_t at = 0;
    for (; at + frame_bytes <= stream.size(); at += frame_bytes) {
        record.input = stream.data() + at;
        record.output = picture.data();
        const int32_t result = dv::DVC_Decode(dv::DVC_DECODE, 0, &record);
        if (result != 1) throw ProbeError("the decoder refused frame " + std::to_string(at / frame_bytes) + ": " +
                                          std::to_string(result));
        if (file && std::fwrite(picture.data(), 1, picture.size(), file.get()) != picture.size()) {
            throw ProbeError("cannot write the output");
        }
    }
    if (at != stream.size()) throw ProbeError("the stream ends inside frame " + std::to_string(at / frame_bytes));
}

const DecodeFormat kDv{{".dv"}, &DecodeDv};

}  // namespace
}  // namespace fw::probe
