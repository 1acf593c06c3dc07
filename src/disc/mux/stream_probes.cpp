/*
 * Checks whether a video or audio file can go on the disc and records its format for the muxer.
 * ProbeVideoStream and ProbeAudioStream pick the route by the path's last three letters: "mpg"
 * goes through CAVFileAttributes, anything else is parsed here from its first bytes. The parsers
 * fill the caller's probe as they read, so its fields count only when the result is 1. Failures
 * are reported through the MuxContext with the path. PCM from either route passes one last check
 * against the pack layouts in LpcmPackPayload.
 */
#include "disc/mux/stream_probes.h"

#include <cstring>

#include "common/codec/ac3_header.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_context.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

constexpr uint32_t kMaxBitRateValue = 24500;  // 9.8 Mbit/s in 400 bit/s units

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
// Each byte is widened to unsigned 32 bits before the shift; a plain int would overflow with a top
// byte of 0x80 or more.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t Le32(const uint8_t* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }
uint32_t Le16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }

// The sampling rate of an 80-bit extended number, as an integer.
uint32_t ExtendedToRate(const uint8_t* p) {
    // The sign bit is masked off and the bias 16383 removed. For 48000 the exponent bytes 40 0E
    // give 15, and the mantissa, starting BB 80, shifted right by 48 leaves 0xBB80, which is
    // 48000. Any fraction is dropped.
    const int exponent = static_cast<int>((p[0] & 0x7F) << 8 | p[1]) - 16383;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) {
        mantissa = mantissa << 8 | p[2 + i];
    }
    // Outside this range the result would be below 1 or would not fit 32 bits. The 0 returned
    // matches no accepted rate, so the caller refuses the file.
    if (exponent < 0 || exponent > 31) {
        return 0;
    }
    return static_cast<uint32_t>(mantissa >> (63 - exponent));
}

int32_t BitsCode(uint32_t bits) {
    // Codes 0, 1 and 2 stand for 16, 20 and 24 bits; any other size falls to 0 as well.
    switch (bits) {
        case 20: return 1;
        case 24: return 2;
        default: return 0;
    }
}

// The disc's sample size for a PCM file's samples of `bits` (0 when the disc has none for them). A
// file keeps its samples left-justified in whole bytes, so 13 bits in two bytes are read truly as
// 16-bit samples, and 18 bits in three as 20-bit ones.
int32_t DiscSampleBits(uint32_t bits, uint32_t smallest) {
    // Rounds up to the next size the disc has: 12 gives 16, 18 gives 20 and 22 gives 24, while 25
    // gives 0. The caller sets the lower bound, because WAVE and AIFF differ in how they store
    // small samples.
    if (bits < smallest || bits > 24) return 0;
    return bits <= 16 ? 16 : bits <= 20 ? 20 : 24;
}

int32_t DiscBitsCode(int32_t disc_bits) { return disc_bits == 20 ? 1 : disc_bits == 24 ? 2 : 0; }

