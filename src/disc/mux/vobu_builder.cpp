/*
 * Cuts one VOBU out of an MPEG video stream and has it turned into packs. MakeVOBU scans the input
 * through a sliding buffer from one sequence header to the next, notes the pictures' places and
 * types in a table and collects the bytes in a memory file; MakePTSDTS and MakePacks then work
 * from that table. Bytes read beyond the cut are given back through VideoInput, so the calls for
 * one angle must follow each other in stream order. The angle's slot in ctx.slots carries the read
 * position, the leftover bytes and the end flags from call to call.
 */
#include <cstring>
#include <vector>

#include "disc/mux/gop_table.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/stream_probes.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

constexpr uint32_t kFileChunk = 32768;
constexpr uint32_t kSupplierChunk = 32468;
constexpr uint64_t kNearEnd = 614400;
// A rest shorter than this after a cut is joined to the VOBU just built instead of becoming one of
// its own.
constexpr uint64_t kTailMerge = 1024;
// Bytes that must follow a start code before it is acted on, unless the input has ended: the
// longest header read here (a sequence header with both matrices and the code after it).
constexpr size_t kLookahead = 160;
constexpr uint32_t kTempGrowth = 1 << 20;

// The position of the next 00 00 01 after `pos`, or two bytes before the end, where one may begin.
size_t NextStartCode(const std::vector<uint8_t>& buf, size_t pos) {
    const uint8_t* data = buf.data();
    const size_t size = buf.size();
    size_t at = pos + 2;
    // Looks for the 01 and then tests the two bytes before it; a 01 without two zeros there only
    // moves the search on.
    while (at < size) {
        const void* one = std::memchr(data + at, 1, size - at);
        if (one == nullptr) {
            break;
        }
        const size_t found = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
        if (found >= pos + 3 && data[found - 1] == 0 && data[found - 2] == 0) {
            return found - 2;
        }
        at = found + 1;
    }
    // No code was found. The last two bytes stay unscanned, because they may be the zeros of a
    // code whose 01 comes with the next read. With 100 bytes and pos 10 the result is 98; close to
    // the end it is pos + 1, so that the scan still advances.
    return size >= 2 && size - 2 > pos ? size - 2 : pos + 1;
}

// Joins four bytes, the first one highest, so that 00 00 01 B5 compares equal to 0x1B5.
uint32_t Code(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The slash is kept, so a file name can be appended directly; a path without one gives an empty
// folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The input of one VOBU: the elementary file from the angle's read position, or the supplier.
struct VideoInput {
    MuxContext& ctx;
    MuxVob& vob;
    MuxState& state;
    bool supplier;

    // -1 on a reported failure.
    int64_t Read(uint8_t* into, uint32_t count) {
        const int64_t got = ReadInput(into, count);
        if (got > 0) {
            // Bytes given back to the supplier are counted again when they are read again; carried
            // file bytes do not pass through here a second time.
            ctx.input_read += static_cast<uint64_t>(got);
        }
        return got;
    }

    int64_t ReadInput(uint8_t* into, uint32_t count) {
        if (supplier) {
            uint32_t got = 0;
            if (vob.video_supplier->Read(into, count, &got) < 0) {
                ctx.Fail(kErrFileIo, vob.video_path,
                         "Error in reading of Video stream data on MakeVOBU - video feed supplier.");
                return -1;
            }
            return got;
        }
        try {
            return vob.video_file->Read(into, count);
        } catch (const CFileException&) {
            vob.video_file->Abort();
            ctx.Fail(kErrFileIo, vob.video_path, "Error in reading of Video stream data on MakeVOBU.");
            return -1;
        }
    }

    // Gives back the `count` bytes at `bytes`, the unused tail of the reads.
    void GiveBack(const uint8_t* bytes, size_t count, uint64_t file_position) {
        if (supplier) {
            if (count > 0 && vob.video_supplier->Seek(1, bytes, static_cast<int64_t>(count)) < 0) {
                ctx.Log("Video Sample Provider Seek failure : %d - %d.", static_cast<int>(count), 0);
            }
            return;
        }
        // Kept for the next VOBU, so that each byte of the file is read once.
        state.read_position = file_position;
        // The read position names the first carried byte, while the file's own pointer already
        // stands behind the last one.
        state.video_carry.assign(bytes, bytes + count);
    }
};

// Checks that the file input starts with a sequence header at the read position, after zero bytes.
int CheckSequenceHeader(MuxContext& ctx, MuxVob& vob, MuxState& s) {
    CFile& file = *vob.video_file;
    try {
        uint64_t at = s.read_position;
        for (;;) {
            file.Seek(static_cast<int64_t>(at), CFile::begin);
            uint8_t w[12];
            if (file.Read(w, 4) < 4) {
                file.Abort();
                return ctx.Fail(kErrVideoStream, vob.video_path, "Mpeg video sequence header not found in MakeVOBU.");
            }
            if (w[0] != 0 || w[1] != 0) {
                return ctx.Fail(kErrVideoStream, vob.video_path, "Sequence Header was expected but not found.");
            }
            if (w[2] == 1) {
                if (w[3] != 0xB3) {
                    return ctx.Fail(kErrVideoStream, vob.video_path, "Sequence Header was expected but not found.");
                }
                if (file.Read(w + 4, 8) == 8) {
                    vob.video_bit_rate = SequenceHeaderBitRate(w);
                }
                // The zeros skipped so far stay out of the VOBU. The file pointer is put back to
                // the header, because the scan reads on from there.
                s.read_position = at;
                file.Seek(static_cast<int64_t>(at), CFile::begin);
                return 1;
            }
            if (w[2] == 0 && w[3] <= 1) {
                // Steps over one leading zero: 00 00 00 01 B3 is read again from its second byte
                // and then begins with 00 00 01 B3.
                ++at;
                continue;
            }
            return ctx.Fail(kErrVideoStream, vob.video_path, "Sequence Header was expected but not found.");
        }
    } catch (const CFileException&) {
        file.Abort();
        return ctx.Fail(kErrFileIo, vob.video_path, "Error in reading of Video Sequence Hader on MakeVOBU.");
    }
}

}  // namespace

