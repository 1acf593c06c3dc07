#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/interfaces/video_encode_engine.h"
#include "components/mpegvideo/coding_plan.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "platform/graph/errors.h"
#include "platform/object/com_ptr.h"
#include "support/ends_within.h"
#include "support/media_fixtures.h"
#include "support/repeatable_random.h"
#include "support/run_tool.h"
#include "support/vbv_checker.h"

namespace fw::mpegvideo {
namespace {

using namespace engine_param;
namespace fs = std::filesystem;

// Drives an engine the way its callers do: lends output buffers ahead of need and collects what
// comes back, and gives input frames back to a free list.
class EngineDriver {
public:
    explicit EngineDriver(int buffers = 8) {
        EXPECT_EQ(CreateEngine(nullptr, IVideoEncodeEngine::kIid, engine.ReleaseAndGetVoidAddress()), S_OK);
        engine->SetOutputCallback(&EngineDriver::Output, this);
        engine->SetInputDoneCallback(&EngineDriver::InputDone, this);
        _buffer_count = buffers;
    }
    ~EngineDriver() {
        engine->Stop();
        for (uint8_t* f : _all_frames) engine->FreeInputFrame(f);
    }

    void Start() {
        LONG size = 0;
        ASSERT_EQ(engine->GetOutputBufferSize(&size), S_OK);
        _buffers.assign(size_t(_buffer_count), std::vector<uint8_t>(size_t(size)));
        ASSERT_EQ(engine->Finish(0), S_OK);
        for (auto& b : _buffers) ASSERT_EQ(engine->AddOutputBuffer(b.data(), LONG(b.size())), S_OK);
        ASSERT_EQ(engine->Run(), S_OK);
    }

    // A frame of the engine's layout showing `number`, on a grey field that moves with it.
    void Push(int number) {
        LONG width = 0, height = 0, pitch = 0, bytes = 0;
        ASSERT_EQ(engine->GetInputLayout(&width, &height, &pitch, nullptr, nullptr, &bytes), S_OK);
        uint8_t* frame = nullptr;
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (!_free.empty()) {
                frame = _free.back();
                _free.pop_back();
            }
        }
        if (frame == nullptr) {
            ASSERT_EQ(engine->AllocInputFrame(&frame), S_OK);
            _all_frames.push_back(frame);
        }
        test::RepeatableRandom random(uint32_t(number) * 2654435761u + 1);
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                const int grain = noise ? int(random.Next() >> 27) - 16 : 0;
                frame[y * pitch + x] = uint8_t(64 + ((x + 3 * number) & 63) + (y & 31) + grain);
            }
        }
        test::DrawFrameNumber(frame, width, height, pitch, number);
        std::memset(frame + pitch * height, 128, size_t(bytes - pitch * height));
        ASSERT_EQ(engine->EncodeFrame(frame, bytes), S_OK);
    }

    fs::path Save(const std::string& name) {
        const fs::path path = fs::temp_directory_path() / name;
        std::lock_guard<std::mutex> guard(_lock);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        return path;
    }

    ComPtr<IVideoEncodeEngine> engine;
    bool noise = false;  // grain that changes every frame, which no picture can predict
    // A frame given back on `feeding_thread` is encoded again from inside the callback.
    std::atomic<bool> feed_on_done{false};
    std::thread::id feeding_thread;
    std::vector<HRESULT> fed_on_done;
    std::vector<uint8_t> stream;
    std::vector<LONG> codes;  // id 103 at each buffer

private:
    static HRESULT Output(void* context, uint8_t* buffer, LONG, LONG length) {
        auto* self = static_cast<EngineDriver*>(context);
        if (length > 0) {
            LONG code = 0;
            self->engine->GetParam(kLastPicture, &code);
            std::lock_guard<std::mutex> guard(self->_lock);
            self->stream.insert(self->stream.end(), buffer, buffer + length);
            self->codes.push_back(code);
        }
        // Lend it again at once, as the filter's worker does.
        LONG size = 0;
        self->engine->GetOutputBufferSize(&size);
        if (length > 0) self->engine->AddOutputBuffer(buffer, size);
        return S_OK;
    }
    static HRESULT InputDone(void* context, uint8_t* frame, LONG, LONG) {
        auto* self = static_cast<EngineDriver*>(context);
        if (self->feed_on_done && std::this_thread::get_id() == self->feeding_thread) {
            // As the filter does: a frame given back makes room, and the next waiting one goes in.
            LONG bytes = 0;
            self->engine->GetInputLayout(nullptr, nullptr, nullptr, nullptr, nullptr, &bytes);
            const HRESULT hr = self->engine->EncodeFrame(frame, bytes);
            std::lock_guard<std::mutex> guard(self->_lock);
            self->fed_on_done.push_back(hr);
            if (hr == S_OK) return S_OK;
        }
        std::lock_guard<std::mutex> guard(self->_lock);
        self->_free.push_back(frame);
        return S_OK;
    }

    std::mutex _lock;
    std::vector<uint8_t*> _free;
    std::vector<uint8_t*> _all_frames;
    std::vector<std::vector<uint8_t>> _buffers;
    int _buffer_count;
};