// AC-3 channels from the bit stream information of a sync frame starting at `frame`.
int32_t Ac3Channels(const uint8_t* frame, size_t length) {
    Ac3HeaderInfo info{};
    // The parser is given copies, so it may move them without touching the caller's values.
    const uint8_t* data = frame;
    size_t left = length;
    // A header that cannot be parsed is taken as stereo and does not fail the probe.
    if (ParseAc3Header(&data, &left, &info) < 0) {
        return 2;
    }
    // Indexed by acmod, where mode 0 is two independent mono channels and so counts 2. The
    // low-frequency channel adds one: mode 7 with it gives 6.
    static constexpr int32_t kByMode[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    return kByMode[info.acmod & 7] + (info.lfeon != 0 ? 1 : 0);
}

int ProbeVideoSupplier(MuxContext& ctx, const std::string& path, VideoProbe* out) {
    CAVFileAttributes attributes;
    XMediaType type;
    // 0xE0 is the first MPEG video stream number; the audio probe passes 0xC0 in the same place.
    if (attributes.Open(path, kMmVideo, 0xE0, 0) < 0 || attributes.GetFileAttributesA(&type) < 0) {
        return ctx.Report(kErrFileOpen, path);
    }
    if (!type.IsVideo()) {
        return ctx.Report(kErrVideoStream, path);
    }
    // Frame time is in units of 100 ns: 400000 is 25 frames a second, 333667 is 29.97 and 333333
    // is 30. The last two both set ntsc.
    if (type.frame_time == 400000) {
        out->ntsc = 0;
    } else if (type.frame_time == 333667 || type.frame_time == 333333) {
        out->ntsc = 1;
    } else {
        return ctx.Report(kErrVideoStream, path);
    }
    // This rate is in bit/s, unlike the 400 bit/s units of kMaxBitRateValue; both limits are 9.8
    // Mbit/s.
    if (type.bit_rate > 9800000) {
        return ctx.Report(kErrVideoStream, path);
    }
    if (type.IsMPEG2Video()) {
        // Cross-multiplying compares the ratio without division: 16 by 9 gives 144 on both sides.
        // Aspect 0 means 16:9 and 1 everything else.
        out->aspect = type.aspect_x * 9 == type.aspect_y * 16 ? 0 : 1;
        out->mpeg2 = 1;
        return 1;
    }
    // For MPEG-1 the aspect code is the high half of byte 7 of the sequence header. A header too
    // short to hold it yields 0 and is refused below.
    const uint32_t pixel_aspect = type.sequence_header.size() > 7 ? type.sequence_header[7] >> 4 : 0;
    if (pixel_aspect != 8 && pixel_aspect != 12) {
        return ctx.Report(kErrVideoStream, path);
    }
    out->aspect = 1;
    out->mpeg2 = 0;
    return 1;
}

int ProbeVideoFile(MuxContext& ctx, const std::string& path, VideoProbe* out) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        return ctx.Fail(kErrFileOpen, path, "%s file open failed", path.c_str());
    }
    try {
        uint8_t window[4];
        // Only zero bytes may come before the sequence header. Stepping back 3 after reading 4
        // moves the window one byte on: with 00 00 00 01 B3 the first window is 00 00 00 01 and
        // the second is 00 00 01 B3, which matches. Any other content ends the search with an
        // error.
        for (;;) {
            if (file.Read(window, 4) < 4) {
                return ctx.Fail(kErrVideoStream, path, "Sequence Header Code was not found - %s", path.c_str());
            }
            if (window[0] != 0 || window[1] != 0) {
                return ctx.Fail(kErrVideoStream, path, "Sequence Header Code was expected but not found - %s",
                                path.c_str());
            }
            if (window[2] == 1 && window[3] == 0xB3) {
                break;
            }
            if (window[2] == 0 && window[3] <= 1) {
                file.Seek(-3, CFile::current);
                continue;
            }
            return ctx.Fail(kErrVideoStream, path, "Sequence Header Code was expected but not found - %s",
                            path.c_str());
        }
        // The start code is read again with the header, so the byte offsets below count from the
        // start code.
        file.Seek(-4, CFile::current);
        uint8_t header[12];
        if (file.Read(header, 12) < 12 || Be32(header) != 0x1B3) {
            return ctx.Fail(kErrVideoStream, path, "%s is not valid MPEG video stream.", path.c_str());
        }
        // 25 and 29.97 only: a 30 Hz stream would be timed as 29.97.
        const int frame_rate_code = header[7] & 0x0F;
        if (frame_rate_code == 3) {
            out->ntsc = 0;
        } else if (frame_rate_code == 4) {
            out->ntsc = 1;
        } else {
            return ctx.Fail(kErrVideoStream, path, "Unsupported Frame Rate - %s", path.c_str());
        }
        // Both sides are in units of 400 bit/s, so 24500 itself still passes.
        if (SequenceHeaderBitRate(header) > kMaxBitRateValue) {
            return ctx.Fail(kErrBitRate, path, "%s is having bitrate exceeding 9.8Mbps.", path.c_str());
        }
        uint8_t flags = header[11];
        // Bit 1 says an intra matrix follows. Its 64 bytes begin in the last bit of byte 11, which
        // pushes the flag for the second matrix to the last bit of the 64th byte after the header.
        // That byte therefore replaces flags before the next test.
        if ((flags & 0x02) != 0) {
            file.Seek(63, CFile::current);
            if (file.Read(&flags, 1) < 1) {
                return ctx.Fail(kErrFileIo, path, "File read error - %s", path.c_str());
            }
        }
        // Skips the second matrix, so the next read starts at the following start code.
        if ((flags & 0x01) != 0) {
            file.Seek(64, CFile::current);
        }
        uint8_t next[4] = {};
        const uint32_t got = file.Read(next, 4);
        // A sequence extension right after the header marks MPEG-2. Anything else, including the
        // end of the file, is treated as MPEG-1.
        if (got == 4 && Be32(next) == 0x1B5) {
            out->mpeg2 = 1;
            out->aspect = (header[7] >> 4) == 3 ? 0 : 1;
            return 1;
        }
        out->mpeg2 = 0;
        const int pixel_aspect = header[7] >> 4;
        // In MPEG-1 the aspect code depends on the line system, so it has to agree with the frame
        // rate: 12 with 29.97 and 8 with 25.
        if ((out->ntsc == 1 && pixel_aspect != 12) || (out->ntsc == 0 && pixel_aspect != 8)) {
            return ctx.Fail(kErrVideoStream, path, "%s has invalid aspect ratio.", path.c_str());
        }
        out->aspect = 1;
        return 1;
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, path, "File access error in %s", path.c_str());
    }
}

