// `encode dv IN OUT pal|ntsc`: raw YUY2 pictures, top row first, to a DV stream of consumer
// frames (625/50 4:2:0 or 525/60 4:1:1) at the best quality. A picture cut short fails, and OUT is
// then left as it was.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/dv_encoder.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Turns each whole raw picture of the input into one fixed-size DV frame by driving DVC_Encode
// with a single control record. The open call comes first, with the format code set; pixel format
// and packing follow, then the query whose result sizes the frame buffer. The loop reads, encodes
// and writes until a read returns nothing. Every failure throws, so Commit is reached only after
// the last picture has been written.
void EncodeDv(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& out = Arg(args, 1, "OUT");
    RefuseOutputsOverInputs({in}, {out});
    const std::string& system = Arg(args, 2, "pal|ntsc");
    if (system != "pal" && system != "ntsc") throw ProbeError("the system is pal or ntsc, not " + system);
    dvencoder::DvcControl record;
    record.formatCode = uint8_t(system == "pal" ? dv::kPalConsumer : dv::kNtscConsumer);
    if (dvencoder::DVC_Encode(dv::DVC_OPEN, 0, &record) != 0) throw ProbeError("the encoder did not open");
    // Declared once the open has succeeded, so a later throw still closes the encoder and a failed
    // open is not closed.
    struct Closer {
        dvencoder::DvcControl& record;
        ~Closer() { dvencoder::DVC_Encode(dv::DVC_CLOSE, 0, &record); }
    } closer{record};
    record.value = uint16_t(dvencoder::kFormat422);
    if (dvencoder::DVC_Encode(dv::DVC_SET, dv::DVC_PARAM_PIXEL_FORMAT, &record) != 0) {
        throw ProbeError("cannot take YUY2");
    }
    record.value = uint16_t(dvencoder::kPackingLumaFirst);
    if (dvencoder::DVC_Encode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &record) != 0) throw ProbeError("cannot take YUY2");
    if (dvencoder::DVC_Encode(dv::DVC_GET, dv::DVC_INFO_OUTPUT_SIZE, &record) != 0) throw ProbeError("no frame size");
    std::vector<uint8_t> frame(size_t(record.result));
    // YUY2 takes two bytes a pixel. Nothing here sets width and height, so this must stay after
    // the encoder calls that receive the record.
    std::vector<uint8_t> picture(size_t(record.width) * record.height * 2);

    std::unique_ptr<std::FILE, FileCloser> source(std::fopen(in.c_str(), "rb"));
    if (!source) throw ProbeError("cannot open " + in);
    MadeFile file(out);
    record.quality = 63;
    for (size_t index = 0;; ++index) {
        const size_t got = std::fread(picture.data(), 1, picture.size(), source.get());
        if (got == 0) break;
        if (got != picture.size()) throw ProbeError("the input ends inside picture " + std::to_string(index));
        record.input = picture.data();
        record.output = frame.data();
        const int32_t result = dvencoder::DVC_Encode(dvencoder::DVC_ENCODE, 0, &record);
        // Encoding reports success as 1, unlike the set-up calls above, which return 0.
        if (result != 1) throw ProbeError("the encoder refused picture " + std::to_string(index) + ": " +
                                          std::to_string(result));
        file.Write(frame.data(), frame.size());
    }
    file.Commit();
}

const EncodeFormat kDv{"dv", "IN OUT pal|ntsc", &EncodeDv};

}  // namespace
}  // namespace fw::probe