void Configure(IVideoEncodeEngine* e, std::initializer_list<std::pair<LONG, LONG>> values) {
    for (const auto& [id, value] : values) ASSERT_EQ(e->SetParam(id, value), S_OK) << "id " << id;
}

std::string Probe(const fs::path& file, const std::string& entries) {
    return test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", entries,
                          "-of", "default=noprint_wrappers=1", file.string()})
        .output;
}

TEST(CodingPlan, RefusesWhatMpegCannotCarry) {
    ParameterTable t;
    EXPECT_EQ(t.Set(kMpegVersion, 3), E_INVALIDARG);
    EXPECT_EQ(t.Set(kCodedFrames, 1), E_INVALIDARG);  // read only
    EXPECT_EQ(t.Set(9999, 1), E_INVALIDARG);
    CodingPlan plan;
    ASSERT_EQ(t.Set(kFrameRate, 12000), S_OK);
    EXPECT_EQ(MakePlan(t, &plan), E_INVALIDARG);
    ASSERT_EQ(t.Set(kFrameRate, 29970), S_OK);
    ASSERT_EQ(t.Set(kMpegVersion, 1), S_OK);
    ASSERT_EQ(t.Set(kChroma422, 1), S_OK);
    EXPECT_EQ(MakePlan(t, &plan), E_INVALIDARG);
    ASSERT_EQ(t.Set(kChroma422, 0), S_OK);
    ASSERT_EQ(MakePlan(t, &plan), S_OK);
    EXPECT_EQ(plan.rate_num, 30000);
    EXPECT_EQ(plan.rate_den, 1001);
    EXPECT_EQ(plan.frame_bytes, 720 * 576 * 3 / 2);
}

TEST(CodingPlan, TimeCodeCountsFramesAtTheNominalRate) {
    // 1:00:00:00 at 25 frames per second, then 00:00:01:05.
    EXPECT_EQ(TimeCodeOf(90000, 25), 1 << 19 | 1 << 12);
    EXPECT_EQ(TimeCodeOf(30, 25), 1 << 12 | 1 << 6 | 5);
}

TEST(VideoEncodeEngine, CodesEveryFrameAfterItsSequenceHeaderAsConfigured) {
    FW_REQUIRE_FFMPEG();
    EngineDriver d;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kMpegVersion, 2}, {kGopSize, 12}, {kPDistance, 3},
                               {kPeakRate, 2500000}, {kBufferSize, 112}, {kAspect, 1}, {kInterlaced, 1},
                               {kTopFieldFirst, 1}, {kClosedGop, 1}});
    LONG length = 0;
    ASSERT_EQ(d.engine->GetSequenceHeader(nullptr, &length), S_OK);
    std::vector<uint8_t> header(static_cast<size_t>(length));
    ASSERT_EQ(d.engine->GetSequenceHeader(header.data(), &length), S_OK);
    d.Start();
    for (int i = 0; i < 40; ++i) d.Push(i);
    ASSERT_EQ(d.engine->Finish(39), S_OK);
    LONG state = 0, coded = 0;
    d.engine->GetState(&state);
    d.engine->GetParam(kCodedFrames, &coded);
    EXPECT_EQ(state, kEngineIdle);
    EXPECT_EQ(coded, 40);
    ASSERT_GE(d.stream.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), d.stream.begin()));

    const fs::path file = d.Save("engine_gop.m2v");
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(file);
    ASSERT_EQ(numbers.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(numbers[size_t(i)], i);
    const std::string info = Probe(file, "stream=display_aspect_ratio,field_order,has_b_frames");
    EXPECT_NE(info.find("display_aspect_ratio=16:9"), std::string::npos) << info;
    EXPECT_NE(info.find("field_order=tt"), std::string::npos) << info;
    // Every twelfth picture is a random-access point.
    int keys = 0;
    for (LONG code : d.codes) keys += code & 1;
    EXPECT_EQ(keys, 4);
}