// Accepts a format tag of the supplier route as PCM only when the supplier can deliver it as
// such: plain integer PCM.
bool IsPcmTag(uint16_t tag, bool lpcm) { return tag == 1 || (tag == 0 && lpcm); }

int ProbeAudioSupplier(MuxContext& ctx, const std::string& path, AudioProbe* out, int32_t selector) {
    CAVFileAttributes attributes;
    XMediaType type;
    // The selector is handed on unchanged and matters only on this route; ProbeAudioFile takes
    // none.
    if (attributes.Open(path, kMmAudio, 0xC0, selector) < 0 || attributes.GetFileAttributesA(&type) < 0) {
        return ctx.Fail(kErrFileOpen, path, "File Open Failure %s.", path.c_str());
    }
    if (!type.IsAudio()) {
        return ctx.Fail(kErrAudioStream, path, "Cannot determine audio type %s.", path.c_str());
    }
    out->channels = type.channels;
    // The compressed types are settled first, so the format tag is looked at only for what may be
    // PCM.
    if (type.IsAC3Audio()) {
        out->type = 0;
        out->bits_code = 3;
        out->ac3_prefix = 0;
        if (type.samples_per_second != 48000) {
            return ctx.Fail(kErrAudioStream, path, "Error - only 48KHz is allowed for AC3 : %s.", path.c_str());
        }
        out->rate_code = 0;
        return 1;
    }
    if (type.IsMPEG1Audio() || type.IsMPEG2Audio()) {
        out->type = 2;
        out->bits_code = 0;
        // The packer times every MPEG audio frame at 48 kHz.
        if (type.samples_per_second != 48000) {
            return ctx.Fail(kErrAudioStream, path,
                            "Error - Sampling rate should either 44.1 or 48KHz for MPEG audio : %s.", path.c_str());
        }
        out->rate_code = 0;
        return 1;
    }
    if (!IsPcmTag(type.format_tag, type.IsLPCMAudio())) {
        return ctx.Fail(kErrAudioStream, path, "Unsupported audio type %s.", path.c_str());
    }
    out->type = 3;
    // Rate code 0 is 48 kHz and 1 is 96 kHz, as in the WAVE and AIFF parsers.
    if (type.samples_per_second == 48000) {
        out->rate_code = 0;
    } else if (type.samples_per_second == 96000) {
        out->rate_code = 1;
    } else {
        return ctx.Fail(kErrAudioStream, path, "Error - Sampling rate should either 48 or 96KHz for PCM audio : %s.",
                        path.c_str());
    }
    out->bits_code = BitsCode(type.bits_per_sample);
    out->container_bytes = 0;  // the program stream carries the samples packed already
    out->data_offset = 0;
    out->data_length = 0;
    out->byte_order = 0;
    return 1;
}

