/*
 * Codes synthetic clips of numbered frames through the encode engine, splits them into GOPs, feeds
 * those to a splicer and gathers what it puts out. A test's data runs from CodeClip through
 * SplitGops and PushGop into the splicer, whose output lands in a CollectingSink and, by way of
 * Save, in a temporary file for outside tools. The engine's callbacks and the encoding loop share
 * a ClipCoder, and its mutex guards the coded bytes and the returned frames. EnableLog has to run
 * before the splicer work whose lines LogText is to find.
 */
#include "splice_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "components/colour/colour_module.h"
#include "components/layer2/layer2_module.h"
#include "components/log/log_library.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "components/scaler/scaler_module.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpegutil/splice_log.h"
#include "filters/mpegutil/splice_params.h"
#include "filters/mpegutil/splicer.h"
#include "filters/video/video_module.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/graph.h"
#include "platform/system/registry.h"
#include "support/media_fixtures.h"

namespace fw::splice::test {

void RegisterSpliceModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(colour::ColourModule());
    RegisterModule(scaler::ScalerModule());
    RegisterModule(video::VideoFiltersModule());
    RegisterModule(mpeg::CodecModule());
    RegisterModule(mpegvideo::EngineModule());
    RegisterModule(audrel::LibraryModule());
    RegisterModule(audrel::CompanionModule());
    RegisterModule(tlvnlog::LogModule());
    RegisterModule(SpliceLibraryModule());
}

void EnableLog(int level) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this function, so the calling test would run on without its log.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, tlvnlog::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    const DWORD on = 1, highest = DWORD(level);
    RegSetValueEx(key, "Active", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    RegSetValueEx(key, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&highest), sizeof(highest));
    RegCloseKey(key);
    ResetLogBinding();
}

// Reads the whole file anew at each call; a file that cannot be opened gives an empty string.
std::string LogText() {
    std::ifstream in(tlvnlog::LogFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

tlvnSplicer::SpliceParamBlock SmallTarget(int rate) {
    tlvnSplicer::SpliceParamBlock p;
    p.mode = tlvnSplicer::kModeVideo;
    p.video_present = 1;
    // In thousandths of a frame per second: 25000 is 25.
    p.frame_rate = 25000;
    p.video.biSize = 40;
    p.video.biWidth = 352;
    p.video.biHeight = 288;
    p.mpeg2 = 1;
    p.profile = 4;
    p.level = 8;
    p.gop_length = 12;
    p.anchor_distance = 3;
    p.chroma = 5;
    p.field_order = 0;
    p.open_gop = 0;
    // The same value in both rates gives the constant bit rate.
    p.bit_rate = rate;
    p.average_rate = rate;
    p.vbv_size = 112;
    p.aspect_x = 4;
    p.aspect_y = 3;
    return p;
}

namespace {

// The lock covers `stream` and `free`, which the callbacks fill. `buffers` owns the output memory
// lent to the engine, so it must not be resized while the engine runs.
struct ClipCoder {
    std::mutex lock;
    std::vector<uint8_t> stream;
    std::vector<uint8_t*> free;
    std::vector<std::vector<uint8_t>> buffers;

    static HRESULT Output(void* context, uint8_t* buffer, LONG, LONG length) {
        auto* self = static_cast<ClipCoder*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        if (length > 0) self->stream.insert(self->stream.end(), buffer, buffer + length);
        return S_OK;
    }
    static HRESULT Input(void* context, uint8_t* buffer, LONG, LONG) {
        auto* self = static_cast<ClipCoder*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->free.push_back(buffer);
        return S_OK;
    }
};

}  // namespace

// The settings are applied and flushed before the layout and buffer size are asked for, because
// the drawing loop and the output buffers are built from those answers. The plain Output callback
// serves this first stage; the one that lends buffers again replaces it before Run.
std::vector<uint8_t> CodeClip(const tlvnSplicer::SpliceParamBlock& params, int first_number, int frames) {
    ComPtr<IVideoEncodeEngine> engine;
    EXPECT_EQ(mpegvideo::CreateEngine(nullptr, IVideoEncodeEngine::kIid, engine.ReleaseAndGetVoidAddress()), S_OK);
    ClipCoder coder;
    engine->SetOutputCallback(&ClipCoder::Output, &coder);
    engine->SetInputDoneCallback(&ClipCoder::Input, &coder);
    EXPECT_EQ(ApplySpliceParams(engine.Get(), params), S_OK);
    EXPECT_EQ(engine->Flush(), S_OK);
    LONG width = 0, height = 0, pitch = 0, bytes = 0, size = 0;
    engine->GetInputLayout(&width, &height, &pitch, nullptr, nullptr, &bytes);
    engine->GetOutputBufferSize(&size);
    EXPECT_EQ(engine->Finish(0), S_OK);
    coder.buffers.assign(8, std::vector<uint8_t>(size_t(size)));
    // Each buffer comes back filled and is lent again at once.
    struct Relend {
        ClipCoder* coder;
        IVideoEncodeEngine* engine;
    };
    Relend r{&coder, engine.Get()};
    engine->SetOutputCallback(
        [](void* context, uint8_t* buffer, LONG reserved, LONG length) -> HRESULT {
            auto* rr = static_cast<Relend*>(context);
            ClipCoder::Output(rr->coder, buffer, reserved, length);
            // Output has copied the bytes and dropped the lock by now, so the engine may overwrite
            // the buffer. One that comes back empty is not lent again.
            if (length > 0) rr->engine->AddOutputBuffer(buffer, LONG(rr->coder->buffers[0].size()));
            return S_OK;
        },
        &r);
    for (auto& b : coder.buffers) engine->AddOutputBuffer(b.data(), size);
    EXPECT_EQ(engine->Run(), S_OK);
    // Lists each allocated frame once, however often it is reused, so the loop at the end frees
    // each exactly once.
    std::vector<uint8_t*> all;
    for (int i = 0; i < frames; ++i) {
        uint8_t* frame = nullptr;
        {
            std::lock_guard<std::mutex> guard(coder.lock);
            if (!coder.free.empty()) {
                frame = coder.free.back();
                coder.free.pop_back();
            }
        }
        // A new frame is allocated only when the engine has returned none, so the pool grows no
        // larger than the number it holds at one time.
        if (frame == nullptr) {
            engine->AllocInputFrame(&frame);
            all.push_back(frame);
        }
        // A ramp that moves 3 pixels a frame, so neighbouring pictures differ. Values stay within
        // 64 and 64 + 63 + 31 = 158; x = 10, y = 5, i = 2 gives 64 + 16 + 5 = 85.
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) frame[y * pitch + x] = uint8_t(64 + ((x + 3 * i) & 63) + (y & 31));
        fw::test::DrawFrameNumber(frame, width, height, pitch, first_number + i);
        // What follows the luma plane is chroma, where 128 is neutral grey.
        std::memset(frame + pitch * height, 128, size_t(bytes - pitch * height));
        EXPECT_EQ(engine->EncodeFrame(frame, bytes), S_OK);
    }
    EXPECT_EQ(engine->Finish(frames - 1), S_OK);
    engine->Stop();
    // The engine may hold input frames until it has finished and stopped, so they are freed only
    // now.
    for (uint8_t* f : all) engine->FreeInputFrame(f);
    std::lock_guard<std::mutex> guard(coder.lock);
    return coder.stream;
}

// A GOP starts at the sequence header seen since the last picture, or else at its own group start
// code. With a sequence header at byte 0 and a group code at byte 30, it starts at 0. Bytes before
// the first GOP are dropped, and a stream without group codes gives an empty list.
std::vector<std::vector<uint8_t>> SplitGops(const std::vector<uint8_t>& s) {
    std::vector<size_t> starts;
    size_t sequence = SIZE_MAX;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const uint8_t code = s[i + 3];
        if (code == 0xB3) sequence = i;
        if (code == 0xB8) {
            starts.push_back(sequence != SIZE_MAX ? sequence : i);
            sequence = SIZE_MAX;
        }
        if (code == 0x00) sequence = SIZE_MAX;
    }
    size_t end = s.size();
    // The sequence end code is cut off, so that the last GOP can be followed by another clip.
    if (end >= 4 && s[end - 4] == 0 && s[end - 3] == 0 && s[end - 2] == 1 && s[end - 1] == 0xB7) end -= 4;
    std::vector<std::vector<uint8_t>> gops;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t to = k + 1 < starts.size() ? starts[k + 1] : end;
        gops.emplace_back(s.begin() + ptrdiff_t(starts[k]), s.begin() + ptrdiff_t(to));
    }
    return gops;
}

