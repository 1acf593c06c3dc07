// The decoder's status page in the property frame: the texts it shows for each stream, its timer,
// and that closing it with OK writes nothing to the decoder.
#include "filters/ac3/ac3_status_page.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>

#include "ac3_fixtures.h"
#include "common/interfaces/ac3_codec.h"
#include "filters/ac3/ac3_decoder_filter.h"
#include "filters/ac3/ac3_module.h"
#include "platform/object/module.h"
#include "platform/ui/ui_test.h"
#include "support/page_frame.h"
#include "support/run_tool.h"

namespace fw::ac3 {
namespace {

std::string Shown(HWND page, PropertyPage::Control control) { return GetWindowText(GetDlgItem(page, control)); }

// An object that answers the page's reads from a table: id -> (result, value).
class TableParams : public IGetSetParam {
public:
    // Answers for the two interfaces it has and counts the reference it hands out. Other requests
    // get a null pointer along with the error.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid != IUnknown::kIid && iid != IGetSetParam::kIid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IGetSetParam*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_refs; }
    // Never deletes, since the tests keep the object on the stack. The count starts at 1 for that
    // owner.
    ULONG Release() override { return --_refs; }
    HRESULT SetParam(LONG id, LONG) override {
        ++writes;
        (void)id;
        return S_OK;
    }
    HRESULT GetParam(LONG id, LONG* value) override {
        // Counted before the lookup, so reads of ids that have no answer are recorded as well.
        ++reads[id];
        const auto found = answers.find(id);
        // An id missing from the table fails and leaves the caller's value untouched.
        if (found == answers.end()) return E_INVALIDARG;
        *value = found->second.second;
        return found->second.first;
    }
    std::map<LONG, std::pair<HRESULT, LONG>> answers;
    std::map<LONG, int> reads;
    int writes = 0;

private:
    ULONG _refs = 1;
};

// Returns nothing so that ASSERT can be used inside; the caller owns the frame and passes it in.
void OpenStatusPage(IUnknown* object, PropertyFrame& frame) {
    // Comes before the frame is opened, which is given just the page's class id and not a page
    // object.
    RegisterModule(Ac3DecoderModule());
    fw::test::StartTestUi();
    IUnknown* objects[] = {object};
    ASSERT_EQ(S_OK, frame.Open(nullptr, POINT{20, 20}, "AC3 Decoder", objects,
                               std::span<const CLSID>(&CLSID_Ac3DecoderStatus, 1)));
    PumpPending();
    ASSERT_TRUE(frame.PageWindow());
}

TEST(Ac3StatusPage, ShowsEachChannelModeSurroundFlagAndWordOrder) {
    TableParams params;
    // The channel mode is exactly 2, the one value for which the surround flag is shown, so this
    // table fills every field with a real text.
    params.answers = {{Cmd_AudioSampleRate, {S_OK, 44100}}, {Cmd_AudioBitRate, {S_OK, 192000}},
                      {Cmd_Ac3WordOrder, {S_OK, 0}},        {Cmd_AudioChannelMode, {S_OK, 2}},
                      {Cmd_Ac3SurroundMode, {S_OK, 2}},     {Cmd_Ac3FrameCount, {S_OK, 17}},
                      {Cmd_Ac3ErrorCount, {S_OK, 3}}};
    PropertyFrame frame;
    OpenStatusPage(&params, frame);
    const HWND page = frame.PageWindow();
    EXPECT_EQ("AC3 Decoder Status", frame.PageTitle(0));
    EXPECT_EQ("44100 Hz", Shown(page, PropertyPage::kSampleRate));
    // The decoder reports bits a second and the page divides by 1000.
    EXPECT_EQ("192 kb/s", Shown(page, PropertyPage::kBitRate));
    EXPECT_EQ("2/0 (L,R) ", Shown(page, PropertyPage::kChannels));  // the empty LFE tail stays
    EXPECT_EQ("Yes", Shown(page, PropertyPage::kSurround));
    EXPECT_EQ("Motorola", Shown(page, PropertyPage::kByteOrder));
    EXPECT_EQ("17", Shown(page, PropertyPage::kFramesDecoded));
    EXPECT_EQ("3", Shown(page, PropertyPage::kDecodeErrors));

    struct Case {
        std::pair<HRESULT, LONG> channels, surround, order;
        const char* channel_text;
        const char* surround_text;
        const char* order_text;
    };
    // In the channel mode 0x80 marks LFE and the low bits give the layout: 0x87 is 7, or 3/2, with
    // LFE. The surround text depends on the whole value, so 0x82 shows NA although its layout is
    // 2/0. A failed read must win over its value: word order 1 with E_FAIL shows Unknown, not
    // Intel.
    const Case cases[] = {
        {{S_OK, 0x87}, {S_OK, 2}, {S_OK, 1}, "3/2 (L,C,R,SL,SR) LFE", "NA", "Intel"},
        {{S_OK, 0x82}, {S_OK, 2}, {S_OK, 0}, "2/0 (L,R) LFE", "NA", "Motorola"},
        {{S_OK, 0}, {S_OK, 2}, {S_OK, 2}, "1+1 (Ch1, Ch2) ", "NA", "Unknown"},
        {{S_OK, 1}, {S_OK, 0}, {E_FAIL, 1}, "1/0 (C) ", "NA", "Unknown"},
        {{S_OK, 2}, {S_OK, 0}, {S_OK, 1}, "2/0 (L,R) ", "No Indication", "Intel"},
        {{S_OK, 2}, {S_OK, 1}, {S_OK, 1}, "2/0 (L,R) ", "No", "Intel"},
        {{S_OK, 2}, {S_OK, 3}, {S_OK, 1}, "2/0 (L,R) ", "Unknown", "Intel"},
        {{S_OK, 2}, {E_FAIL, 2}, {S_OK, 1}, "2/0 (L,R) ", "Unknown", "Intel"},
        {{S_OK, 8}, {S_OK, 2}, {S_OK, 1}, "Unknown", "NA", "Intel"},
        // Before the first frame the decoder answers with a success code that is not 0.
        {{S_AC3_NO_STREAM_INFO, 0}, {S_AC3_NO_STREAM_INFO, 0}, {S_OK, 0}, "Unknown", "NA", "Motorola"},
    };
    for (const Case& c : cases) {
        params.answers[Cmd_AudioChannelMode] = c.channels;
        params.answers[Cmd_Ac3SurroundMode] = c.surround;
        params.answers[Cmd_Ac3WordOrder] = c.order;
        // Sends the timer message directly, so the page reads the new answers at once and the case
        // need not wait for the real timer.
        EXPECT_EQ(1, SendMessage(page, WM_TIMER, PropertyPage::kTimerId, 0));
        EXPECT_EQ(c.channel_text, Shown(page, PropertyPage::kChannels)) << c.channels.second;
        EXPECT_EQ(c.surround_text, Shown(page, PropertyPage::kSurround)) << c.channels.second;
        EXPECT_EQ(c.order_text, Shown(page, PropertyPage::kByteOrder)) << c.order.second;
    }
    // The surround flag is read only for a 2/0 stream without LFE.
    params.reads.clear();
    params.answers[Cmd_AudioChannelMode] = {S_OK, 0x82};
    SendMessage(page, WM_TIMER, PropertyPage::kTimerId, 0);
    // Indexing the map inserts a zero entry for an id that was never read. That is harmless here,
    // but the map has to be cleared again before it is tested for being empty.
    EXPECT_EQ(0, params.reads[Cmd_Ac3SurroundMode]);
    EXPECT_EQ(1, params.reads[Cmd_AudioChannelMode]);

    // Unknown rates read as zero.
    params.answers[Cmd_AudioSampleRate] = {S_OK, 0};
    params.answers[Cmd_AudioBitRate] = {S_OK, 0};
    SendMessage(page, WM_TIMER, PropertyPage::kTimerId, 0);
    EXPECT_EQ("Unknown", Shown(page, PropertyPage::kSampleRate));
    EXPECT_EQ("Unknown", Shown(page, PropertyPage::kBitRate));

    // Hidden, the page answers its timer but reads nothing.
    ShowWindow(page, SW_HIDE);
    // Drops the counts from the visible updates, so that an empty map means nothing was read while
    // hidden.
    params.reads.clear();
    EXPECT_EQ(1, SendMessage(page, WM_TIMER, PropertyPage::kTimerId, 0));
    EXPECT_TRUE(params.reads.empty());
    ShowWindow(page, SW_SHOW);
    EXPECT_EQ(IDOK, fw::test::CloseFrameWith(frame, IDOK));
    // Covers the whole life of the page, from opening to OK, since the counter is never reset.
    EXPECT_EQ(0, params.writes);
}

TEST(Ac3StatusPage, ShowsWhatTheRealDecoderSawAndOkWritesNothing) {
    FW_REQUIRE_FFMPEG();
    const auto stream = test::MakeAc3("page51.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.2", "-ac", "6"}, "384k");
    ComPtr<tlvnSeqCD::IStreamTrans> d;
    ASSERT_EQ(CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, d.ReleaseAndGetVoidAddress()), S_OK);
    // The six settings that the saved state test stores and restores; the counters are left out
    // because decoding changes them.
    const LONG settings[] = {1004, 1310, 1314, 1311, 1312, 1313};
    const auto read_settings = [&] {
        std::map<LONG, LONG> values;
        for (const LONG id : settings) d->GetParam(id, &values[id]);
        return values;
    };
    // Taken before the page exists, so that a write on opening would be noticed as well as one on
    // closing.
    const auto before = read_settings();