int ProbeAc3(MuxContext& ctx, const std::string& path, const uint8_t* frame, size_t length, AudioProbe* out,
             const char* rate_message) {
    out->type = 0;
    // The top two bits of byte 4 are the sampling rate code, and 0 is 48 kHz. The frame must hold
    // at least five bytes; ProbeAudioFile passes seven or more. rate_message is used as a format
    // with one %s for the path.
    if ((frame[4] >> 6) != 0) {
        return ctx.Fail(kErrAudioStream, path, rate_message, path.c_str());
    }
    out->rate_code = 0;
    out->channels = Ac3Channels(frame, length);
    out->bits_code = 3;
    return 1;
}

// Walks the chunks from the start until "data", which ends the probe. The "fmt " chunk must come
// before it, since it gives the channels, rate and sample size. ProbeAudioFile has seen only the
// letters RI, so the WAVE mark is checked here.
int ProbeWave(MuxContext& ctx, const std::string& path, CFile& file, AudioProbe* out) {
    uint8_t head[12];
    file.SeekToBegin();
    if (file.Read(head, 12) < 12 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return ctx.Fail(kErrAudioStream, path, "RIFF format is not supported : %s.", path.c_str());
    }
    out->type = 3;
    bool have_format = false;
    for (;;) {
        uint8_t chunk[8];
        if (file.Read(chunk, 8) < 8) {
            return ctx.Fail(kErrAudioStream, path, "Unknown audio format : %s.", path.c_str());
        }
        const uint32_t size = Le32(chunk + 4);
        // A "fact" chunk marks a compressed format; after a PCM format (sox writes one with each
        // extensible header) it only counts the samples.
        if (std::memcmp(chunk, "fact", 4) == 0 && !have_format) {
            ctx.Fail(kErrAudioStream, path, "waveform or compressed format is not supported : %s.", path.c_str());
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t format[16] = {};
            if (size < 16 || file.Read(format, 16) < 16) {
                return ctx.Fail(kErrAudioStream, path, "Unsupported Wave Chunk header : %s.", path.c_str());
            }
            // Counts the bytes of this chunk already read, so the seek at the end of the branch
            // skips just the rest.
            uint32_t used = 16;
            uint32_t valid_bits = 0;
            if (Le16(format) == mux::kWaveFormatExtensible) {
                // After the 16 common bytes come a length, the valid bits at offset 2, the channel
                // mask and, at offset 8, the sub-format that tells PCM from other codings.
                uint8_t extension[mux::kWaveExtensibleBytes - 16] = {};
                if (size < mux::kWaveExtensibleBytes || file.Read(extension, sizeof extension) < sizeof extension ||
                    !mux::IsPcmSubFormat(extension + 8)) {
                    return ctx.Fail(kErrAudioStream, path, "Unsupported Wave Chunk header : %s.", path.c_str());
                }
                used = mux::kWaveExtensibleBytes;
                valid_bits = Le16(extension + 2);
            } else if (Le16(format) != mux::kWaveFormatPcm) {
                return ctx.Fail(kErrAudioStream, path, "Unsupported Wave Chunk header : %s.", path.c_str());
            }
            out->channels = static_cast<int32_t>(Le16(format + 2));
            const uint32_t rate = Le32(format + 4);
            if (rate == 48000) {
                out->rate_code = 0;
            } else if (rate == 96000) {
                out->rate_code = 1;
            } else {
                return ctx.Fail(kErrAudioStream, path, "DVD can support only 48/96kHz PCM : %s.", path.c_str());
            }
            const uint32_t block_align = Le16(format + 12);
            // The extensible form counts the bits that a sample holds apart from its container's.
            const uint32_t container_bits = Le16(format + 14);
            // A valid-bit count of 0 or one larger than the container is ignored. With 20 valid
            // bits in a 32-bit container the sample counts as 20 bits.
            const uint32_t bits = valid_bits != 0 && valid_bits <= container_bits ? valid_bits : container_bits;
            // Samples of 8 bits and fewer are unsigned in a WAVE file, as the disc's are not.
            const int32_t disc_bits = DiscSampleBits(bits, 9);
            if (disc_bits == 0) {
                return ctx.Fail(kErrAudioStream, path, "DVD can support only PCM of 9 to 24 bits, not %u : %s.",
                                static_cast<unsigned>(bits), path.c_str());
            }
            // A PCM sample lies left-justified in its own whole bytes, the block align being that
            // many a channel; the one wider container taken is a 32-bit word round a sample of 17
            // to 24 bits. Other readers take 16 bits in 3 or 4 bytes as packed 16-bit samples,
            // which is what such a header says, so it is refused rather than read otherwise.
            const uint32_t channels = static_cast<uint32_t>(out->channels);
            const uint32_t least = (bits + 7) / 8;
            // Stereo with 20 bits and block align 8 gives container 4 against least 3 and passes.
            // Stereo with 16 bits and block align 8 gives 4 against 2 and is refused. A count of 0
            // channels skips the division and the test; ProbeAudioStream refuses it later.
            const uint32_t container = channels > 0 ? block_align / channels : least;
            if (channels > 0 &&
                (block_align % channels != 0 || (container != least && !(least == 3 && container == 4)))) {
                return ctx.Fail(kErrAudioStream, path,
                                "Wave block align %u does not fit %d channels of %u bits : %s.",
                                static_cast<unsigned>(block_align), static_cast<int>(out->channels),
                                static_cast<unsigned>(bits), path.c_str());
            }
            out->bits_code = DiscBitsCode(disc_bits);
            out->container_bytes = static_cast<int32_t>(container);
            have_format = true;
            // Chunks are padded to an even length, so an odd size skips one byte more. An 18-byte
            // plain format chunk has 2 bytes left to skip here.
            file.Seek(static_cast<int64_t>(size) - used + (size & 1), CFile::current);
            continue;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Without a format the samples could not be interpreted, so data that comes first is
            // refused.
            if (!have_format) {
                return ctx.Fail(kErrAudioStream, path, "Unsupported Wave Chunk header : %s.", path.c_str());
            }
            out->data_offset = file.GetPosition();
            const uint64_t available = file.GetLength() - out->data_offset;
            // A size of 0xFFFFFFFF, as writers leave when the length is not known in advance, or
            // one past the end of the file is cut to the bytes really there.
            out->data_length = size == 0xFFFFFFFF || size > available ? available : size;
            // 1 marks little-endian samples; ProbeAiff uses 0 for big-endian ones.
            out->byte_order = 1;
            return 1;
        }
        file.Seek(static_cast<int64_t>(size) + (size & 1), CFile::current);
    }
}

