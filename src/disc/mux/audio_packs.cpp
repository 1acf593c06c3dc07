/*
 * Packs a title's audio streams into disc packs and paces them against a model of the decoder's
 * buffer. AudioPackChecks and MakeAudioVOBU run a StreamPacker for each stream; it reads bytes
 * through AudioReader, counts the frames that begin in them, and has WriteAudioPack build and
 * write the pack. What must survive between calls sits in the stream's MuxAudioState, since
 * packers and readers are rebuilt for each call. AudioBufferStep takes frames out of the modelled
 * buffer as scr_base passes their decode times, so it has to run before the room for another pack
 * is judged. Functions that return int give 0 for failure.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "disc/mux/audio_frames.h"
#include "disc/mux/mux_bytes.h"
#include "disc/mux/mux_steps.h"
#include "disc/mux/pack_layer.h"
#include "disc/mux/stream_probes.h"
#include "disc/mux/title_feed_supplier.h"

namespace fw {
namespace {

using mux::Ac3FrameSize;
using mux::MpegFrameSize;

// Upper limit of the modelled buffer fill in bytes; a pack is written only if the fill plus a full
// payload stays within it. With an AC-3 fill of 2013, 2013 + 2016 = 4029 still fits, but a third
// pack has to wait until frames are taken out.
constexpr int64_t kAudioBuffer = 4066;
// Length of an audio-only VOBU in 90 kHz ticks, 0.5005 seconds, measured on the PTS of stream 0.
constexpr uint32_t kAudioVobuSpan = 45045;

// Reads the stream's next bytes: from its supplier or its file, AC-3 with its 16-byte headers
// dropped, PCM turned into the disc's big-endian sample groups. Returns the bytes delivered; -1 on
// a reported failure.
class AudioReader {
public:
    AudioReader(MuxContext& ctx, MuxVob& vob, int slot, MuxAudioState& state)
        : _ctx(ctx), _vob(vob), _a(vob.audio[slot]), _st(state) {}

    int64_t Raw(uint8_t* into, uint32_t count) {
        const int64_t got = RawInput(into, count);
        if (got > 0) {
            _ctx.input_read += static_cast<uint64_t>(got);
        }
        return got;
    }

    // A slot with neither supplier nor file delivers 0 bytes, which the packers take as the end of
    // the stream and not as a failure.
    int64_t RawInput(uint8_t* into, uint32_t count) {
        if (_a.supplier) {
            uint32_t got = 0;
            if (_a.supplier->Read(into, count, &got) < 0) {
                return -1;
            }
            return got;
        }
        if (!_a.file) {
            return 0;
        }
        try {
            return _a.file->Read(into, count);
        } catch (const CFileException&) {
            return -1;
        }
    }

    // Undoes the read that looked at a stream's first header, so the same bytes are delivered
    // again as pack data. A supplier gets the bytes themselves back, while a file only moves its
    // position.
    void GiveBack(const uint8_t* bytes, uint32_t count) {
        if (_a.supplier) {
            _a.supplier->Seek(1, bytes, count);
        } else if (_a.file) {
            _a.file->Seek(-static_cast<int64_t>(count), CFile::current);
        }
    }

    void Skip(uint32_t count) {
        if (_a.supplier) {
            _a.supplier->Seek(1, nullptr, count);
        } else if (_a.file) {
            _a.file->Seek(count, CFile::current);
        }
    }

    // AC-3 frames that each follow 16 bytes of header.
    int64_t Framed(uint8_t* into, uint32_t count, uint32_t frame_size) {
        // framed_remainder outlives the call, so a read may stop inside a frame and the next one
        // goes on there without dropping 16 bytes of audio. With 768-byte frames a read of 2013
        // takes 768 + 768 + 477 and leaves 291 for the next call.
        uint32_t done = 0;
        while (done < count) {
            if (_st.framed_remainder == 0) {
                uint8_t skip[16];
                if (Raw(skip, 16) < 16) {
                    break;
                }
                // The dropped header bytes count as processed too; the audio bytes are added only
                // once their pack is written.
                _ctx.processed += 16;
                _st.framed_remainder = frame_size;
            }
            const uint32_t want = std::min(count - done, _st.framed_remainder);
            const int64_t got = Raw(into + done, want);
            if (got < 0) {
                return -1;
            }
            done += static_cast<uint32_t>(got);
            _st.framed_remainder -= static_cast<uint32_t>(got);
            if (static_cast<uint32_t>(got) < want) {
                break;
            }
        }
        return done;
    }

    // PCM: `count` bytes of packed disc samples (a whole number of sample groups).
    int64_t Pcm(uint8_t* into, uint32_t count) {
        const int ch = _a.channels;
        const int bits = _a.bits;
        // Without a container size the data already has the disc's layout and passes through
        // unchanged.
        if (_a.container_bytes == 0) {
            return Limited(into, count);
        }
        // Two sample frames of ch samples at bits / 8 bytes each: 8 bytes for 16-bit stereo, 10 at
        // 20 bits, 12 at 24 bits.
        const uint32_t group_out = static_cast<uint32_t>(ch * bits / 4);  // two sample frames
        const uint32_t frame_in = static_cast<uint32_t>(ch * _a.container_bytes);
        const uint32_t groups = count / group_out;
        std::vector<uint8_t> raw(groups * 2 * frame_in);
        const int64_t got = Limited(raw.data(), static_cast<uint32_t>(raw.size()));
        if (got < 0) {
            return -1;
        }
        // A last odd sample frame is completed with silence.
        const uint32_t frames = static_cast<uint32_t>((got + frame_in - 1) / frame_in);
        // The unread tail must be zero before packing, because the rounding up below makes Pack
        // read past the delivered bytes. For 16-bit stereo with 4-byte input frames, 10 bytes
        // count as 3 frames and so as 2 groups, and 16 bytes are returned.
        std::fill(raw.begin() + got, raw.end(), 0);
        const uint32_t whole_groups = (frames + 1) / 2;
        for (uint32_t g = 0; g < whole_groups; ++g) {
            Pack(raw.data() + g * 2 * frame_in, into + g * group_out);
        }
        return static_cast<int64_t>(whole_groups) * group_out;
    }

private:
    // Reads no further than the end of the sample data.
    int64_t Limited(uint8_t* into, uint32_t count) {
        // A data_length of 0 means no limit. Otherwise whatever follows the sample data in the
        // input is never read as sound, and reaching the end gives 0 bytes.
        if (_a.data_length != 0) {
            const uint64_t left = _a.data_length > _st.read_position ? _a.data_length - _st.read_position : 0;
            count = static_cast<uint32_t>(std::min<uint64_t>(count, left));
        }
        const int64_t got = Raw(into, count);
        if (got > 0) {
            _st.read_position += static_cast<uint64_t>(got);
        }
        return got;
    }

    // One sample, left-justified in 32 bits, from the file's container.
    uint32_t Sample(const uint8_t* p) const {
        // The most significant byte lands in bits 31 to 24 whatever the container size, so Pack
        // can cut 16, 20 or 24 bits from the top. With byte_order 1 the bytes 34 12 give
        // 0x12340000. The container may have at most 4 bytes, or the shift would turn negative.
        uint32_t v = 0;
        const int n = _a.container_bytes;
        for (int i = 0; i < n; ++i) {
            const uint8_t byte = _a.byte_order == 1 ? p[n - 1 - i] : p[i];
            v |= uint32_t{byte} << (24 - 8 * i);
        }
        return v;
    }

    // Two sample frames into one group: every sample's top 16 bits, then the low bits (a byte each
    // at 24 bits, a nibble each at 20 bits, two to a byte).
    void Pack(const uint8_t* in, uint8_t* out) const {
        const int ch = _a.channels;
        const int n = 2 * ch;
        // Room for two sample frames of at most 8 channels.
        uint32_t samples[16];
        for (int f = 0; f < 2; ++f) {
            for (int c = 0; c < ch; ++c) {
                samples[f * ch + c] = Sample(in + (f * ch + c) * _a.container_bytes);
            }
        }
        for (int i = 0; i < n; ++i) {
            out[2 * i] = static_cast<uint8_t>(samples[i] >> 24);
            out[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 16);
        }
        if (_a.bits == 16) {
            return;
        }
        uint8_t* low = out + 2 * n;
        if (_a.bits == 24) {
            for (int i = 0; i < n; ++i) {
                low[i] = static_cast<uint8_t>(samples[i] >> 8);
            }
            return;
        }
        // At 20 bits the low nibble of a sample sits in bits 15 to 12. The even sample goes to the
        // upper half of the byte and the odd one to the lower half, so 2 * ch samples need ch
        // bytes.
        for (int i = 0; i < ch; ++i) {
            low[i] = static_cast<uint8_t>(((samples[2 * i] >> 8) & 0xF0) | ((samples[2 * i + 1] >> 12) & 0x0F));
        }
    }

    MuxContext& _ctx;
    MuxVob& _vob;
    MuxAudioSlot& _a;
    // Read progress lives here and not in the reader, which is built anew for every check.
    MuxAudioState& _st;
};

// What differs between the packs of the three formats. private_header may be null only when
// private_size is 0, first asks for the PES extension of a stream's opening pack, and last_mpeg
// lowers the gap from which a padding packet is used.
struct PackPlan {
    int kind;
    uint8_t stream_id;
    bool first;
    const uint8_t* private_header;
    uint32_t private_size;
    bool pts;
    uint32_t pts_value;
    bool last_mpeg;
};

// One audio pack: `data` of `k` bytes after the PES header (and the private header).
int WriteAudioPack(MuxContext& ctx, int angle, MuxVob& vob, CFile* output, const PackPlan& plan, const uint8_t* data,
                   uint32_t k, const char* message) {
    // The caller must keep k within the room left after the headers, since the gap below is
    // unsigned and would wrap. That room is 2016 bytes for AC-3 and 2020 for MPEG audio with a
    // PTS, and three less in the first pack.
    uint8_t pack[kPackSize];
    if (MakePackHeader(ctx, angle, pack, plan.kind, 0, vob, output) == 0) {
        return 0;
    }
    uint8_t* p = pack + 14;
    p[0] = 0;
    p[1] = 0;
    p[2] = 1;
    p[3] = plan.stream_id;
    p[6] = 0x81;
    // Counts the bytes after the PES length field: the two flag bytes and the header length, then
    // the optional fields. p + 6 + header is therefore always the next free byte.
    uint32_t header = 3;
    if (plan.pts) {
        p[7] = plan.first ? 0x81 : 0x80;
        PutTimeStamp(p + 9, plan.pts_value, 0x20);
        header += 5;
    } else {
        p[7] = plan.first ? 0x01 : 0x00;
    }
    if (plan.first) {
        p[6 + header] = 0x1E;
        p[6 + header + 1] = plan.stream_id == 0xBD ? 0x60 : 0x40;
        p[6 + header + 2] = plan.stream_id == 0xBD ? 0x3A : 0x20;
        header += 3;
    }
    const uint32_t room = 2028 - header - plan.private_size;
    const uint32_t gap = room - k;
    uint32_t stuffing = 0;
    // A padding packet needs 6 bytes for its own header, so small gaps are closed with 0xFF
    // stuffing inside the PES header instead. An AC-3 pack with 2010 bytes in a room of 2016 gets
    // 6 stuffing bytes; with 1000 bytes the PES length is 1012 and the remaining 1016 become a
    // padding packet.
    const uint32_t padding_from = plan.last_mpeg ? 7 : 8;
    if (gap > 0 && gap < padding_from) {
        stuffing = gap;
    }
    std::memset(p + 6 + header, 0xFF, stuffing);
    // The header length field leaves out the three fixed bytes but includes the stuffing, so a
    // reader finds the body right behind it.
    p[8] = static_cast<uint8_t>(header - 3 + stuffing);
    uint8_t* body = p + 6 + header + stuffing;
    if (plan.private_size > 0) {  // an MPEG audio pack carries no private header
        std::memcpy(body, plan.private_header, plan.private_size);
    }
    std::memcpy(body + plan.private_size, data, k);
    if (gap >= padding_from) {
        mux::PutBe16(p + 4, header + plan.private_size + k);
        if (!PutPaddingPacket(ctx, body + plan.private_size + k, static_cast<int>(gap) - 6, output->GetFilePath())) {
            return 0;
        }
    } else {
        mux::PutBe16(p + 4, 2028);
    }
    return WritePack(ctx, output, pack, message) ? 1 : 0;
}

// Adds a 16-byte little-endian record to the audio information file, or does nothing if there is
// none. It must follow the writing of the pack and the AudioPts call made for it, because it takes
// the pack number from vob_packs - 1 and the time from last_pts.
int AppendAudioInfo(MuxContext& ctx, int angle, int stream, const MuxVob& vob) {
    MuxState& s = ctx.slots[angle];
    if (!s.aud_file) {
        return 1;
    }
    uint8_t entry[16];
    mux::PutLe16(entry, static_cast<uint32_t>(ctx.vob_counter + 1));
    mux::PutLe16(entry + 2, static_cast<uint32_t>(stream));
    mux::PutLe32(entry + 4, ctx.vob_packs - 1);
    mux::PutLe32(entry + 8, s.audio[stream].last_pts);
    mux::PutLe32(entry + 12, static_cast<uint32_t>(vob.audio_count) + (s.audio_only != 0 ? 0x100u : 0u));
    try {
        s.aud_file->Write(entry, 16);
        return 1;
    } catch (const CFileException&) {
        return ctx.Fail(kErrFileIo, s.aud_file->GetFilePath(), "Error in writing of Audio Information.\nPlease, check the disk space.");
    }
}

// Frames that begin in a pack of `k` bytes, and what the next pack carries over.
uint32_t CountFrames(MuxAudioState& a, uint32_t k) {
    // carried is the rest of a frame that earlier packs began. With 768-byte frames and nothing
    // carried, 2013 bytes begin 3 frames and carry 291; the next 2016 bytes first use up those
    // 291, begin 3 more and carry 579. The call changes the state, so callers that only want to
    // know the count pass a copy.
    if (a.frame_size == 0) {
        return 0;
    }
    if (k <= a.carried) {
        a.carried -= k;
        return 0;
    }
    const uint32_t fresh = k - a.carried;
    const uint32_t begun = (fresh + a.frame_size - 1) / a.frame_size;
    const uint32_t rest = fresh % a.frame_size;
    a.carried = rest == 0 ? 0 : a.frame_size - rest;
    return begun;
}

// The earliest SCR base at which the stream's first pack may go, and its start PTS.
void PlanStart(MuxAudioState& a, const MuxAudioSlot& slot, uint32_t ticks) {
    // Needs frame_size to be set already. An offset in seconds is rounded to whole frames, so the
    // stream starts on its frame grid: one second of AC-3 is 31.25 frames, which gives 31 * 2880 =
    // 89280 ticks, while half a second of PCM is exactly 300 * 150 = 45000.
    a.frame_ticks = ticks;
    if (slot.start_offset > 0) {
        double k = 0;
        if (slot.type == 0) {
            const uint32_t bytes_per_second = a.frame_size * 125 / 4;
            k = std::floor(slot.start_offset * bytes_per_second / a.frame_size + 0.5);
        } else if (slot.type == 2) {
            k = std::floor(slot.start_offset * 1000 / 24 + 0.5);
        } else {
            k = std::floor(slot.start_offset * 600 + 0.5);
        }
        a.start_pts = kMuxStartPts + static_cast<uint32_t>(k) * ticks;
        a.next_decode = a.start_pts;
        // The first pack may go out 5880 ticks, about 65 ms, before its frame is to be decoded.
        a.due = a.start_pts - 5880;
    } else {
        a.start_pts = kMuxStartPts;
        a.due = 10;
    }
}

// Binds one stream's input settings and progress for the length of a call. With only_one a method
// writes at most one pack and leaves both the buffer check and the draining to its caller; without
// it, packs follow until the decode time passes vobu_pts, the buffer is full or the stream ends.
struct StreamPacker {
    MuxContext& ctx;
    int angle;
    int s;
    MuxVob& vob;
    CFile* output;
    MuxAudioState& a;
    MuxAudioSlot& slot;

    uint32_t Pts() { return AudioPts(ctx, angle, s, vob); }

    // The next pack of the stream; 1 written or nothing due, 0 failed.
    int Ac3(bool only_one) {
        AudioReader reader(ctx, vob, s, a);
        std::vector<uint8_t> data(2016);
        // Runs once per stream: frame_size stays set while the first pack waits for its due time,
        // so later calls do not look at the header again.
        if (a.frames_begun == 0 && a.frame_size == 0) {
            uint8_t head[5] = {};
            if (slot.ac3_prefix != 0) {
                reader.Skip(16);
                ctx.processed += 16;
            }
            const int64_t got = reader.Raw(head, 5);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path, "Error in reading of AC3 Header Information on AC3PackCheck.");
            }
            if (got > 0) {
                reader.GiveBack(head, static_cast<uint32_t>(got));
            }
            if (got < 5 || head[0] != 0x0B || head[1] != 0x77) {
                return ctx.Fail(kErrAudioStream, slot.path, "Warning!...\nNo AC3 Frame Sync Word.....");
            }
            a.frame_size = Ac3FrameSize(head[4]);
            if (a.frame_size == 0) {
                return ctx.Fail(kErrAudioStream, slot.path, "Warning!...\nNo AC3 Frame Sync Word.....");
            }
            if (slot.ac3_prefix != 0) {
                // The 16 bytes before the first frame are already skipped. Without this Framed
                // would drop another 16, this time from the frame itself.
                a.framed_remainder = a.frame_size;
            }
            PlanStart(a, slot, 2880);
        }
        auto read = [&](uint32_t count) -> int64_t {
            return slot.ac3_prefix != 0 ? reader.Framed(data.data(), count, a.frame_size) : reader.Raw(data.data(), count);
        };
        auto write = [&](uint32_t k, bool first, bool last) {
            // The PTS has to be taken before frames_begun moves on, as it belongs to the first
            // frame that begins in this pack.
            const uint32_t pts = Pts();
            const uint32_t carried = a.carried;
            // The private header needs the frame count before the pack is written, so it is worked
            // out on a copy. The real state advances only after the write succeeds.
            MuxAudioState probe = a;
            const uint32_t begun = CountFrames(probe, k);
            uint8_t priv[4] = {static_cast<uint8_t>(0x80 + s), static_cast<uint8_t>(begun), 0, 0};
            bool with_pts = true;
            if (begun == 0 || (last && k < a.frame_size && carried >= k)) {
                // A pack that lies wholly inside a carried frame begins none, so it has no PTS and
                // its frame pointer stays 0. This happens with large frames: at 2560 bytes as many
                // as 2559 can be carried, more than a pack holds.
                with_pts = begun != 0;
            } else {
                // The pointer counts from its own last byte, so a frame that begins right after
                // the private header has the value 1; with 291 carried bytes it is 292.
                mux::PutBe16(priv + 2, carried + 1);
            }
            const PackPlan plan{kPackAc3, 0xBD, first, priv, 4, with_pts, pts, false};
            if (WriteAudioPack(ctx, angle, vob, output, plan, data.data(), k,
                               last ? "Error in writing of Last AC3 Audio Pack.\nPlease, check the disk space."
                                    : "Error in writing of AC3 Audio Pack.\nPlease, check the disk space.") == 0) {
                return 0;
            }
            a.frames_begun += CountFrames(a, k);
            a.buffer_bytes += k;
            ctx.processed += k;
            return AppendAudioInfo(ctx, angle, s, vob);
        };
        if (a.frames_begun == 0) {
            if (ctx.slots[angle].scr_base < a.due) {
                return 1;
            }
            // The extension in the first pack costs three bytes: 2028 - 11 - 4 = 2013, against
            // 2016 in later packs.
            const int64_t got = read(2013);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path, "Error in reading of AC3 stream Data on AC3PackCheck.");
            }
            if (got == 0) {
                a.finished = 1;
                return 1;
            }
            if (write(static_cast<uint32_t>(got), true, got < 2013) == 0) {
                return 0;
            }
            if (got < 2013) {
                a.finished = 1;
            }
            if (only_one) {
                return 1;
            }
        }
        do {
            if (!only_one) {
                // Frames whose time has come must leave the buffer first, or the fill below would
                // look too high and hold back a pack that fits.
                if (AudioBufferStep(ctx, angle, s, vob) == 0) {
                    return 0;
                }
                if (a.buffer_bytes + 2016 > kAudioBuffer) {
                    break;
                }
            }
            const int64_t got = read(2016);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path, "Error in reading of AC3 stream Data on AC3PackCheck.");
            }
            if (got == 0) {
                a.finished = 1;
                break;
            }
            const bool last = got < 2016;
            if (write(static_cast<uint32_t>(got), false, last) == 0) {
                return 0;
            }
            if (last) {
                a.finished = 1;
            }
            if (only_one) {
                break;
            }
        } while (a.next_decode <= ctx.slots[angle].vobu_pts && a.finished == 0);
        return 1;
    }

    // Read size of the next MPEG audio pack.
    uint32_t MpegReadSize() {
        // The short reads make a group of packs end on a frame boundary, so the next pack starts
        // with a sync word. At 672 bytes a frame, 2017 + 5 * 2020 + 1995 = 14112 is 21 frames, and
        // later groups of 6 * 2020 + 1992 give the same. At 576 bytes the groups have six packs
        // and 12096 bytes, again 21 frames. The first group ends three bytes longer to make up for
        // its shorter first pack.
        const uint32_t counter = ctx.slots[angle].mpeg_audio_packs;
        if (a.frames_begun == 0) {
            return 2017;
        }
        if (a.frame_size == 672) {
            return counter == 6 ? 1995 : counter % 7 == 6 ? 1992 : 2020;
        }
        if (a.frame_size == 576) {
            return counter == 5 ? 1999 : counter % 6 == 5 ? 1996 : 2020;
        }
        return 2020;
    }

    int Mpeg(bool only_one) {
        AudioReader reader(ctx, vob, s, a);
        std::vector<uint8_t> data(2020);
        if (a.frames_begun == 0 && a.frame_size == 0) {
            uint8_t head[3] = {};
            const int64_t got = reader.Raw(head, 3);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path,
                                "Error in reading of MPEG1 audio header information on MPEG1AudioPackCheck.");
            }
            if (got > 0) {
                reader.GiveBack(head, static_cast<uint32_t>(got));
            }
            if (got < 3 || head[0] != 0xFF || head[1] < 0xF0 || MpegFrameSize(head) == 0) {
                return ctx.Fail(kErrAudioStream, slot.path, "Warning!...\nNo MPEG Audio Frame Sync Word.....");
            }
            a.frame_size = MpegFrameSize(head);
            PlanStart(a, slot, 2160);
            if (ctx.slots[angle].scr_base < a.due) {
                return 1;
            }
        }
        if (a.frames_begun == 0 && ctx.slots[angle].scr_base < a.due) {
            return 1;
        }
        do {
            const bool first = a.frames_begun == 0;
            if (!first && !only_one) {
                if (AudioBufferStep(ctx, angle, s, vob) == 0) {
                    return 0;
                }
                if (a.buffer_bytes + 2020 > kAudioBuffer) {
                    break;
                }
            }
            const uint32_t size = MpegReadSize();
            const int64_t got = reader.Raw(data.data(), size);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path, "Error in reading of MPEG1 audio stream data on MPEG1AudioPackCheck.");
            }
            if (got == 0) {
                a.finished = 1;
                break;
            }
            const uint32_t k = static_cast<uint32_t>(got);
            const bool last = k < size;
            const PackPlan plan{kPackMpegAudio, static_cast<uint8_t>(0xC0 + s), first, nullptr, 0, true, Pts(), last};
            // Only packs that start on a frame boundary get a record in the audio information
            // file; the other formats record every pack.
            const bool sync = data[0] == 0xFF && data[1] >= 0xF0;
            if (WriteAudioPack(ctx, angle, vob, output, plan, data.data(), k,
                               "Error in writing of Last MPEG1 Audio Pack.\nPlease, check the disk space.") == 0) {
                return 0;
            }
            a.frames_begun += CountFrames(a, k);
            a.buffer_bytes += k;
            ctx.processed += k;
            ++ctx.slots[angle].mpeg_audio_packs;
            if (sync && AppendAudioInfo(ctx, angle, s, vob) == 0) {
                return 0;
            }
            if (last) {
                a.finished = 1;
                ctx.slots[angle].mpeg_audio_packs = 0;
            }
            if (only_one || first) {
                if (only_one) break;
            }
        } while (a.next_decode <= ctx.slots[angle].vobu_pts && a.finished == 0);
        return 1;
    }

    int Pcm(bool only_one) {
        AudioReader reader(ctx, vob, s, a);
        if (a.frame_size == 0) {
            const uint32_t rate_khz = slot.rate == 96 ? 96 : 48;
            // A PCM frame is 1/600 second, 80 samples per channel at 48 kHz or 160 at 96 kHz;
            // 16-bit stereo at 48 kHz gives 80 * 32 / 8 = 320 bytes. This matches the 150 ticks
            // passed to PlanStart.
            a.frame_size = rate_khz * 1000 / 600 * static_cast<uint32_t>(slot.channels * slot.bits) / 8;
            a.lpcm_payload = LpcmPackPayload(slot.channels, slot.bits);
            if (a.lpcm_payload == 0) {
                return ctx.Fail(kErrAudioStream, slot.path, "Unsupported audio type %s.", slot.path.c_str());
            }
            PlanStart(a, slot, 150);
        }
        // The extra frame leaves space for the silence that may be added to the last pack.
        std::vector<uint8_t> data(a.lpcm_payload + a.frame_size);
        do {
            const bool first = a.frames_begun == 0;
            if (first && ctx.slots[angle].scr_base < a.due) {
                return 1;
            }
            if (!first && !only_one) {
                if (AudioBufferStep(ctx, angle, s, vob) == 0) {
                    return 0;
                }
                if (a.buffer_bytes + a.lpcm_payload > kAudioBuffer) {
                    break;
                }
            }
            int64_t got = reader.Pcm(data.data(), a.lpcm_payload);
            if (got < 0) {
                return ctx.Fail(kErrFileIo, slot.path, "Error in reading of PCM stream Data on PCMAudioPackCheck.");
            }
            if (got == 0) {
                a.finished = 1;
                break;
            }
            uint32_t k = static_cast<uint32_t>(got);
            const bool last = k < a.lpcm_payload;
            uint32_t pts = Pts();
            bool with_pts = true;
            MuxAudioState probe = a;
            uint32_t begun = CountFrames(probe, k);
            if (last) {
                // Whole frames only; a lone partial frame is completed with silence.
                const uint32_t fresh = k > a.carried ? k - a.carried : 0;
                const uint32_t whole = fresh / a.frame_size;
                if (whole > 0) {
                    k = a.carried + whole * a.frame_size;
                } else if (a.carried == 0) {
                    std::fill(data.begin() + k, data.begin() + a.frame_size, 0);
                    k = a.frame_size;
                } else {
                    k = a.carried;
                }
                // The first count has already changed the copy, so it starts again from the real
                // state with the new k.
                probe = a;
                begun = CountFrames(probe, k);
                if (k < a.frame_size && begun == 0) {
                    with_pts = false;
                }
            }
            // The frame number is that of the first frame beginning here, before this pack's
            // frames are added. The format byte joins sample size, rate and channels less one:
            // 20-bit stereo at 48 kHz is 0x40 | 1 = 0x41.
            uint8_t priv[7] = {static_cast<uint8_t>(0xA0 + s), static_cast<uint8_t>(begun), 0, 0,
                               static_cast<uint8_t>(a.lpcm_frame_number),
                               static_cast<uint8_t>((slot.bits == 20 ? 1 : slot.bits == 24 ? 2 : 0) << 6 |
                                                    (slot.rate == 96 ? 0x10 : 0) | ((slot.channels - 1) & 7)),
                               0x80};
            if (with_pts) {
                // Three private header bytes follow the pointer, so it is three higher than for
                // AC-3 with the same carry.
                mux::PutBe16(priv + 2, a.carried + 4);
            } else {
                // When no frame begins here, 0x1F replaces the frame number; it cannot be mistaken
                // for a real one, as those run from 0 to 19.
                priv[4] = 0x1F;
            }
            const PackPlan plan{kPackLpcm, 0xBD, first, priv, 7, with_pts, pts, false};
            if (WriteAudioPack(ctx, angle, vob, output, plan, data.data(), k,
                               last ? "Error in Writing of Last PCM Audio Pack.\nPlease, check the disk space."
                                    : "Error in Writing of PCM Audio Pack.\nPlease, check the disk space.") == 0) {
                return 0;
            }
            const uint32_t frames = CountFrames(a, k);
            a.frames_begun += frames;
            a.lpcm_frame_number = (a.lpcm_frame_number + frames) % 20;
            a.buffer_bytes += k;
            ctx.processed += k;
            if (AppendAudioInfo(ctx, angle, s, vob) == 0) {
                return 0;
            }
            if (last) {
                a.finished = 1;
                if (slot.temporary && slot.file) {
                    // The path is copied out first because the file object is gone by the time the
                    // removal needs it.
                    const std::string path = slot.file->GetFilePath();
                    slot.file->Abort();
                    slot.file.reset();
                    RemovePath(path);
                }
            }
            if (only_one) {
                break;
            }
            pts = 0;
        } while (a.next_decode <= ctx.slots[angle].vobu_pts && a.finished == 0);
        return 1;
    }

    // A finished stream succeeds without doing anything. Types other than 2 and 3 are packed as
    // AC-3.
    int Check(bool only_one) {
        if (a.finished != 0) {
            return 1;
        }
        switch (slot.type) {
            case 0: return Ac3(only_one);
            case 2: return Mpeg(only_one);
            case 3: return Pcm(only_one);
            default: return Ac3(only_one);
        }
    }
};

StreamPacker Packer(MuxContext& ctx, int angle, int s, MuxVob& vob, CFile* output) {
    // The values follow the order of the struct's fields, which must not change without changing
    // this line.
    return StreamPacker{ctx, angle, s, vob, output, ctx.slots[angle].audio[s], vob.audio[s]};
}

void UpdateAllFinished(MuxContext& ctx, int angle, const MuxVob& vob) {
    MuxState& st = ctx.slots[angle];
    // With no audio streams the result is finished, so MakeAudioVOBU returns 2 at once.
    bool all = true;
    for (int i = 0; i < vob.audio_count; ++i) {
        all = all && st.audio[i].finished != 0;
    }
    st.all_audio_finished = all ? 1 : 0;
}

}  // namespace

// The PTS of the next frame to begin: after three AC-3 frames it is start_pts + 8640. It also
// stores the value in last_pts, which the information records and the length of an audio VOBU
// depend on, so it is more than a plain query.
uint32_t AudioPts(MuxContext& ctx, int angle, int stream, const MuxVob& vob) {
    MuxAudioState& a = ctx.slots[angle].audio[stream];
    uint32_t pts = a.start_pts + a.frame_ticks * a.frames_begun;
    if (vob.audio[stream].type == 2 && ctx.mux_only != 0) {
        pts -= 18000;
    }
    a.last_pts = pts;
    return pts;
}

int AudioBufferStep(MuxContext& ctx, int angle, int stream, MuxVob& vob) {
    MuxState& st = ctx.slots[angle];
    MuxAudioState& a = st.audio[stream];
    // A finished stream is no longer drained, so its running empty at the end is not reported as
    // an underflow.
    if (a.finished != 0 || a.frame_size == 0) {
        return 1;
    }
    // Takes out one frame for each decode time that scr_base has reached. With a fill of 2013,
    // 768-byte frames and a clock 3000 ticks past next_decode, two frames go, 477 bytes stay and
    // next_decode rises by 5760. A missing frame is an error unless the stream has not begun yet.
    while (st.scr_base >= a.next_decode) {
        if (a.buffer_bytes - static_cast<int64_t>(a.frame_size) < 0) {
            if (a.frames_begun == 0) {
                break;
            }
            return ctx.Fail(kErrAudioStream, vob.audio[stream].path, "Audio Channel Number %d Buffer Underflow.", stream);
        }
        a.buffer_bytes -= a.frame_size;
        a.next_decode += a.frame_ticks;
    }
    return 1;
}

int AudioPackChecks(MuxContext& ctx, int angle, MuxVob& vob, CFile* output) {
    for (int i = 0; i < vob.audio_count; ++i) {
        if (Packer(ctx, angle, i, vob, output).Check(false) == 0) {
            return 0;
        }
    }
    UpdateAllFinished(ctx, angle, vob);
    return 1;
}

// Moves the clock on to the decode times that lie before until, and then refills the buffers.
// scr_base only ever rises here, and a stream handled later sees the value an earlier one has set.
// If no unfinished stream is due before until, nothing is written.
int AudioFill(MuxContext& ctx, int angle, uint32_t until, MuxVob& vob, CFile* output) {
    MuxState& st = ctx.slots[angle];
    if (st.scr_base >= until) {
        return 1;
    }
    bool due = false;
    for (int i = 0; i < vob.audio_count; ++i) {
        MuxAudioState& a = st.audio[i];
        if (a.finished == 0 && a.next_decode < until) {
            if (st.scr_base < a.next_decode) {
                st.scr_base = a.next_decode;
            }
            if (AudioBufferStep(ctx, angle, i, vob) == 0) {
                return 0;
            }
            due = true;
        }
    }
    return due ? AudioPackChecks(ctx, angle, vob, output) : 1;
}

// Writes about half a second of audio packs without video. Returns 1 if audio remains, 2 once all
// streams are finished and 0 on failure or a stop.
int MakeAudioVOBU(MuxContext& ctx, int kind, MuxVob& vob, int angle, CFile* output, int next_block, int mux_only) {
    MuxState& st = ctx.slots[angle];
    UpdateAllFinished(ctx, angle, vob);
    if (st.all_audio_finished != 0) {
        return 2;
    }
    st.audio_only = 1;
    // Both start values are taken before the navigation pack is written, so they mark the
    // beginning of the VOBU when makeAudioNV_Inform gets them at the end.
    const uint32_t start_pack = ctx.vob_packs;
    const uint32_t start_scr = st.scr_base;
    const uint32_t limit = st.audio[0].last_pts + kAudioVobuSpan;
    const bool still = vob.video_mode == 1;
    if (still && mux_only == 0) {
        if (WriteNavigationPack(ctx, angle, vob, output) == 0) {
            return 0;
        }
    }
    for (;;) {
        UpdateAllFinished(ctx, angle, vob);
        if (st.all_audio_finished != 0 || st.audio[0].last_pts >= limit) {
            break;
        }
        bool wrote = false;
        for (int i = 0; i < vob.audio_count; ++i) {
            MuxAudioState& a = st.audio[i];
            if (a.finished != 0) {
                continue;
            }
            // The PCM payload is not known until the stream's first check has run, so 2010 stands
            // in until then. For the other types 2020 covers the largest pack of either format.
            const uint32_t payload = vob.audio[i].type == 3 ? (a.lpcm_payload != 0 ? a.lpcm_payload : 2010) : 2020;
            if (a.buffer_bytes + payload < kAudioBuffer + 1) {
                const uint32_t before = ctx.vob_packs;
                // One pack per stream and round keeps the streams interleaved. The room was
                // checked above because a check with only_one does not do it.
                if (Packer(ctx, angle, i, vob, output).Check(true) == 0) {
                    return 0;
                }
                wrote = wrote || ctx.vob_packs != before || a.finished != 0;
            }
        }
        uint32_t earliest = UINT32_MAX;
        for (int i = 0; i < vob.audio_count; ++i) {
            if (st.audio[i].finished == 0) {
                earliest = std::min(earliest, st.audio[i].next_decode);
            }
        }
        // The clock jumps to the nearest decode time, so the step below can take a frame out and
        // make room. Without this, full buffers would let no pack through and the loop would never
        // end.
        if (earliest != UINT32_MAX && earliest > st.scr_base) {
            st.scr_base = earliest;
        }
        (void)wrote;
        for (int i = 0; i < vob.audio_count; ++i) {
            if (AudioBufferStep(ctx, angle, i, vob) == 0) {
                return 0;
            }
        }
    }
    if (still && mux_only == 0) {
        if (makeAudioNV_Inform(ctx, angle, kind, start_pack, start_scr, limit, vob, next_block) == 0) {
            return 0;
        }
    }
    // A result of 0 from Progress ends the muxing: it is reported as a stop, flagged in the state
    // and passed up as a failure.
    if (ctx.Progress(vob.output_path) == 0) {
        ctx.Report(kErrStopped);
        st.m_bStopMuxing = 1;
        return 0;
    }
    UpdateAllFinished(ctx, angle, vob);
    return st.all_audio_finished != 0 ? 2 : 1;
}

}  // namespace fw
