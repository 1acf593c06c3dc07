/*
 * Checks a track whose content is a stream handed in by the client. The length follows from the
 * stream's size and the sector size, and the track's own IStream passes reads on to the client's.
 * Until SetStream is called, asking for the length fails and reads answer E_NOTIMPL. The second
 * test copies such a track's values to an ordinary track through Assign.
 */
#include "disc/content/custom_track.h"

#include <gtest/gtest.h>

#include "platform/object/memory.h"
#include "platform/object/stream.h"
#include "disc/access/disc_base.h"

namespace fw::disc::content {
namespace {

TEST(CustomTrack, LengthAndStreamComeFromTheClientsStream) {
    TCustomTrack custom;
    TCustomTrack* track = &custom;
    LONG length = 0;
    EXPECT_TRUE(FAILED(track->get_Length(&length)));  // no stream yet
    ComPtr<IStream> own;
    ASSERT_EQ(track->QueryInterface(IStream::kIid, reinterpret_cast<void**>(own.ReleaseAndGetAddressOf())), S_OK);
    char byte = 0;
    ULONG read = 0;
    EXPECT_EQ(own->Read(&byte, 1, &read), E_NOTIMPL);

    ComPtr<IStream> client;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, client.ReleaseAndGetAddressOf()), S_OK);
    std::string data(2048 * 10 + 1, 'c');
    ULONG written = 0;
    client->Write(data.data(), ULONG(data.size()), &written);
    // The write leaves the position at the end; rewound, the stream gives its first byte to the
    // read below.
    client->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    track->SetStream(client.Get());
    ASSERT_EQ(track->get_Length(&length), S_OK);
    // 20481 bytes are ten sectors of 2048 and one byte more, which takes an eleventh.
    EXPECT_EQ(length, 11);
    // This interface was obtained before SetStream, so the client's stream has to be looked up at
    // the time of the read.
    EXPECT_EQ(own->Read(&byte, 1, &read), S_OK);
    EXPECT_EQ(byte, 'c');
    LONG size = 0;
    track->SetSectorMode(smMode2_XA12_sh);
    track->get_SectorSize(&size);
    EXPECT_EQ(size, 2336);
    ComPtr<IStream> clone;
    EXPECT_EQ(own->Clone(clone.ReleaseAndGetAddressOf()), E_NOTIMPL);
}

// A track of the access layer, to take a custom track's values.
class PlainTrack : public TDiscTrack {
public:
    PlainTrack() : TDiscTrack(nullptr, "PlainTrack") {}
    void DoOpen() override {}
};

TEST(CustomTrack, AnotherTrackTakesItsLengthAndModeAndNothingElse) {
    auto custom = MakeLayerObject<TCustomTrack>();
    ComPtr<IStream> client;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, client.ReleaseAndGetAddressOf()), S_OK);
    std::string data(2352 * 7, 'a');
    ULONG written = 0;
    client->Write(data.data(), ULONG(data.size()), &written);
    custom->SetStream(client.Get());
    custom->SetSectorMode(smCDDA_RAW);
    custom->Indices = {0, 75};
    auto copy = MakeLayerObject<PlainTrack>();
    // Values set beforehand show what Assign overwrites: the gaps become 0, while the position
    // stays.
    copy->Position = 450;
    copy->PreGapLength = 150;
    copy->PostGapLength = 150;
    ASSERT_EQ(copy->Assign(custom.Get()), S_OK);
    EXPECT_EQ(copy->Length, 7);
    EXPECT_EQ(copy->SectorMode, smCDDA_RAW);
    EXPECT_EQ(copy->PreGapLength, 0);
    EXPECT_EQ(copy->PostGapLength, 0);
    EXPECT_EQ(copy->Session, 1);
    EXPECT_EQ(copy->ControlBits, 0);
    EXPECT_EQ(copy->Position, 450);  // unknown on the custom track: kept
    EXPECT_EQ(copy->Indexes, (std::vector<LONG>{0, 75}));
}

}  // namespace
}  // namespace fw::disc::content