// Works like ProbeWave but with big-endian sizes, and ends at "SSND". "COMM" supplies the
// channels, sample size and rate.
int ProbeAiff(MuxContext& ctx, const std::string& path, CFile& file, AudioProbe* out) {
    out->type = 3;
    out->byte_order = 0;
    file.SeekToBegin();
    bool aifc = false;
    for (;;) {
        uint8_t chunk[8];
        if (file.Read(chunk, 8) < 8) {
            return ctx.Fail(kErrAudioStream, path, "Unknown audio format : %s.", path.c_str());
        }
        const uint32_t size = Be32(chunk + 4);
        // FORM encloses the other chunks, so only its type is read and the walk goes on inside it
        // instead of skipping its size.
        if (std::memcmp(chunk, "FORM", 4) == 0) {
            uint8_t form[4];
            if (file.Read(form, 4) < 4) {
                return ctx.Fail(kErrFileIo, path, "Error while reading or seeking from a file : %s.", path.c_str());
            }
            aifc = std::memcmp(form, "AIFC", 4) == 0;
            continue;
        }
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            uint8_t comm[18];
            // The 18 bytes hold the channels, a 4-byte frame count not used here, the sample size
            // and the 10-byte rate.
            if (size < 18 || file.Read(comm, 18) < 18) {
                return ctx.Fail(kErrFileIo, path, "Error while reading or seeking from a file : %s.", path.c_str());
            }
            out->channels = static_cast<int32_t>(Be16(comm));
            const uint32_t bits = Be16(comm + 6);
            // AIFF samples are signed at every size, so 8 bits and fewer are accepted here, unlike
            // in a WAVE file.
            const int32_t disc_bits = DiscSampleBits(bits, 1);
            if (disc_bits == 0) {
                return ctx.Fail(kErrAudioStream, path, "DVD can support only PCM of 1 to 24 bits, not %u : %s.",
                                static_cast<unsigned>(bits), path.c_str());
            }
            out->bits_code = DiscBitsCode(disc_bits);
            // Samples fill whole bytes: 12 bits take 2 and 20 bits take 3.
            out->container_bytes = static_cast<int32_t>((bits + 7) / 8);
            const uint32_t rate = ExtendedToRate(comm + 8);
            if (rate == 48000) {
                out->rate_code = 0;
            } else if (rate == 96000) {
                out->rate_code = 1;
            } else {
                return ctx.Fail(kErrAudioStream, path, "Only 48 or 96kHz is allowed for PCM audio %s.", path.c_str());
            }
            uint32_t used = 18;
            if (aifc) {
                uint8_t compression[4 + 1 + 15] = {};
                // size is at least 18 here, so the subtraction cannot wrap. The 20 bytes are the
                // compression type, the length byte of its name, the 14 letters and one byte of
                // padding. At least 5 are needed to reach the length byte.
                const uint32_t want = size - 18 < sizeof compression ? size - 18 : sizeof compression;
                if (file.Read(compression, want) < want || want < 5) {
                    return ctx.Fail(kErrAudioStream, path, "Compressed PCM is not supported in DVD : %s.", path.c_str());
                }
                used += want;
                if (std::memcmp(compression, "NONE", 4) != 0) {
                    return ctx.Fail(kErrAudioStream, path, "Compressed PCM is not supported in DVD : %s.", path.c_str());
                }
                // Both the type and its name have to say that the samples are uncompressed. If the
                // chunk was shorter, the rest of the buffer is zero and the comparison fails.
                const size_t name_length = compression[4];
                if (name_length != 14 || std::memcmp(compression + 5, "not compressed", 14) != 0) {
                    return ctx.Fail(kErrAudioStream, path, "Compressed PCM is not supported in DVD: %s.", path.c_str());
                }
            }
            file.Seek(static_cast<int64_t>(size) - used + (size & 1), CFile::current);
            continue;
        }
        if (std::memcmp(chunk, "SSND", 4) == 0) {
            if (size < 8) {
                return ctx.Fail(kErrAudioStream, path, "Unknown audio format : %s.", path.c_str());
            }
            // Two 4-byte fields, offset and block size, stand before the samples and are stepped
            // over, which is why 8 also comes off the size.
            out->data_offset = file.GetPosition() + 8;
            // Those 8 bytes were not read, so the offset may lie past the end of the file; the
            // test gives 0 then instead of a wrapped length.
            const uint64_t available = file.GetLength() > out->data_offset ? file.GetLength() - out->data_offset : 0;
            out->data_length = size - 8 > available ? available : size - 8;
            return 1;
        }
        file.Seek(static_cast<int64_t>(size) + (size & 1), CFile::current);
    }
}