// Builds the next VOBU of an angle. Returns 0 on failure or when muxing was stopped, 1 when more
// input follows, and 2 when this VOBU was the last or nothing was left to read.
int MakeVOBU(MuxContext& ctx, int kind, int angle_count, MuxVob& vob, int angle, CFile* output, int next_block,
             int mux_only, int phase) {
    MuxState& s = ctx.slots[angle];
    // The VOBU's video waits for its packs in memory: on disk it would be written and read once more
    // for every byte of the title.
    ctx.temp_path = FolderOf(vob.output_path) + "temp.tmp";
    // One memory file serves all calls with the same ctx and is emptied for each VOBU; the path
    // names it in the failure messages here.
    if (!ctx.temp_file) {
        ctx.temp_file = std::make_unique<CMemFile>(kTempGrowth);
    }
    try {
        ctx.temp_file->SetLength(0);
        ctx.temp_file->SeekToBegin();
    } catch (const std::bad_alloc&) {
        return ctx.Fail(kErrFileCreate, ctx.temp_path, "Failed to Open file %s.", ctx.temp_path.c_str());
    }
    const bool supplier = IsMpgFile(vob.video_path);
    if (supplier && !vob.video_supplier) {
        return ctx.Fail(kErrFileOpen, vob.video_path, "Failed to open file %s.", vob.video_path.c_str());
    }
    if (!supplier && (!vob.video_file || !vob.video_file->IsOpen())) {
        return ctx.Fail(kErrFileOpen, vob.video_path, "Failed to open file %s.", vob.video_path.c_str());
    }
    // Carried bytes begin with the sequence header at which the last VOBU was cut, so the check is
    // needed only when there are none.
    if (!supplier && s.video_carry.empty() && CheckSequenceHeader(ctx, vob, s) == 0) {
        return 0;
    }
    VideoInput input{ctx, vob, s, supplier};
    const uint32_t chunk = supplier ? kSupplierChunk : kFileChunk;

    GopPictureTable table;
    std::vector<uint8_t> buf = std::move(s.video_carry);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    s.video_carry.clear();
    buf.reserve(buf.size() + chunk + kLookahead);
    uint64_t base = 0;      // VOBU offset of buf[0]
    uint64_t written = 0;   // bytes of the VOBU in the temporary file
    // This holds with carried bytes too, as buf[0] then stands at read_position. With a start of
    // 100000 and a cut at VOBU offset 45000 the next VOBU begins at 145000.
    const uint64_t file_start = s.read_position;
    bool input_ended = false;
    bool header_flag = false;
    uint32_t gop_base = 0;
    int count = 0;
    enum class End { kNone, kCut, kSequenceEnd, kData } end = End::kNone;
    uint64_t vobu_end = 0;

    // Reports its own failure, so a caller only has to give up on false.
    auto append = [&](const uint8_t* data, size_t length) {
        if (length == 0) {
            return true;
        }
        try {
            ctx.temp_file->Write(data, static_cast<uint32_t>(length));
            written += length;
            return true;
        } catch (const std::bad_alloc&) {
            ctx.Fail(kErrFileIo, ctx.temp_path, "Error in writing for TEMP data.\nPlease, check the disk space.");
            return false;
        } catch (const CFileException&) {
            ctx.Fail(kErrFileIo, ctx.temp_path, "Error in writing for TEMP data.\nPlease, check the disk space.");
            return false;
        }
    };

    size_t pos = 0;
    while (end == End::kNone) {
        // Refill: keep what is not scanned yet, append the next read.
        if (!input_ended && buf.size() - pos < kLookahead) {
            if (!append(buf.data(), pos)) {
                return 0;
            }
            buf.erase(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(pos));
            base += pos;
            pos = 0;
            const size_t old = buf.size();
            buf.resize(old + chunk);
            const int64_t got = input.Read(buf.data() + old, chunk);
            if (got < 0) {
                return 0;
            }
            buf.resize(old + static_cast<size_t>(got));
            // A short read is taken as the end of the stream. When the length is an exact multiple
            // of the chunk, one more read of 0 bytes finds the end.
            if (static_cast<uint32_t>(got) < chunk) {
                input_ended = true;
                s.end_of_input = 1;
            }
            if (buf.empty()) {
                return 2;
            }
            continue;
        }
        if (s.m_bStopMuxing != 0) {
            return 0;
        }
        // Too few bytes are left for another start code. They belong to the last picture, and the
        // stream ends without a sequence end code.
        if (pos + 4 > buf.size()) {
            end = End::kData;
            vobu_end = base + buf.size();
            break;
        }
        const uint8_t* p = buf.data() + pos;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1) {
            pos = NextStartCode(buf, pos);
            continue;
        }
        const size_t left = buf.size() - pos;
        switch (p[3]) {
            case 0xB3: {
                // The header at offset 0 opens this VOBU; one at a later offset begins the next
                // and stays in the buffer to be given back.
                if (base + pos > 0) {
                    end = End::kCut;
                    vobu_end = base + pos;
                    break;
                }
                ++ctx.seq_number;
                header_flag = true;
                gop_base = 0;
                ++s.vobus_begun;
                if (left < 12) {
                    pos += 4;
                    break;
                }
                const int rate = p[7] & 0x0F;
                // The periods are in ticks of 90 kHz: 90000 / 25 = 3600, and half as much again,
                // 5400, with a repeated field. For rate code 4 they are 3003 and, cut to a whole
                // tick, 4504. Other codes leave the slot's values as they were.
                if (rate == 3) {
                    s.video_standard = 1;
                    s.frame_rate_code = 1;
                    s.frame_period = 3600;
                    s.repeat_period = 5400;
                } else if (rate == 4) {
                    s.video_standard = 3;
                    s.frame_rate_code = 3;
                    s.frame_period = 3003;
                    s.repeat_period = 4504;
                }
                vob.video_bit_rate = SequenceHeaderBitRate(p);
                // Finds the end of the header. The first matrix starts at the last bit of byte 11,
                // so its 64 bytes are shifted by one bit and the second matrix's flag is the last
                // bit of byte 75. The next code is at 12 without matrices, at 76 with one and at
                // 140 with both.
                size_t at = 11;
                uint8_t flags = p[11];
                if ((flags & 0x02) != 0) {
                    at += 64;
                    flags = at < left ? p[at] : 0;
                }
                if ((flags & 0x01) != 0) {
                    at += 64;
                }
                at += 1;
                // An MPEG-2 sequence header is followed at once by an extension. Without it the
                // stream is handled as MPEG-1, and no picture extensions are looked for.
                if (at + 4 > left || Code(p + at) != 0x1B5) {
                    s.mpeg2 = 0;
                }
                pos += at < left ? at : left;
                break;
            }
            case 0xB8:
                ++ctx.gop_number;
                if (header_flag) {
                    header_flag = false;
                } else {
                    // Temporal references restart in a further group of the same VOBU, so the
                    // pictures counted so far are added: reference 2 in a group that begins after
                    // 12 pictures becomes 14.
                    gop_base = static_cast<uint32_t>(count);
                }
                pos += 4;
                break;
            case 0x00: {
                ++ctx.pic_number;
                if (count >= GopPictureTable::kCapacity || left < 6) {
                    pos += 4;
                    break;
                }
                GopPicture& picture = table.pictures[count];
                picture.offset = base + pos;
                // The reference has ten bits, the upper eight in p[4] and the lower two in p[5]:
                // 0x01 and 0x80 give 4 + 2 = 6 before gop_base is added.
                picture.temporal_reference = static_cast<uint16_t>(((uint32_t{p[4]} << 2) | (p[5] >> 6)) + gop_base);
                const int type = (p[5] >> 3) & 7;
                if (type < 1 || type > 3) {
                    return ctx.Fail(kErrPictureType, vob.video_path, "Error, Picture type is not I,P,B.");
                }
                picture.coding_type = static_cast<uint8_t>(type);
                pos += 7;
                if (s.mpeg2 != 0) {
                    // The picture coding extension follows the picture header, before any other code.
                    for (size_t at = pos; at + 4 <= buf.size(); ++at) {
                        const uint8_t* q = buf.data() + at;
                        if (q[0] == 0 && q[1] == 0 && q[2] == 1) {
                            if (q[3] == 0xB5 && at + 8 <= buf.size() && (q[4] >> 4) == 8) {
                                picture.top_field_first = (q[7] & 0x80) != 0 ? 1 : 0;
                                picture.repeat_first_field = (q[7] & 0x02) != 0 ? 1 : 0;
                                // Scanning goes on behind the extension. When another code comes
                                // first, pos stays and the main loop meets that code itself.
                                pos = at + 8;
                            }
                            break;
                        }
                    }
                }
                ++count;
                // The limit counts the pictures since the sequence header, over all groups of the
                // VOBU.
                if (s.video_standard == 3 && count > 18) {
                    return ctx.Fail(kErrPictureCount, vob.video_path, "Error, Number of Pictures in GOP is more than 18 (NTSC).");
                }
                if (s.video_standard != 3 && count > 15) {
                    return ctx.Fail(kErrPictureCount, vob.video_path, "Error, Number of Pictures in GOP is more than 15 (PAL).");
                }
                break;
            }
            case 0xB7:
                end = End::kSequenceEnd;
                vobu_end = base + pos + 4;
                break;
            default:
                // Other codes need no entry; one step is enough for NextStartCode to look for the
                // following one.
                ++pos;
                break;
        }
    }

    // The VOBU's bytes up to its end go to the temporary file; the rest goes back to the input.
    const size_t keep = static_cast<size_t>(vobu_end - base);
    // The first base bytes are in the temporary file already; after this, written equals vobu_end.
    if (!append(buf.data(), keep)) {
        return 0;
    }
    int result = 1;
    if (end == End::kCut) {
        input.GiveBack(buf.data() + keep, buf.size() - keep, file_start + vobu_end);
        // A short read may have set this flag, but the bytes just given back are still to come.
        s.end_of_input = 0;
        if (!supplier) {
            const uint64_t size = vob.video_file->GetLength();
            // Counted from the start of the next VOBU, so the carried bytes are included.
            const uint64_t remainder = size - s.read_position;
            s.near_end = remainder < kNearEnd ? 1 : 0;
            if (remainder > 0 && remainder < kTailMerge) {
                std::vector<uint8_t> tail = std::move(s.video_carry);
                s.video_carry.clear();
                std::vector<uint8_t> rest(remainder);
                // Only what lies behind the carried bytes is still unread: with 600 bytes
                // remaining and 400 of them carried, got is 200.
                const uint32_t got = vob.video_file->Read(rest.data(), static_cast<uint32_t>(remainder));
                ctx.input_read += got;
                tail.insert(tail.end(), rest.begin(), rest.begin() + got);
                if (!append(tail.data(), tail.size())) {
                    return 0;
                }
                // The joined rest makes this the last VOBU, so the call returns 2 although it
                // ended at a cut.
                s.read_position = size;
                s.sequence_end = 1;
                s.end_of_input = 1;
            }
        } else {
            // A cut in the last read leaves the rest of the stream with the supplier.
            s.end_of_input = 0;
        }
    } else {
        if (end == End::kSequenceEnd) {
            ctx.seq_number = ctx.gop_number = ctx.pic_number = 0;
        }
        s.sequence_end = 1;
        s.end_of_input = 1;
        result = 2;
    }
    if (count == 0) {
        return ctx.Fail(kErrVideoStream, vob.video_path, "Sequence Header was expected but not found.");
    }
    for (int i = 0; i < count; ++i) {
        // A picture reaches to the start of the next, the last one to the end of the data, joined
        // rest included. The first also takes the headers before it: pictures at 150, 20000 and
        // 26000 in 30000 bytes have the sizes 20000, 6000 and 4000.
        const uint64_t next = i + 1 < count ? table.pictures[i + 1].offset : written;
        table.pictures[i].size = i == 0 ? next : next - table.pictures[i].offset;
    }
    table.count = static_cast<uint8_t>(count);
    if (MakePTSDTS(ctx, angle, table, vob) == 0) {
        return 0;
    }
    if (end == End::kCut) {
        SaveLastPictures(ctx, angle, table);
    }
    if (MakePacks(ctx, kind, angle_count, angle, table, vob, output, next_block, mux_only, phase) == 0) {
        return 0;
    }
    if (s.end_of_input != 0) {
        vob.end_pts = GetVOBUEndPTM(ctx, angle, table, vob);
        s.end_vobu_pts = vob.end_pts;
    }
    // The next call empties the file as well, so a failure here is passed over.
    if (result == 1 && s.end_of_input == 0) {
        try {
            ctx.temp_file->SetLength(0);
            ctx.temp_file->SeekToBegin();
        } catch (const CFileException&) {
        }
    }
    return s.end_of_input != 0 ? 2 : result;
}

}  // namespace fw