HRESULT CollectingSink::SetOwner(tlvnMPEG::IBufferSink* owner) {
    _owner = owner;
    return S_OK;
}

// A negative `accept` takes every push; a positive one counts down to 0, from where pushes are
// refused. With 2, two pushes are stored and the third gets `refuse_after`. The owner gets its
// buffer back in either case.
HRESULT CollectingSink::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) {
    tlvnSplicer::PushSampleInfo record;
    // Copies the 84 bytes of the record itself; a list appended behind them is not kept.
    std::memcpy(static_cast<void*>(&record), static_cast<const void*>(info), 84);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (accept == 0) {
            if (_owner) _owner->BufferConsumed(data);
            return refuse_after;
        }
        if (accept > 0) --accept;
        auto& target = record.kind == tlvnSplicer::kSampleVideo ? video : audio;
        target.insert(target.end(), data, data + record.bytes);
        records.push_back(record);
    }
    if (_owner) _owner->BufferConsumed(data);
    return S_OK;
}

HRESULT CollectingSink::End() {
    std::lock_guard<std::mutex> guard(lock);
    ++ends;
    return S_OK;
}

// The range counts pictures in display order from 0 within the GOP, both ends included. Tests
// leave an end at -1 to set no limit there.
HRESULT PushGop(tlvnSplicer::ISplicer* splicer, const std::vector<uint8_t>& gop, int first, int last,
                uint32_t extra_flags) {
    tlvnSplicer::PushSampleInfo info;
    info.kind = tlvnSplicer::kSampleVideo;
    info.bytes = uint32_t(gop.size());
    info.first = first;
    info.last = last;
    info.flags = tlvnSplicer::kUnitGop | extra_flags;
    return splicer->Push(gop.data(), reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&info));
}

std::filesystem::path Save(const std::vector<uint8_t>& bytes, const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / name;
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned. An earlier file of that name is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace fw::splice::test
