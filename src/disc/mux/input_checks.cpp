/*
 * Decides whether a video or audio file can be used and returns a code: zero or above names the
 * accepted kind, below zero the reason for refusal. The two workers at the end choose the route by
 * IsMpgFile. Such files are judged from the attributes that CAVFileAttributes reports, all others
 * by reading their first headers directly. Short reads and file exceptions inside the direct
 * checks are turned into codes there, so they do not reach the caller.
 */
#include <cstring>

#include "disc/author/project.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/stream_probes.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
// Each byte is widened before the shift; a plain byte would become a signed int, and a top byte of
// 0x80 or more would not fit after a shift by 24.
uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t Le16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }
uint32_t Le32(const uint8_t* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

// Thrown by ReadExactly when a file ends too early, which CFile reports by a short count and not
// by an exception. The direct checks catch it beside CFileException.
struct ReadFailure {};

void ReadExactly(CFile& file, void* into, uint32_t count) {
    if (file.Read(into, count) < count) {
        throw ReadFailure{};
    }
}

// Reads the start of a "fmt " chunk of `size` bytes into `format`: the bytes read, or 0 when it
// does not describe integer PCM, plainly or in the extensible form.
uint32_t ReadPcmFormat(CFile& file, uint32_t size, uint8_t* format) {
    ReadExactly(file, format, 8);
    if (Le16(format) == mux::kWaveFormatPcm) return 8;
    // The declared chunk size is checked before the longer form is read, so the read cannot run
    // into the next chunk. The returned count matters to the caller, which uses it to skip the
    // rest of the chunk.
    if (Le16(format) != mux::kWaveFormatExtensible || size < mux::kWaveExtensibleBytes) return 0;
    ReadExactly(file, format + 8, mux::kWaveExtensibleBytes - 8);
    return mux::IsPcmSubFormat(format + 24) ? mux::kWaveExtensibleBytes : 0;
}

int32_t CheckVideoSupplier(MuxContext& ctx, const std::string& path) {
    CAVFileAttributes attributes;
    XMediaType type;
    if (attributes.Open(path, kMmVideo, 0xE0, 0) < 0 || attributes.GetFileAttributesA(&type) < 0) {
        return -2;
    }
    if (!type.IsVideo()) {
        ctx.Log("Error - Unknown media type.");
        return -1;
    }
    // Frame times are in units of 100 ns: 333667 is 29.97 frames per second, 333333 is 30 and
    // 400000 is 25.
    const bool known_rate = type.frame_time == 333667 || type.frame_time == 333333 || type.frame_time == 400000;
    if (type.IsMPEG2Video()) {
        if (!known_rate) {
            ctx.Log("Error - Invalid frame rate.");
            return -6;
        }
        // Cross-multiplied to stay exact in integers: 16:9 gives 144 on both sides. An aspect of
        // 0:0 would satisfy both equations, hence the separate test for zero.
        const bool wide = type.aspect_x * 9 == type.aspect_y * 16;
        const bool normal = type.aspect_x * 3 == type.aspect_y * 4;
        if (type.aspect_x == 0 || !(wide || normal)) {
            ctx.Log("Error - Invalid Aspect Ratio.");
            return -7;
        }
        return 0;
    }
    if (!known_rate) {
        return -6;
    }
    // The upper half of byte 7 is the aspect code of the MPEG sequence header. If the header is
    // too short, 0 stands in, which matches neither accepted code and so leads to a refusal.
    const int aspect = type.sequence_header.size() > 7 ? type.sequence_header[7] >> 4 : 0;
    if (type.frame_time == 400000 && aspect != 8) {
        ctx.Log("Error - Invalid Aspect Ratio in MPEG1.");
        return -8;
    }
    if (type.frame_time != 400000 && aspect != 12) {
        ctx.Log("Error - Invalid Aspect Ratio in MPEG1.");
        return -9;
    }
    return 1;
}

int32_t CheckVideoDirect(MuxContext& ctx, const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        ctx.Log("Error - Open file %s.", path.c_str());
        return -2;
    }
    try {
        uint8_t head[14] = {};
        // Fourteen bytes are the length of a bitmap's file header, so for a bitmap the next read
        // starts exactly at its 40-byte info header, with the bit depth at 14 and the compression
        // at 16.
        const uint32_t got = file.Read(head, 14);
        if (got >= 2 && head[0] == 'B' && head[1] == 'M') {
            uint8_t info[40];
            ReadExactly(file, info, 40);
            const uint32_t bits = Le16(info + 14);
            if (bits != 8 && bits != 24) {
                ctx.Log("Error - Only 8 / 24 bit color is supported - %s.", path.c_str());
                return -3;
            }
            if (Le32(info + 16) != 0) {
                ctx.Log("Error - Only uncompressed bitmap is supported - %s.", path.c_str());
                return -4;
            }
            return 2;
        }
        file.SeekToBegin();
        uint64_t at = 0;
        for (;;) {
            uint8_t w[4];
            if (file.Read(w, 4) < 4) {
                ctx.Log("Error - Sequence Header not found in %s.", path.c_str());
                return -5;
            }
            if (Be32(w) == 0x1B3) {
                break;
            }
            // Only zero bytes may stand before the sequence header. The words 0 and 1 can still
            // lead to a start code further on, so the scan moves by one byte: 00 00 00 00 01 B3
            // reads as 0, then 1, then 0x1B3 at offset 2. Any other word ends the search.
            if (Be32(w) == 0 || Be32(w) == 1) {
                file.Seek(static_cast<int64_t>(++at), CFile::begin);
                continue;
            }
            ctx.Log("Sequence header was expected but not found - %s.", path.c_str());
            return -5;
        }
        // Goes back to the start code itself, so that the indexes into header count from its first
        // byte.
        file.Seek(static_cast<int64_t>(at), CFile::begin);
        uint8_t header[12];
        ReadExactly(file, header, 12);
        if (Be32(header) != 0x1B3) {
            ctx.Log("%s is invalid MPEG video stream", path.c_str());
            return -1;
        }
        // Frame rate codes of the sequence header: 3 is 25 Hz and 4 is 29.97 Hz.
        const int rate = header[7] & 0x0F;
        if (rate != 3 && rate != 4) {
            ctx.Log("%s has invalid frame rate.\nFrame rate should be 25Hz or 29.97Hz.", path.c_str());
            return -6;
        }
        if ((header[11] & 0x02) != 0) {
            // The first matrix begins at the lowest bit of header[11], so its 64 bytes are shifted
            // by one bit. After 63 more bytes, the next one holds the matrix's last seven bits
            // and, in its lowest bit, the flag for a second matrix of 64 bytes. Both must be
            // passed to reach the next start code.
            file.Seek(63, CFile::current);
            uint8_t last = 0;
            ReadExactly(file, &last, 1);
            if ((last & 0x01) != 0) {
                file.Seek(64, CFile::current);
            }
        } else if ((header[11] & 0x01) != 0) {
            file.Seek(64, CFile::current);
        }
        uint8_t next[4] = {};
        const uint32_t more = file.Read(next, 4);
        const int aspect = header[7] >> 4;
        // An extension start code right after the sequence header marks MPEG-2; its absence, or
        // the end of the file, means MPEG-1. The aspect codes differ between the two, so they can
        // be checked only from here on.
        if (more == 4 && Be32(next) == 0x1B5) {
            if (aspect != 2 && aspect != 3) {
                ctx.Log("%s has invalid aspect ratio.\nAspect ratio should be 4:3 or 16:9.", path.c_str());
                return -7;
            }
            return 0;
        }
        if (rate == 4 && aspect != 12) {
            ctx.Log("%s has invalid aspect ratio.\nAspect ratio should be 4:3 or 16:9.", path.c_str());
            return -9;
        }
        if (rate == 3 && aspect != 8) {
            ctx.Log("%s has invalid aspect ratio.\nAspect ratio should be 4:3 or 16:9.", path.c_str());
            return -8;
        }
        return 1;
    } catch (const ReadFailure&) {
        ctx.Log("Error while reading data from %s.", path.c_str());
        return -2;
    } catch (const CFileException&) {
        ctx.Log("File Read or Seeking error in %s.", path.c_str());
        return -2;
    }
}

