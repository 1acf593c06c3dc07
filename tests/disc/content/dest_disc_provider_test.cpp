// The destination disc provider: gaps by the CD rules, the layout from the start address, and the
// look at the disc in the recorder, which erases a disc only on the client's explicit word.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/content/data_track.h"
#include "disc/content/dest_disc_provider.h"
#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "disc/udf/kalvex.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

struct KalvexModuleListed {
    // Registration happens in the constructor, so that defining an object at namespace scope is
    // enough to run it.
    KalvexModuleListed() { RegisterModule(kalvex::KalvexModule()); }
};
// Constructed during static initialization, before any test body runs. Its order against statics
// in other source files is not defined by the language.
const KalvexModuleListed kListed;

// An image track of `mode` with `sectors` sectors of a file, and its gaps.
TImageTrack* AddImage(TDiscProject& project, const fs::path& file, LONG mode, LONG pre, LONG post, int sectors) {
    // The cast is unchecked; it holds because tkImage was asked for.
    auto* track = static_cast<TImageTrack*>(project.NewTrack(tkImage));
    // The mode is set first, because SectorSize() below is read from the track to work out the
    // data size.
    OleCheck(track->SetSectorMode(mode));
    OleCheck(track->SetFileName(Utf8ToUtf16(file.string()).c_str()));
    // The count is widened to 64 bits before the multiplication. 500 sectors of 2048 bytes give
    // 1,024,000, the size of the file that the layout test writes.
    track->DataSize = int64_t(sectors) * track->SectorSize();
    // These are starting values: the layout test reads the gaps back from the track instead of
    // assuming that they stayed as passed.
    track->PreGap = pre;
    track->PostGap = post;
    return track;
}