TEST(VideoEncodeEngine, KeepsTheBufferModelAndReportsTheFullnessTheWalkFinds) {
    FW_REQUIRE_FFMPEG();
    EngineDriver d;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kMpegVersion, 1}, {kPeakRate, 1150000},
                               {kVariableRate, 0}, {kBufferSize, 20}, {kBufferLevel, 87}});
    d.Start();
    for (int i = 0; i < 75; ++i) d.Push(i);
    ASSERT_EQ(d.engine->Finish(74), S_OK);
    const test::VbvWalk walk = test::WalkVbv(d.stream);
    ASSERT_TRUE(walk.parsed);
    EXPECT_EQ(walk.pictures, 75);
    EXPECT_EQ(walk.bit_rate, 1150000);
    EXPECT_EQ(walk.buffer_bits, 20 * 16384);
    EXPECT_EQ(walk.underflows, 0) << walk.Describe();
    EXPECT_EQ(walk.overflows, 0) << walk.Describe();
    LONG fullness = 0;
    d.engine->GetParam(kFullness, &fullness);
    EXPECT_NEAR(double(fullness), double(walk.final_fullness), 20 * 16384 * 0.05) << walk.Describe();
}

TEST(VideoEncodeEngine, EndsARunInsideTheFullnessWindowGivenAtItsEnd) {
    EngineDriver d;
    const LONG buffer = 112 * 16384;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kPeakRate, 3000000}, {kBufferSize, 112},
                               {kFullness, buffer / 2}});
    d.Start();
    for (int i = 0; i < 30; ++i) d.Push(i);
    // As a splice does before copied material: the window comes with the last frame.
    const LONG low = buffer / 4, high = buffer / 4 + 100000;
    Configure(d.engine.Get(), {{kRunEndMode, 1}, {kLowFullness, low}, {kHighFullness, high}, {kLastFrame, 29}});
    ASSERT_EQ(d.engine->Finish(29), S_OK);
    LONG fullness = 0;
    d.engine->GetParam(kFullness, &fullness);
    EXPECT_GE(fullness, low);
    EXPECT_LE(fullness, high);
    const test::VbvWalk walk = test::WalkVbv(d.stream);
    ASSERT_TRUE(walk.parsed);
    EXPECT_EQ(walk.underflows, 0) << walk.Describe();
    EXPECT_EQ(walk.overflows, 0) << walk.Describe();
    EXPECT_NEAR(double(walk.final_fullness), double(fullness), 16384.0) << walk.Describe();
}

// A run started low in its buffer at the caller's word (id 31 with id 36) and asked, with its last
// frames still to come, to end high: the last pictures must cost less than they would alone.
TEST(VideoEncodeEngine, RaisesARunsFinalFullnessIntoAWindowAboveWhereItWouldEnd) {
    FW_REQUIRE_FFMPEG();
    const LONG buffer = 20 * 16384;
    const LONG low = buffer * 6 / 10, high = buffer * 8 / 10;
    auto code = [&](bool window) {
        EngineDriver d;
        d.noise = true;
        Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kPeakRate, 700000}, {kBufferSize, 20},
                                   {kRunStart, 1}, {kFullness, buffer / 5}});
        d.Start();
        for (int i = 0; i < 18; ++i) d.Push(i);
        // As before copied material: the window comes while the last GOP's frames are still queued.
        LONG coded = 0;
        for (int wait = 0; wait < 1000 && coded < 14; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            d.engine->GetParam(kCodedFrames, &coded);
        }
        if (window) Configure(d.engine.Get(), {{kRunEndMode, 1}, {kLowFullness, low}, {kHighFullness, high}});
        Configure(d.engine.Get(), {{kLastFrame, 29}});
        for (int i = 18; i < 30; ++i) d.Push(i);
        EXPECT_EQ(d.engine->Finish(29), S_OK);
        LONG fullness = 0;
        d.engine->GetParam(kFullness, &fullness);
        const test::VbvWalk walk = test::WalkVbv(d.stream);
        EXPECT_TRUE(walk.parsed);
        EXPECT_EQ(walk.pictures, 30);
        EXPECT_EQ(walk.underflows, 0) << walk.Describe();
        EXPECT_EQ(walk.overflows, 0) << walk.Describe();
        EXPECT_NEAR(double(walk.start_fullness), double(buffer / 5), 16384.0) << walk.Describe();
        EXPECT_NEAR(double(walk.final_fullness), double(fullness), 16384.0) << walk.Describe();
        return fullness;
    };
    const LONG alone = code(false);
    ASSERT_LT(alone, low) << "the material must end below the window by itself";
    const LONG steered = code(true);
    EXPECT_GE(steered, low);
    EXPECT_LE(steered, high);
}