// The caller has dealt with tag 0 before it asks here; a tag outside the list makes it return -1.
bool PcmTag(uint16_t tag) {
    static constexpr uint16_t kAccepted[] = {0x0001, 0x0002, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014,
                                             0x0017, 0x0018, 0x0020, 0x0036, 0x0038, 0x0039, 0x003B,
                                             0x0040, 0x0064, 0x0065, 0x0100, 0x0200, 0x1001};
    for (uint16_t accepted : kAccepted) {
        if (tag == accepted) {
            return true;
        }
    }
    return false;
}

// The caller passes in the code to return on success, 4 or 100. The rate is tested first, so a
// file wrong in both ways gets -7. Unlike the direct WAVE check, this one does not take 96000.
int32_t CheckPcmFormat(MuxContext& ctx, const std::string& path, const XMediaType& type, int32_t accepted) {
    if (type.samples_per_second != 48000) {
        ctx.Log("Invalid sampling rate in WAVE audio - %s.", path.c_str());
        return -7;
    }
    if (type.bits_per_sample != 16 && type.bits_per_sample != 20 && type.bits_per_sample != 24) {
        ctx.Log("Invalid Sample Size - %d bits/sample in %s.", type.bits_per_sample, path.c_str());
        return -6;
    }
    return accepted;
}