// Gaps depend on a track's place and on its neighbour. Two audio tracks in a row have nothing
// between them, and the 150 sectors appear just before the first and after the last.
TEST(DestDiscProvider, GapsFollowTheCdRules) {
    TDiscProject audio;
    TTrack* a = audio.NewTrack(tkAudio);
    TTrack* b = audio.NewTrack(tkAudio);
    audio.Provider().SettleGaps();
    EXPECT_EQ(a->PreGap, 150);
    EXPECT_EQ(a->PostGap, 0);
    EXPECT_EQ(b->PreGap, 0);
    EXPECT_EQ(b->PostGap, 150);
    EXPECT_TRUE(audio.Provider().HasCDText());

    TDiscProject mixed;
    TTrack* song = mixed.NewTrack(tkAudio);
    auto* data = static_cast<TDataTrack*>(mixed.NewTrack(tkData));
    // Both gaps start out wrong on purpose, one too short and one too long, so SettleGaps has to
    // raise 0 to at least 225 and cut 300 down to 150.
    data->SectorMode = smMode2_XA12_sh;
    data->PreGap = 0;
    data->PostGap = 300;
    mixed.Provider().SettleGaps();
    EXPECT_EQ(song->PostGap, 150);  // the next track is no CD-DA track
    EXPECT_GE(data->PreGap, 225);
    EXPECT_EQ(data->PostGap, 150);  // the last track's post-gap is exactly 150
    EXPECT_FALSE(mixed.Provider().HasCDText());
    // Starts as true, so the false expected below must have been written by the call.
    VARIANT_BOOL has = VARIANT_TRUE;
    ComPtr<IDisc> disc;
    // The project is a local object and the interface pointer is declared after it, so the pointer
    // is released before the project is destroyed.
    ASSERT_EQ(mixed.QueryInterface(IDisc::kIid, reinterpret_cast<void**>(disc.ReleaseAndGetAddressOf())), S_OK);
    disc->get_HasCDText(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
    LONG count = 0;
    disc->get_TrackCount(&count);
    EXPECT_EQ(count, 2);
}

// A disc in a recorder: its tracks are image files; it has write settings with Overwrite.
class FileTrack : public TDiscTrack {
public:
    explicit FileTrack(TDisc* disc) : TDiscTrack(disc, "FileTrack") {}
    // The file is opened by path when the track is opened, not when it is created, so Path must be
    // filled in before that.
    void DoOpen() override { SetStream(std::make_unique<THandleStream>(Path, fmOpenRead)); }
    std::string Path;
};

// Adds the write settings to a disc by a second base. Just the Overwrite pair does anything; the
// other settings answer E_NOTIMPL and leave their out parameters unwritten, so the provider has to
// manage without them.
class RecorderDisc : public TDisc, public IDiscWriteSettings3 {
public:
    RecorderDisc() : TDisc("RecorderDisc") {}
    // TDisc and the settings interface both bring in the IUnknown methods; the macro gives the
    // class one definition that serves both.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // One pointer answers for three interface versions, which relies on each version extending
        // the one before it. The cast selects the settings base rather than the TDisc part of the
        // object.
        if (iid == IDiscWriteSettings3::kIid || iid == IDiscWriteSettings2::kIid || iid == IDiscWriteSettings::kIid)
            return GetInterface(static_cast<IDiscWriteSettings3*>(this), object);
        return TDisc::NonDelegatingQueryInterface(iid, object);
    }
    // The tests cast what InternalAddTrack returns to FileTrack, and that cast depends on this
    // override.
    ComPtr<TDiscTrack> CreateTrack() override { return ComPtr<TDiscTrack>(new FileTrack(this)); }
    LONG GetMediumType() override { return dmtCDR; }
    // Read at the time of the call, so a test can change Used after the disc is made.
    LONG GetUsedCapacity() override { return Used; }
    LONG GetCapacity() override { return 359849; }
    LONG Used = 0;
    // Starts false, so a true value after PrepareDestination shows that put_Overwrite was called.
    bool Overwrite = false;

    HRESULT get_Overwrite(VARIANT_BOOL* v) override { *v = Overwrite ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
    // Any non-zero value counts as true, not just VARIANT_TRUE, which is -1.
    HRESULT put_Overwrite(VARIANT_BOOL v) override { Overwrite = v != VARIANT_FALSE; return S_OK; }
    HRESULT get_Speed(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Speed(LONG) override { return E_NOTIMPL; }
    HRESULT get_Method(TWriteMethod*) override { return E_NOTIMPL; }
    HRESULT put_Method(TWriteMethod) override { return E_NOTIMPL; }
    HRESULT get_ONP(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_Simulation(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_ONP(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT put_Simulation(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_BufferUnderrunProtection(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_BufferUnderrunProtection(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Eraseable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_SimulationSupport(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSpeeds(LONG*, LONG*, LONG*, std::vector<LONG>*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_Status(TDiscStatus*) override { return E_NOTIMPL; }
    HRESULT get_RequiredEraseType(TDiscEraseType*) override { return E_NOTIMPL; }
    HRESULT get_EjectAfterWrite(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_EjectAfterWrite(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_HandlePowerManagement(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_HandlePowerManagement(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT put_ClientValue(LONG) override { return E_NOTIMPL; }
    HRESULT get_ClientValue(LONG*) override { return E_NOTIMPL; }
    HRESULT GetMethodValue8(LONG*) override { return E_NOTIMPL; }
    HRESULT GetMethodValue10(LONG*) override { return E_NOTIMPL; }
    HRESULT GetWriteSupportInfo(TWriteMethod, IWriteSupportInfo**) override { return E_NOTIMPL; }
    HRESULT get_SkipCloseSession(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_SkipCloseSession(VARIANT_BOOL) override { return E_NOTIMPL; }
};

TEST(DestDiscProvider, AnUnansweredQuestionNeverErasesTheDisc) {
    const fs::path dir = test::ProcessHome().MakeFolder("dest");
    std::ofstream(dir / "old.txt") << "old";
    // The disc in the recorder holds a session that the project never imported.
    TDataTrack old_session;
    old_session.Root().AddFile(Utf8ToUtf16((dir / "old.txt").string()));
    // The track is opened before its image stream and its length are taken.
    old_session.OpenTrack(0);
    {
        // The inner block ends the life of the output file, so the image is flushed and closed
        // before a FileTrack can open it.
        TStream* s = old_session.ImageStream();
        std::ofstream image(dir / "disc.bin", std::ios::binary);
        std::vector<char> buffer(1 << 16);
        // Writes n bytes, not the whole buffer, so a short last read adds no padding: 150,000
        // bytes would go out as 65,536, 65,536 and 18,928. Zero or a negative result ends the
        // loop.
        for (int64_t n; (n = s->Read(buffer.data(), int64_t(buffer.size()))) > 0;) image.write(buffer.data(), n);
    }
    const LONG session_length = old_session.Length();

    struct Case {
        const char* what;
        LONG answer;
        bool erased;
    };
    // Only the explicit no sets Overwrite. The values 0 and -1 must have the same effect as yes,
    // so a client that ignores the question loses nothing.
    for (const Case& c : {Case{"yes: go on with the disc", kAnswerYes, false},
                          Case{"no answer at all", 0, false},
                          Case{"the default answer", -1, false},
                          Case{"no: start afresh", kAnswerNo, true}}) {
        // Disc and project are new for each case, so an Overwrite flag set by one answer cannot
        // leak into the next.
        auto disc = MakeLayerObject<RecorderDisc>();
        // The start address must equal this sum exactly; a session of 400 sectors would give 7150.
        // Setting Overwrite does not change Used here, so the expected address is the same for all
        // four answers.
        disc->Used = session_length + 6750;
        TDiscTrack& track = disc->InternalAddTrack();
        static_cast<FileTrack&>(track).Path = (dir / "disc.bin").string();
        track.Length = session_length;
        TDiscProject project;
        project.NewTrack(tkData);
        TDestDiscProvider& provider = project.Provider();
        std::vector<LONG> asked;
        LONG reserved = 0, multi = 0;
        bool ready = false;
        // The callback notes the code before it answers. It captures locals by reference, which
        // works because they outlive the call.
        provider.PrepareDestination(disc.Get(), [&](LONG code) { asked.push_back(code); return c.answer; }, &reserved,
                                    &multi, &ready);
        EXPECT_TRUE(ready);
        // Compares the whole list, so a second question fails the test just as a wrong one does.
        EXPECT_EQ(asked, std::vector<LONG>{kQueryContinueSession}) << c.what;
        EXPECT_EQ(disc->Overwrite, c.erased) << c.what;
        EXPECT_EQ(provider.StartAddress(), disc->Used) << c.what;
    }
    // Without a client to answer, through the project's destination interface, the disc is kept
    // as well.
    auto disc = MakeLayerObject<RecorderDisc>();
    // This disc leaves Used at 0; the start address is not checked in this part.
    TDiscTrack& track = disc->InternalAddTrack();
    static_cast<FileTrack&>(track).Path = (dir / "disc.bin").string();
    track.Length = session_length;
    TDiscProject project;
    project.NewTrack(tkData);
    ComPtr<IDestinationDisc> destination;
    ASSERT_EQ(project.QueryInterface(IDestinationDisc::kIid, reinterpret_cast<void**>(destination.ReleaseAndGetAddressOf())),
              S_OK);
    LONG reserved = 0, multi = 0;
    VARIANT_BOOL ready = VARIANT_FALSE;
    // The interface method has no parameter for a callback, so nobody can say no and Overwrite
    // must stay false.
    ASSERT_EQ(destination->PrepareDestination(disc.Get(), &reserved, &multi, &ready), S_OK);
    EXPECT_EQ(ready, VARIANT_TRUE);
    EXPECT_FALSE(disc->Overwrite);
}

TEST(DestDiscProvider, TracksAreLaidOutFromTheStartAddress) {
    const fs::path dir = test::ProcessHome().MakeFolder("layout");
    std::ofstream(dir / "track.iso", std::ios::binary) << std::string(500 * 2048, 'i');
    auto disc = MakeLayerObject<RecorderDisc>();
    // The disc has used capacity but no tracks, and the null callback below means that no question
    // could be answered.
    disc->Used = 1000;
    TDiscProject project;
    auto* data = static_cast<TDataTrack*>(project.NewTrack(tkData));
    TImageTrack* image = AddImage(project, dir / "track.iso", smMode1_ISO, 150, 0, 500);
    project.NewTrack(tkReserved);
    TDestDiscProvider& provider = project.Provider();
    LONG reserved = 0, multi = 0;
    bool ready = false;
    // Comes before Open, because the layout is built from the start address that this call finds.
    provider.PrepareDestination(disc.Get(), nullptr, &reserved, &multi, &ready);
    EXPECT_EQ(multi, 1);
    EXPECT_EQ(provider.StartAddress(), 1000);
    ComPtr<IDisc> as_disc;
    ASSERT_EQ(project.QueryInterface(IDisc::kIid, reinterpret_cast<void**>(as_disc.ReleaseAndGetAddressOf())), S_OK);
    ASSERT_EQ(as_disc->Open(damRead), S_OK);
    EXPECT_FALSE(data->Regions.empty());
    // The data track begins at the start address itself; its own pre-gap lies before it and is not
    // added. With 400 data sectors and gaps of 150 and 150, the image starts at 1000 + 400 + 150 +
    // 150 = 1700.
    EXPECT_EQ(image->StartPosition, 1000 + data->Length() + data->PostGap + image->PreGap);
    LONG used = 0;
    as_disc->get_UsedCapacity(&used);
    // Counting starts 150 sectors before the start address and adds the first pre-gap of 150, so
    // the two cancel. The reserved track contributes its gaps but no length.
    EXPECT_EQ(used, 1000 - 150 + 150 + data->Length() + data->PostGap + image->PreGap + 500 + image->PostGap +
                        project.TrackAt(2)->PreGap + project.TrackAt(2)->PostGap);
    // The image track's sectors come through its stream.
    ComPtr<IDiscTrack> second;
    // Track indices count from 0 here, so 1 is the image track.
    ASSERT_EQ(as_disc->get_Track(1, second.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(second->Open(), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(second->QueryInterface(IStream::kIid, reinterpret_cast<void**>(stream.ReleaseAndGetAddressOf())), S_OK);
    char sector[2048];
    ULONG read = 0;
    // One read of 2048 bytes is one sector of this track, and it must come back full with the
    // file's own bytes.
    ASSERT_EQ(stream->Read(sector, 2048, &read), S_OK);
    EXPECT_EQ(read, 2048u);
    EXPECT_EQ(sector[0], 'i');
    // A reserved track is not written: the disc refuses it as a disc track.
    ComPtr<IDiscTrack> third;
    EXPECT_EQ(as_disc->get_Track(2, third.ReleaseAndGetAddressOf()), E_NOINTERFACE);
    EXPECT_EQ(as_disc->Close(VARIANT_FALSE), S_OK);
}

}  // namespace
}  // namespace fw::disc::content