    RegisterModule(Ac3DecoderModule());
    fw::test::StartTestUi();
    PropertyFrame frame;
    // Here the frame finds the pages through the decoder itself and is not told a class id.
    ASSERT_TRUE(fw::test::OpenPagesOf(d.Get(), frame, "Talverne AC3 Decoder"));
    const HWND page = frame.PageWindow();
    ASSERT_TRUE(page);
    EXPECT_EQ("AC3 Decoder Status", frame.PageTitle(0));
    // Nothing decoded yet.
    EXPECT_EQ("Unknown", Shown(page, PropertyPage::kChannels));
    EXPECT_EQ("Unknown", Shown(page, PropertyPage::kBitRate));
    EXPECT_EQ("NA", Shown(page, PropertyPage::kSurround));
    // The word order has no unknown state before the first frame: it reads as Motorola until a
    // stream shows otherwise.
    EXPECT_EQ("Motorola", Shown(page, PropertyPage::kByteOrder));
    EXPECT_EQ("0", Shown(page, PropertyPage::kFramesDecoded));
    EXPECT_EQ("0", Shown(page, PropertyPage::kDecodeErrors));

    WAVEFORMATEX in{0x92, 2, 48000, 192000, 4, 16, 0}, out{1, 2, 48000, 192000, 4, 16, 0};
    ASSERT_EQ(d->Init(&in, sizeof in, &out, sizeof out, 0), S_OK);
    // Exchanges the bytes of each word, so that the page has to change from Motorola to Intel once
    // frames are decoded.
    std::vector<uint8_t> swapped(stream.size());
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        swapped[i] = stream[i + 1];
        swapped[i + 1] = stream[i];
    }
    std::vector<BYTE> output(6144);
    LONG position = 0, length = LONG(swapped.size()), written = 0;
    // The buffer has room for one frame's PCM, so the call stops there and leaves the rest of the
    // input for later.
    d->Process(swapped.data(), &position, &length, output.data(), &written, 6144, nullptr);
    // The page's own timer picks the frames up. A frame's worth of a 3/2 stream's output takes
    // three frames: the matrix encoder's look-ahead is taken off its start.
    EXPECT_TRUE(fw::test::PumpUntil([&] { return Shown(page, PropertyPage::kFramesDecoded) == "3"; }));
    EXPECT_EQ("3/2 (L,C,R,SL,SR) LFE", Shown(page, PropertyPage::kChannels));
    EXPECT_EQ("48000 Hz", Shown(page, PropertyPage::kSampleRate));
    EXPECT_EQ("384 kb/s", Shown(page, PropertyPage::kBitRate));
    EXPECT_EQ("Intel", Shown(page, PropertyPage::kByteOrder));
    EXPECT_EQ("NA", Shown(page, PropertyPage::kSurround));
    EXPECT_EQ("0", Shown(page, PropertyPage::kDecodeErrors));
    fw::test::SaveFramePicture(frame, "ac3_decoder_status");

    // Hidden, a further frame stays unread however long the timer runs.
    ShowWindow(page, SW_HIDE);
    // Position and length carry on from the first call. The written count is put back to 0 in the
    // argument itself, or the buffer would count as full.
    d->Process(swapped.data(), &position, &length, output.data(), &(written = 0), 6144, nullptr);
    // Waits for a change that must not come, so this step takes the full time given when it
    // passes.
    EXPECT_FALSE(fw::test::PumpUntil([&] { return Shown(page, PropertyPage::kFramesDecoded) != "3"; }, 1200));
    ShowWindow(page, SW_SHOW);
    // The count goes from 3 to 4, as the look-ahead has already been made up and one frame of
    // input now gives one frame of output. It also shows that the page's timer resumes reading
    // once visible.
    EXPECT_TRUE(fw::test::PumpUntil([&] { return Shown(page, PropertyPage::kFramesDecoded) == "4"; }));

    EXPECT_EQ(IDOK, fw::test::CloseFrameWith(frame, IDOK));
    // Compares the settings by value, where the table object in the other test could count the
    // writes.
    EXPECT_EQ(before, read_settings());
}