int32_t CheckAudioSupplier(MuxContext& ctx, const std::string& path, int32_t stream) {
    CAVFileAttributes attributes;
    XMediaType type;
    if (attributes.Open(path, kMmAudio, 0xC0, stream) < 0 || attributes.GetFileAttributesA(&type) < 0) {
        return -3;
    }
    if (!type.IsAudio()) {
        ctx.Log("Unknown Audio type - %s.", path.c_str());
        return -1;
    }
    if (type.IsAC3Audio()) {
        if (type.samples_per_second != 48000) {
            ctx.Log("Only 48kHz is allowed in AC3 - %s.", path.c_str());
            return -4;
        }
        return 0;
    }
    // The compressed kinds are settled before any format tag is looked at, so the tag decides only
    // for what remains.
    if (type.IsMPEG1Audio() || type.IsMPEG2Audio()) {
        if (type.samples_per_second != 48000) {
            ctx.Log("Only 48kHz is allowed in MPEG audio - %s.", path.c_str());
            return -5;
        }
        return 2;
    }
    if (type.IsLPCMAudio() && type.format_tag == 0) {
        return CheckPcmFormat(ctx, path, type, 4);
    }
    if (PcmTag(type.format_tag)) {
        return CheckPcmFormat(ctx, path, type, 100);
    }
    return -1;
}

// Needs five readable bytes from the sync word on; both callers check that first. The top two bits
// of byte 4 are the sampling rate code, where 0 is 48 kHz. The message must hold one %s for the
// path.
int32_t CheckAc3At(MuxContext& ctx, const std::string& path, const uint8_t* frame, const char* message) {
    if ((frame[4] >> 6) == 0) {
        return 0;
    }
    ctx.Log(message, path.c_str());
    return -4;
}