// Runs that end at a mark and start again, as the encoder filter's are: without id 31 the second
// run goes on from where the first left the buffer, with it the caller's id 36 holds.
TEST(VideoEncodeEngine, StartsARunWhereThePreviousEndedUnlessTheCallerStatesTheBuffer) {
    FW_REQUIRE_FFMPEG();
    const LONG buffer = 20 * 16384;
    auto code = [&](LONG run_start) {
        EngineDriver d;
        Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kPeakRate, 1150000}, {kBufferSize, 20},
                                   {kFullness, buffer * 9 / 10}, {kRunStart, run_start}, {kLastFrame, 14}});
        d.Start();
        // The first run is brought down low by the end of its last picture.
        Configure(d.engine.Get(), {{kRunEndMode, 1}, {kLowFullness, buffer / 5}, {kHighFullness, buffer / 4}});
        for (int i = 0; i < 15; ++i) d.Push(i);
        EXPECT_EQ(d.engine->Finish(14), S_OK);
        LONG first_end = 0;
        d.engine->GetParam(kFullness, &first_end);
        EXPECT_LE(first_end, buffer / 4);
        const auto first_bytes = std::ptrdiff_t(d.stream.size());
        Configure(d.engine.Get(), {{kRunEndMode, 0}, {kLastFrame, -1}});
        EXPECT_EQ(d.engine->Run(), S_OK);
        for (int i = 15; i < 30; ++i) d.Push(i);
        EXPECT_EQ(d.engine->Finish(29), S_OK);
        const test::VbvWalk walk = test::WalkVbv(d.stream);
        EXPECT_EQ(walk.pictures, 30);
        // The second run's first picture states the fullness it was coded with.
        const test::VbvWalk second = test::WalkVbv(std::vector<uint8_t>(d.stream.begin() + first_bytes, d.stream.end()));
        EXPECT_TRUE(second.parsed);
        return std::pair{first_end, second.start_fullness};
    };
    const auto [end, continued] = code(0);
    EXPECT_NEAR(double(continued), double(end), 8.0 * 1024);
    EXPECT_NEAR(double(code(1).second), double(buffer * 9 / 10), 8.0 * 1024);
}

TEST(VideoEncodeEngine, EndsARunAfterItsLastFrameAndNumbersTheNextFromItsFirst) {
    FW_REQUIRE_FFMPEG();
    EngineDriver d;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kFirstFrame, 100}, {kLastFrame, 109}});
    d.Start();
    for (int i = 0; i < 10; ++i) d.Push(i);
    LONG state = kEngineRunning;
    for (int wait = 0; wait < 500 && state == kEngineRunning; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.engine->GetState(&state);
    }
    EXPECT_EQ(state, kEngineIdle);
    LONG coded = 0;
    d.engine->GetParam(kCodedFrames, &coded);
    EXPECT_EQ(coded, 10);
    // The GOP time code starts at frame 100: 00:00:04:00 at 25 frames per second.
    const uint8_t gop_code[] = {0, 0, 1, 0xB8};
    const size_t gop = size_t(std::search(d.stream.begin(), d.stream.end(), std::begin(gop_code), std::end(gop_code)) -
                              d.stream.begin());
    ASSERT_LT(gop + 8, d.stream.size());
    const uint32_t tc = uint32_t(d.stream[gop + 4]) << 17 | uint32_t(d.stream[gop + 5]) << 9 | uint32_t(d.stream[gop + 6]) << 1 |
                        uint32_t(d.stream[gop + 7]) >> 7;
    EXPECT_EQ(tc, uint32_t(TimeCodeOf(100, 25)));
}

