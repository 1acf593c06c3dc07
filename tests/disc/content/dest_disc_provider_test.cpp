// The destination disc provider: gaps by the CD rules, the layout from the start address, and the
// look at the disc in the recorder, which erases a disc only on the client's explicit word.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/content/dest_disc_provider.h"
#include "disc/udf/kalvex.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

struct KalvexModuleListed {
    KalvexModuleListed() { RegisterModule(kalvex::KalvexModule()); }
};
const KalvexModuleListed kListed;

// A track of a given kind and mode that only keeps its gaps and where it was opened.
class FakeTrack : public TProviderTrack {
public:
    FakeTrack(int kind, LONG mode, LONG pre, LONG post, LONG length = 100)
        : kind_(kind), mode_(mode), pre_(pre), post_(post), length_(length) {}
    int Kind() const override { return kind_; }
    LONG SectorMode() const override { return mode_; }
    LONG PreGap() const override { return pre_; }
    LONG PostGap() const override { return post_; }
    void SetGaps(LONG pre, LONG post) override {
        pre_ = pre;
        post_ = post;
    }
    void OpenTrack(LONG start, LONG, LONG, LONG) override { opened_at = start; }
    LONG Length() const override { return length_; }
    void CloseTrack() override {}
    LONG opened_at = -1;

private:
    int kind_;
    LONG mode_, pre_, post_, length_;
};

TEST(DestDiscProvider, GapsFollowTheCdRules) {
    FakeTrack a(1, 17, 0, 0), b(1, 17, 0, 0);
    TDestDiscProvider audio({&a, &b});
    audio.SettleGaps();
    EXPECT_EQ(a.PreGap(), 150);
    EXPECT_EQ(a.PostGap(), 0);
    EXPECT_EQ(b.PreGap(), 0);
    EXPECT_EQ(b.PostGap(), 150);
    EXPECT_TRUE(audio.HasCDText());

    FakeTrack song(1, 17, 0, 0), data(0, smMode2_XA12_sh, 0, 300);
    TDestDiscProvider mixed({&song, &data});
    mixed.SettleGaps();
    EXPECT_EQ(song.PostGap(), 150);  // the next track is no CD-DA track
    EXPECT_GE(data.PreGap(), 225);
    EXPECT_EQ(data.PostGap(), 150);  // the last track's post-gap is exactly 150
    EXPECT_FALSE(mixed.HasCDText());
}

// A disc in a recorder: its tracks are image files; it has write settings with Overwrite.
class FileTrack : public TDiscTrack {
public:
    explicit FileTrack(TDisc* disc) : TDiscTrack(disc, "FileTrack") {}
    void DoOpen() override { SetStream(std::make_unique<THandleStream>(Path, fmOpenRead)); }
    std::string Path;
};

class RecorderDisc : public TDisc, public IDiscWriteSettings3 {
public:
    RecorderDisc() : TDisc("RecorderDisc") {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IDiscWriteSettings3::kIid || iid == IDiscWriteSettings2::kIid || iid == IDiscWriteSettings::kIid)
            return GetInterface(static_cast<IDiscWriteSettings3*>(this), object);
        return TDisc::NonDelegatingQueryInterface(iid, object);
    }
    ComPtr<TDiscTrack> CreateTrack() override { return ComPtr<TDiscTrack>(new FileTrack(this)); }
    LONG GetMediumType() override { return dmtCDR; }
    LONG GetUsedCapacity() override { return Used; }
    LONG GetCapacity() override { return 359849; }
    LONG Used = 0;
    bool Overwrite = false;

    HRESULT get_Overwrite(VARIANT_BOOL* v) override { *v = Overwrite ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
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
    old_session.OpenTrack(0);
    {
        TStream* s = old_session.Open();
        std::ofstream image(dir / "disc.bin", std::ios::binary);
        std::vector<char> buffer(1 << 16);
        for (int64_t n; (n = s->Read(buffer.data(), int64_t(buffer.size()))) > 0;) image.write(buffer.data(), n);
    }
    const LONG session_length = old_session.Length();

    struct Case {
        const char* what;
        LONG answer;
        bool erased;
    };
    for (const Case& c : {Case{"yes: go on with the disc", kAnswerYes, false},
                          Case{"no answer at all", 0, false},
                          Case{"the default answer", -1, false},
                          Case{"no: start afresh", kAnswerNo, true}}) {
        auto disc = MakeLayerObject<RecorderDisc>();
        disc->Used = session_length + 6750;
        TDiscTrack& track = disc->InternalAddTrack();
        static_cast<FileTrack&>(track).Path = (dir / "disc.bin").string();
        track.Length = session_length;
        TDataTrack project_data;
        TProviderDataTrack data(project_data);
        TDestDiscProvider provider({&data});
        std::vector<LONG> asked;
        LONG reserved = 0, multi = 0;
        bool ready = false;
        provider.PrepareDestination(disc.Get(), [&](LONG code) { asked.push_back(code); return c.answer; }, &reserved,
                                    &multi, &ready);
        EXPECT_TRUE(ready);
        EXPECT_EQ(asked, std::vector<LONG>{kQueryContinueSession}) << c.what;
        EXPECT_EQ(disc->Overwrite, c.erased) << c.what;
        EXPECT_EQ(provider.StartAddress(), disc->Used) << c.what;
    }
    // Without a client to answer the disc is kept as well.
    auto disc = MakeLayerObject<RecorderDisc>();
    TDiscTrack& track = disc->InternalAddTrack();
    static_cast<FileTrack&>(track).Path = (dir / "disc.bin").string();
    track.Length = session_length;
    TDataTrack project_data;
    TProviderDataTrack data(project_data);
    TDestDiscProvider provider({&data});
    LONG reserved = 0, multi = 0;
    bool ready = false;
    provider.PrepareDestination(disc.Get(), nullptr, &reserved, &multi, &ready);
    EXPECT_FALSE(disc->Overwrite);
}

TEST(DestDiscProvider, TracksAreLaidOutFromTheStartAddress) {
    auto disc = MakeLayerObject<RecorderDisc>();
    disc->Used = 1000;
    TDataTrack project_data;
    TProviderDataTrack data(project_data);
    FakeTrack image(2, smMode1_ISO, 150, 0, 500);
    TDestDiscProvider provider({&data, &image});
    LONG reserved = 0, multi = 0;
    bool ready = false;
    provider.PrepareDestination(disc.Get(), nullptr, &reserved, &multi, &ready);
    EXPECT_EQ(multi, 1);
    EXPECT_EQ(provider.StartAddress(), 1000);
    provider.Open();
    EXPECT_EQ(project_data.Regions.empty(), false);
    EXPECT_EQ(image.opened_at, 1000 + project_data.Length() + project_data.PostGap + image.PreGap());
    EXPECT_EQ(provider.UsedCapacity(),
              1000 - 150 + 150 + project_data.Length() + project_data.PostGap + image.PreGap() + 500 + 150);
    provider.Close();
}

}  // namespace
}  // namespace fw::disc::content