// Tells the format by content, not by name: first an AC-3 sync word, then an MPEG audio sync, then
// the RIFF and FORM letters, and last an AC-3 sync word 16 bytes in. The parsers catch nothing
// themselves; read and seek exceptions from them end in the handler here.
int ProbeAudioFile(MuxContext& ctx, const std::string& path, AudioProbe* out) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        return ctx.Fail(kErrFileOpen, path, "File Open failure with %s.", path.c_str());
    }
    out->ac3_prefix = 0;
    out->byte_order = 0;
    try {
        uint8_t head[32] = {};
        const uint32_t got = file.Read(head, sizeof head);
        if (got >= 7 && head[0] == 0x0B && head[1] == 0x77) {
            return ProbeAc3(ctx, path, head, got, out, "Error - only 48kHz sampling rate is allowed in AC3: %s.");
        }
        if (got >= 4 && head[0] == 0xFF && head[1] >= 0xF0) {
            // This bit is set for MPEG-1 audio and clear for the MPEG-2 low-rate extension.
            if ((head[1] & 0x08) == 0) {
                return ctx.Fail(kErrAudioStream, path, "Mpeg2 audio stream is not supported in this version : %s.",
                                path.c_str());
            }
            out->type = 2;
            out->bits_code = 0;
            // The rate index is 0 for 44.1 kHz, 1 for 48 and 2 for 32; only 1 is accepted.
            const int frequency = (head[2] >> 2) & 3;
            if (frequency == 1) {
                out->rate_code = 0;
            } else if (frequency == 0) {
                // The packer times every frame at 48 kHz, and the disc does not allow 44.1 kHz.
                return ctx.Fail(kErrAudioStream, path, "44.1kHz sampling rate is not allowed in DVD : %s.",
                                path.c_str());
            } else {
                return ctx.Fail(kErrAudioStream, path, "Unsupported sampling rate %s.", path.c_str());
            }
            // Channel mode 3 is mono; the other three modes all carry two channels.
            out->channels = (head[3] >> 6) == 3 ? 1 : 2;
            return 1;
        }
        if (got >= 2 && head[0] == 'R' && head[1] == 'I') {
            return ProbeWave(ctx, path, file, out);
        }
        if (got >= 2 && head[0] == 'F' && head[1] == 'O') {
            return ProbeAiff(ctx, path, file, out);
        }
        // Needs 23 bytes so that at least 7 of the frame remain after the 16 in front. ac3_prefix
        // records that those bytes are there.
        if (got >= 23 && head[16] == 0x0B && head[17] == 0x77) {
            out->ac3_prefix = 1;
            return ProbeAc3(ctx, path, head + 16, got - 16, out, "Only 48kHz is allowed in AC3 : %s.");
        }
        return ctx.Fail(kErrAudioStream, path, "Unknown audio format : %s.", path.c_str());
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, path, "Error while reading or seeking from a file : %s.", path.c_str());
    }
}

}  // namespace