TEST(Ac3StatusPage, RefusesObjectsWithoutParameters) {
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CreateAc3StatusPage(nullptr, IPropertyPage::kIid, page.ReleaseAndGetVoidAddress()));
    // An object with no interface to offer. Its fixed counts are enough because it lives on the
    // stack for the whole test.
    struct Bare : IUnknown {
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } bare;
    IUnknown* objects[] = {&bare};
    // The page must ask for its parameter interface while taking the object and pass the refusal
    // on, not wait until its first read.
    EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, objects));
    IUnknown* none[] = {nullptr};
    // A null entry has its own error, so it has to be caught before anything is asked of the
    // object.
    EXPECT_EQ(E_POINTER, page->SetObjects(1, none));
}

TEST(Ac3StatusPage, DisconnectingStopsTheTimer) {
    RegisterModule(Ac3DecoderModule());
    fw::test::StartTestUi();
    // Declared before the page, so it is destroyed after it and outlives any reference the page
    // holds.
    TableParams params;
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CreateAc3StatusPage(nullptr, IPropertyPage::kIid, page.ReleaseAndGetVoidAddress()));
    // The interface does not tell whether the timer runs, so the test reaches for the class behind
    // it.
    auto* status = dynamic_cast<PropertyPage*>(page.Get());
    ASSERT_TRUE(status);
    IUnknown* objects[] = {&params};
    ASSERT_EQ(S_OK, page->SetObjects(1, objects));
    const RECT rect{0, 0, 300, 200};
    // The timer is expected to run once the page has both an object and a window, so SetObjects
    // comes before this call.
    ASSERT_EQ(S_OK, page->Activate(nullptr, &rect, FALSE));
    EXPECT_TRUE(status->TimerRunning());
    // Takes the object away while the window is still there. A timer left running would have the
    // page read from an object it no longer holds.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_FALSE(status->TimerRunning());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());  // nothing to apply
    // Deactivating must still succeed after the object has gone.
    EXPECT_EQ(S_OK, page->Deactivate());
}

}  // namespace
}  // namespace fw::ac3