TEST(VideoEncodeEngine, StartsAClosedGopOnEachGivenFrameAndKeepsTheGopSizeElsewhere) {
    FW_REQUIRE_FFMPEG();
    EngineDriver d;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}, {kGopSize, 12}, {kPDistance, 3}, {kClosedGop, 0},
                               {kClosedGopAt, 20}, {kClosedGopAt, 27}});
    d.Start();
    for (int i = 0; i < 45; ++i) d.Push(i);
    ASSERT_EQ(d.engine->Finish(44), S_OK);
    const fs::path file = d.Save("engine_chapters.m2v");
    const std::vector<int> numbers = test::ReadFrameNumbersWithFfmpeg(file);
    ASSERT_EQ(numbers.size(), 45u);
    for (int i = 0; i < 45; ++i) EXPECT_EQ(numbers[size_t(i)], i);
    // Random-access points, in the order shown: every twelfth frame from the start and from each
    // given frame.
    std::istringstream frames(test::RunTool({"ffprobe", "-v", "error", "-show_entries", "frame=key_frame", "-of",
                                              "default=nw=1", file.string()})
                                  .output);
    std::vector<int> keys;
    int shown = 0;
    for (std::string line; std::getline(frames, line);) {
        if (line.rfind("key_frame=", 0) != 0) continue;
        if (line == "key_frame=1") keys.push_back(shown);
        ++shown;
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 12, 20, 27, 39}));
    // The stream cut at the sequence header before frame 27 decodes from frame 27 on, none lost:
    // nothing there looks back before it.
    const uint8_t sequence[] = {0, 0, 1, 0xB3};
    std::vector<size_t> headers;
    for (auto at = d.stream.begin(); (at = std::search(at, d.stream.end(), std::begin(sequence), std::end(sequence))) !=
                                     d.stream.end();
         ++at)
        headers.push_back(size_t(at - d.stream.begin()));
    ASSERT_EQ(headers.size(), 5u);
    const fs::path tail = fs::temp_directory_path() / "engine_chapter_tail.m2v";
    std::ofstream(tail, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.stream.data() + headers[3]), std::streamsize(d.stream.size() - headers[3]));
    const std::vector<int> from_chapter = test::ReadFrameNumbersWithFfmpeg(tail);
    ASSERT_EQ(from_chapter.size(), 18u);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(from_chapter[size_t(i)], 27 + i);
    fs::remove(file);
    fs::remove(tail);
}

TEST(VideoEncodeEngine, RefusesFramesWhileStoppedAndFreesOnlyItsOwn) {
    EngineDriver d;
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}});
    uint8_t* frame = nullptr;
    ASSERT_EQ(d.engine->AllocInputFrame(&frame), S_OK);
    EXPECT_EQ(d.engine->EncodeFrame(frame, 352 * 288 * 3 / 2), VFW_E_WRONG_STATE);
    EXPECT_EQ(d.engine->EncodeFrame(frame, 10), VFW_E_WRONG_STATE);
    EXPECT_EQ(d.engine->FreeInputFrame(frame), S_OK);
    EXPECT_EQ(d.engine->FreeInputFrame(frame), E_INVALIDARG);
}

// The writer below has failed and lends no buffers: the streaming thread that finishes the stream
// waits for pictures that cannot be delivered. A stop from the graph's thread ends the run, and the
// finish with it, at once; the engine runs again afterwards.
TEST(VideoEncodeEngine, AStopFromAnotherThreadEndsAFinishThatWaitsForOutputBuffers) {
    EngineDriver d(0);
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}});
    d.Start();
    for (int i = 0; i < 12; ++i) d.Push(i);
    std::thread finishing([&] { d.engine->Finish(11); });
    // Usually the finish is waiting by now; a stop that comes first must end as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    test::EndsWithin(std::chrono::seconds(20), "the engine's stop", [&] {
        EXPECT_EQ(d.engine->Stop(), S_OK);
        finishing.join();
    });
    LONG state = 0;
    d.engine->GetState(&state);
    EXPECT_EQ(state, kEngineStopped);
    EXPECT_EQ(d.engine->Finish(0), S_OK);
    EXPECT_EQ(d.engine->Run(), S_OK);
}

// A stop gives the frames that wait back to their owner, which at once offers the engine the next
// one, from inside the callback: the engine, whose run is being abandoned, refuses it.
TEST(VideoEncodeEngine, AStopRefusesTheFramesItsOwnerOffersWhileItGivesFramesBack) {
    EngineDriver d(0);
    Configure(d.engine.Get(), {{kWidth, 352}, {kHeight, 288}});
    d.Start();
    for (int i = 0; i < 12; ++i) d.Push(i);
    // Only the frames the stop gives back, on this thread: the coder gives some back on its own.
    d.feeding_thread = std::this_thread::get_id();
    d.feed_on_done = true;
    EXPECT_EQ(d.engine->Stop(), S_OK);
    d.feed_on_done = false;
    EXPECT_FALSE(d.fed_on_done.empty());
    for (HRESULT hr : d.fed_on_done) EXPECT_EQ(hr, VFW_E_WRONG_STATE);
    LONG state = 0;
    d.engine->GetState(&state);
    EXPECT_EQ(state, kEngineStopped);
}

}  // namespace
}  // namespace fw::mpegvideo