bool IsMpgFile(const std::string& path) {
    if (path.size() < 3) {
        return false;
    }
    const std::string tail = path.substr(path.size() - 3);
    // Setting bit 0x20 makes an ASCII letter lower case, so "MPG" matches too. No dot is required:
    // a name that simply ends in "mpg" also counts.
    return (tail[0] | 0x20) == 'm' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'g';
}

uint32_t LpcmPackPayload(int32_t channels, int32_t bits) {
    static constexpr uint32_t kTable[8][3] = {
        {2008, 2010, 2010}, {2008, 2010, 2004}, {2004, 2010, 1998}, {2000, 2000, 1992},
        {2000, 2000, 2010}, {1992, 2010, 0},    {1988, 0, 0},       {1984, 0, 0},
    };
    if (channels < 1 || channels > 8) {
        return 0;
    }
    // Sizes other than 20 and 24 use the 16-bit column. Two channels at 24 bits read row 1, column
    // 2 and give 2004; six channels at 24 bits give 0, a pair with no layout.
    const int column = bits == 20 ? 1 : bits == 24 ? 2 : 0;
    return kTable[channels - 1][column];
}

int ProbeVideoStream(MuxContext& ctx, const std::string& path, VideoProbe* out) {
    return IsMpgFile(path) ? ProbeVideoSupplier(ctx, path, out) : ProbeVideoFile(ctx, path, out);
}

int ProbeAudioStream(MuxContext& ctx, const std::string& path, AudioProbe* out, int32_t selector) {
    const int result = IsMpgFile(path) ? ProbeAudioSupplier(ctx, path, out, selector) : ProbeAudioFile(ctx, path, out);
    // Only PCM has a layout that depends on channels and sample size, so AC-3 and MPEG audio pass
    // unchanged. The code is turned back into bits for the lookup; a channel count outside 1 to 8
    // gives 0 and is refused here too.
    if (result == 1 && out->type == 3) {
        // Channel and sample-size pairs the disc does not carry have no pack layout.
        const int32_t bits = out->bits_code == 1 ? 20 : out->bits_code == 2 ? 24 : 16;
        if (LpcmPackPayload(out->channels, bits) == 0) {
            return ctx.Fail(kErrAudioStream, path, "Unsupported audio type %s.", path.c_str());
        }
    }
    return result;
}

}  // namespace fw