int32_t CheckAudioDirect(MuxContext& ctx, const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        ctx.Log("File Open failure %s.", path.c_str());
        return -3;
    }
    try {
        uint8_t head[24] = {};
        const uint32_t got = file.Read(head, sizeof head);
        if (got < 2) {
            throw ReadFailure{};
        }
        if (head[0] == 0x0B && head[1] == 0x77) {
            if (got < 5) throw ReadFailure{};
            return CheckAc3At(ctx, path, head, "Only 48kHz is allowed for AC3 - %s.");
        }
        // The sync pattern is twelve set bits, so the second byte must be at least 0xF0. Its bit
        // 0x08 tells MPEG-1 from MPEG-2.
        if (head[0] == 0xFF && head[1] >= 0xF0) {
            if ((head[1] & 0x08) == 0) {
                ctx.Log("MPEG2 audio is not supported yet - %s.", path.c_str());
                return -2;
            }
            if (got < 3) throw ReadFailure{};
            // Rate code 1 is 48 kHz. A third byte of 0x94 gives 0x25 & 3 = 1 and passes, while
            // 0x90 gives 0 and is refused with -5.
            if (((head[2] >> 2) & 3) == 1) {
                return 2;
            }
            ctx.Log("Only 48kHz is allowed for MPEG1 - %s.", path.c_str());
            return -5;
        }
        if (std::memcmp(head, "FORM", 4) == 0) {
            file.SeekToBegin();
            bool aifc = false;
            for (;;) {
                uint8_t chunk[8];
                if (file.Read(chunk, 8) < 8) {
                    return -1;
                }
                const uint32_t size = Be32(chunk + 4);
                // FORM encloses the other chunks, so only its type is read and the loop goes on
                // inside it instead of skipping its size.
                if (std::memcmp(chunk, "FORM", 4) == 0) {
                    uint8_t form[4];
                    ReadExactly(file, form, 4);
                    aifc = std::memcmp(form, "AIFC", 4) == 0;
                    continue;
                }
                if (std::memcmp(chunk, "COMM", 4) == 0) {
                    uint8_t comm[18];
                    ReadExactly(file, comm, 18);
                    const uint32_t bits = Be16(comm + 6);
                    if (bits != 16 && bits != 20 && bits != 24) {
                        ctx.Log("Invalid quantization bits in %s. \nPCM stream should be 16, 20 or 24 bits.", path.c_str());
                        return -6;
                    }
                    static constexpr uint8_t k48[8] = {0xBB, 0x80, 0, 0, 0, 0, 0, 0};
                    static constexpr uint8_t kOther[8] = {0, 0, 0, 1, 7, 7, 0, 0};
                    // The rate is an 80-bit float whose mantissa starts at byte 10. 48000 is
                    // 0xBB80, and 96000 has the same mantissa with an exponent one higher, so the
                    // first pattern matches both.
                    if (std::memcmp(comm + 10, k48, 8) != 0 && std::memcmp(comm + 10, kOther, 8) != 0) {
                        ctx.Log("%s has invalid frequency.\nPCM stream should be 48 or 96kHz.", path.c_str());
                        return -7;
                    }
                    uint32_t used = 18;
                    if (aifc) {
                        // Four bytes of compression type, then a counted string: octal 016 is its
                        // length of 14, followed by the text and one pad byte, 16 bytes in all.
                        uint8_t compression[4 + 16] = {};
                        ReadExactly(file, compression, sizeof compression);
                        used += sizeof compression;
                        if (std::memcmp(compression, "NONE", 4) != 0 ||
                            std::memcmp(compression + 4, "\016not compressed", 15) != 0) {
                            ctx.Log("%s is compressed PCM.\nCompressed PCM is not supported in DVD.", path.c_str());
                            return -8;
                        }
                    }
                    // Chunks are padded to an even length, so a size of 7 takes 8 bytes. Bytes
                    // already read are subtracted in signed 64 bits: a COMM of 18 bytes leaves 0
                    // to skip, or 0 of 38 in the AIFC form.
                    file.Seek(static_cast<int64_t>(size) - used + (size & 1), CFile::current);
                    continue;
                }
                if (std::memcmp(chunk, "SSND", 4) == 0) {
                    return 4;
                }
                file.Seek(static_cast<int64_t>(size) + (size & 1), CFile::current);
            }
        }
        if (std::memcmp(head, "RIFF", 4) == 0) {
            if (got < 12 || std::memcmp(head + 8, "WAVE", 4) != 0) {
                ctx.Log("%s is unknown audio stream.", path.c_str());
                return -1;
            }
            file.Seek(12, CFile::begin);
            bool have_format = false;
            for (;;) {
                uint8_t chunk[8];
                if (file.Read(chunk, 8) < 8) {
                    return -1;
                }
                const uint32_t size = Le32(chunk + 4);
                // After a PCM format, a "fact" chunk only counts the samples.
                if (std::memcmp(chunk, "fact", 4) == 0 && !have_format) {
                    ctx.Log("Invalid churck format ID in Wave format - %s", path.c_str());
                    return -8;
                }
                if (std::memcmp(chunk, "fmt ", 4) == 0) {
                    uint8_t format[mux::kWaveExtensibleBytes] = {};
                    const uint32_t read = ReadPcmFormat(file, size, format);
                    if (read == 0) {
                        ctx.Log("Invalid Format tag found in Wave format - %s", path.c_str());
                        return -1;
                    }
                    const uint32_t rate = Le32(format + 4);
                    if (rate != 48000 && rate != 96000) {
                        ctx.Log("Invalid sampling frequency in Wave format - %s", path.c_str());
                        return -7;
                    }
                    // Skips what ReadPcmFormat left unread: a plain format chunk of 18 bytes with
                    // 8 read leaves 10.
                    file.Seek(static_cast<int64_t>(size) - read + (size & 1), CFile::current);
                    have_format = true;
                    continue;
                }
                if (std::memcmp(chunk, "data", 4) == 0) {
                    return 100;
                }
                file.Seek(static_cast<int64_t>(size) + (size & 1), CFile::current);
            }
        }
        // Also accepts AC3 whose first sync word comes 16 bytes into the file. The rate byte is
        // then head[20], so 21 bytes must have been read.
        if (got >= 21 && head[16] == 0x0B && head[17] == 0x77) {
            return CheckAc3At(ctx, path, head + 16, "%s has invalid frequency.\nAC3 stream should be 48kHz.");
        }
        ctx.Log("%s is unknown audio stream.", path.c_str());
        return -1;
    } catch (const ReadFailure&) {
        ctx.Log("Error while reading or seeking from file %s", path.c_str());
        return -3;
    } catch (const CFileException&) {
        ctx.Log("Error while reading or seeking from file %s", path.c_str());
        return -3;
    }
}

}  // namespace

// Returns 0 for MPEG-2, 1 for MPEG-1 and 2 for a bitmap; the last comes only from the direct
// check.
int32_t CheckVideoFileWorker(const std::string& path) {
    // No build has set a root: the log lines go into the program's state folder.
    MuxContext ctx;
    return IsMpgFile(path) ? CheckVideoSupplier(ctx, path) : CheckVideoDirect(ctx, path);
}

// Returns 0 for AC3, 2 for MPEG audio, and 4 or 100 for PCM. The stream number matters only when
// IsMpgFile holds; the direct check has no use for it.
int32_t CheckAudioFileWorker(const std::string& path, int32_t stream) {
    // No build has set a root: the log lines go into the program's state folder.
    MuxContext ctx;
    return IsMpgFile(path) ? CheckAudioSupplier(ctx, path, stream) : CheckAudioDirect(ctx, path);
}

}  // namespace fw
