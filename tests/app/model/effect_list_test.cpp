/*
 * Checks how effect settings survive storage, sharing and editing, from a single parameter value
 * up to a whole list on a clip. Two small helpers build parameters and uses, and the round-trip
 * helpers write an object to bytes and read it into a fresh one, which is then compared with the
 * source. Some byte streams are written by hand, field by field, to stand for an older layout or
 * for damage, so their order must follow what the readers expect. Blob tests watch reference
 * counts, and the analysis test empties the shared metadata store before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/graph/analysis/metadata.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"
#include "archive_round_trip.h"
#include "model_fixture.h"

namespace fw::test {
namespace {

// Value and default get the same variant, so one parameter built from a blob adds two references
// to it; the counts expected further down rest on this.
RefPtr<EffectParam> Param(const VARIANT& value) {
    RefPtr<EffectParam> param = new EffectParam;
    param->SetValue(value);
    param->SetDefault(value);
    return param;
}

// A use with the given parameters and no registered type.
RefPtr<EffectUse> UseOf(const std::vector<COleVariant>& values) {
    RefPtr<EffectUse> use = new EffectUse;
    for (const COleVariant& value : values) use->GetFirstKeyFrame()->AddParam(Param(value).Get());
    return use;
}

TEST(EffectParam, KeepsBlobsAndComparesThemByTheirBytes) {
    RefPtr<EffectParam> a = Param(EffectParam::MakeBlob({0x1F, 0x02, 0xA0})->Value());
    RefPtr<EffectParam> b = Param(EffectParam::MakeBlob({0x1F, 0x02, 0xA0})->Value());
    RefPtr<EffectParam> c = Param(EffectParam::MakeBlob({0x1F, 0x02, 0xA1})->Value());
    EXPECT_TRUE(EffectParam::ValuesEqual(*a->GetVariant(), *b->GetVariant()));
    EXPECT_FALSE(EffectParam::ValuesEqual(*a->GetVariant(), *c->GetVariant()));
    // A blob differs from a number even when that number matches its first byte.
    EXPECT_FALSE(EffectParam::ValuesEqual(*a->GetVariant(), COleVariant(LONG(0x1F))));
    EXPECT_TRUE(EffectParam::ValuesEqual(COleVariant(LONG(3)), COleVariant(3.0)));

    std::vector<uint8_t> stored = StoredBytes([&](CArchive& ar) { a->Serialize(ar); });
    RefPtr<EffectParam> back = new EffectParam;
    ReadBytes(stored, [&](CArchive& ar) { back->Serialize(ar); });
    EXPECT_EQ(EffectParam::BlobBytes(*back->GetVariant()), (std::vector<uint8_t>{0x1F, 0x02, 0xA0}));

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Effect/>"));
    ASSERT_TRUE(a->AppendXmlEffectParameter(0, "Curve", "", *document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("/Effect/Parameter", element));
    std::string text;
    element->GetChildText("Value", text);
    // 0x1F becomes F1, 0x02 becomes 20 and 0xA0 becomes 0A: a byte's two digits swap places while
    // the bytes keep their order.
    EXPECT_EQ(text, "F1200A") << "two digits a byte, the low one first";
    RefPtr<EffectParam> read = new EffectParam;
    ASSERT_TRUE(read->ReadXml(*element));
    EXPECT_EQ(EffectParam::BlobBytes(*read->GetVariant()), (std::vector<uint8_t>{0x1F, 0x02, 0xA0}))
        << "a binary value comes back as its bytes, not as their text";
}

// The references on a parameter value's blob, less the one this look takes.
LONG HoldsOn(const VARIANT& value) {
    // The object that For returns still counts while GetRefCount runs, hence the minus one: a
    // parameter whose value and default share one otherwise unheld blob gives 3 - 1 = 2.
    return EffectParamOpaqueValue::For(static_cast<HGLOBAL>(value.byref))->GetRefCount() - 1;
}

TEST(EffectParam, AnEmptyBlobIsStoredAsNoBlobSoThatWhatFollowsStillReads) {
    RefPtr<EffectParam> empty = Param(EffectParam::MakeBlob({})->Value());
    // The flags and the 77 after the parameter act as markers: if writer and reader disagreed on
    // how many bytes an empty blob takes, one of these would come back wrong.
    empty->SetFlags(EffectParam::kEased);
    std::vector<uint8_t> stored = StoredBytes([&](CArchive& ar) {
        empty->Serialize(ar);
        ar << LONG(77);
    });
    RefPtr<EffectParam> back = new EffectParam;
    LONG after = 0;
    ReadBytes(stored, [&](CArchive& ar) {
        back->Serialize(ar);
        ar >> after;
    });
    EXPECT_FALSE(EffectParam::IsBlob(*back->GetVariant()));
    EXPECT_EQ(back->GetFlags(), EffectParam::kEased);
    EXPECT_EQ(after, 77);
}

TEST(EffectParam, HoldsABlobForAsLongAsAParameterOrItsMakerDoes) {
    RefPtr<EffectParamOpaqueValue> blob = EffectParam::MakeBlob({1, 2, 3});
    EXPECT_EQ(1, blob->GetRefCount()) << "the maker's reference is the only one";
    {
        RefPtr<EffectParam> param = Param(blob->Value());
        RefPtr<EffectParam> copy = new EffectParam(*param);
        // One for the maker, two for param and two for copy: copying a parameter shares the blob
        // instead of duplicating its bytes.
        EXPECT_EQ(5, blob->GetRefCount()) << "a value and a default in each parameter";
        param->SetValue(COleVariant(LONG(4)));
        EXPECT_EQ(4, blob->GetRefCount());
    }
    EXPECT_EQ(1, blob->GetRefCount());

    // What the loaders make is held by the parameter alone.
    RefPtr<EffectParam> stored = Param(blob->Value());
    // The maker must let go before the count is taken, or HoldsOn would give 3.
    blob = nullptr;
    EXPECT_EQ(2, HoldsOn(*stored->GetVariant()));
    RefPtr<EffectParam> back = new EffectParam;
    ReadBytes(StoredBytes([&](CArchive& ar) { stored->Serialize(ar); }), [&](CArchive& ar) { back->Serialize(ar); });
    // Value and default show one holder each, so the reader gave them separate blobs and kept no
    // reference of its own. A blob shared by the two would show 2.
    EXPECT_EQ(1, HoldsOn(*back->GetVariant()));
    EXPECT_EQ(1, HoldsOn(*back->GetDefault()));
    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Effect/>"));
    ASSERT_TRUE(stored->AppendXmlEffectParameter(0, "Curve", "", *document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("/Effect/Parameter", element));
    RefPtr<EffectParam> read = new EffectParam;
    ASSERT_TRUE(read->ReadXml(*element));
    EXPECT_EQ(1, HoldsOn(*read->GetVariant()));
    EXPECT_EQ(1, HoldsOn(*read->GetDefault()));
}

TEST(EffectParam, WritesWideAndUnsignedValuesWhole) {
    struct Case {
        COleVariant value;
        std::string text;
    };
    // -5000000000 does not fit in 32 bits, and 18000000000000000000 lies above the signed 64-bit
    // limit of 9223372036854775807, so a narrower or signed step on the way would change the text.
    for (const Case& c : std::vector<Case>{{COleVariant(LONGLONG(-5000000000)), "-5000000000"},
                                           {COleVariant(ULONGLONG(18000000000000000000ull)), "18000000000000000000"},
                                           {COleVariant(LONG(-7)), "-7"},
                                           {COleVariant(2.5), "2.500000"},
                                           {COleVariant(true), "true"}}) {
        SCOPED_TRACE(c.text);
        // A plain structure copy, so that the type tag can be changed below without touching the
        // case. Numbers own no memory, so the copy needs no clearing.
        VARIANT value = c.value;
        // Fixes the tag as unsigned. Read as signed, the same 64 bits would be
        // -446744073709551616.
        if (c.text == "18000000000000000000") value.vt = VT_UI8;
        XmlDocument document;
        ASSERT_TRUE(document.LoadXml("<Effect/>"));
        ASSERT_TRUE(Param(value)->AppendXmlEffectParameter(1, "", "", *document.root));
        RefPtr<XmlElement> element;
        ASSERT_TRUE(document.FindElement("/Effect/Parameter", element));
        std::string text;
        element->GetChildText("Value", text);
        EXPECT_EQ(text, c.text);
        RefPtr<EffectParam> read = new EffectParam;
        ASSERT_TRUE(read->ReadXml(*element));
        EXPECT_TRUE(EffectParam::ValuesEqual(*read->GetVariant(), value));
        // Needed beside the comparison above, which accepts equal numbers of different types, as
        // with 3 and 3.0.
        EXPECT_EQ(read->GetVariant()->vt, value.vt);
    }
    XmlDocument decimal;
    ASSERT_TRUE(decimal.LoadXml("<Parameter Type='int'><Value>4</Value><Flags>1</Flags></Parameter>"));
    RefPtr<EffectParam> flags = new EffectParam;
    ASSERT_TRUE(flags->ReadXml(*decimal.root));
    EXPECT_EQ(flags->GetFlags(), 1u) << "flags in decimal are read too";
}

TEST(EffectUse, ReadsOlderBodiesAndRefusesDamage) {
    RefPtr<EffectUse> use = UseOf({COleVariant(LONG(1)), COleVariant(0.5)});
    use->SetEaseIn(8);
    use->SetChained(UseOf({}).Get());
    std::vector<uint8_t> body = StoredBytes([&](CArchive& ar) { use->SerializeBody(ar, 0); });
    RefPtr<EffectUse> back = new EffectUse;
    ReadBytes(body, [&](CArchive& ar) { back->SerializeBody(ar, 0); });
    EXPECT_TRUE(back->IsEqual(*use));
    ASSERT_NE(back->GetChained(), nullptr);

    // Version byte 1: that byte is the enabled flag, the eases are skipped and defaults follow values.
    std::vector<uint8_t> v1 = StoredBytes([&](CArchive& ar) {
        ar << GUID{} << GUID{} << BYTE(1) << LONG(8) << LONG(9) << LONG(1);
        // The one parameter: 0 for no blob, then the value 42 and the flags. A single variant is
        // written, yet the default read back must be 42 as well.
        ar << LONG(0) << COleVariant(LONG(42)) << DWORD(0);
        ar << LONG(0) << GUID{};
    });
    RefPtr<EffectUse> old = new EffectUse;
    ReadBytes(v1, [&](CArchive& ar) { old->SerializeBody(ar, 0); });
    EXPECT_TRUE(old->IsEnabled());
    EXPECT_EQ(old->GetEaseIn(), 0);
    EXPECT_EQ(old->GetParamAt(0)->GetDefault()->lVal, 42);
    // Two GUIDs of 16 bytes fill indexes 0 to 31, so 32 is the version byte; with 0 there the same
    // stream reads as a disabled use.
    v1[32] = 0;
    RefPtr<EffectUse> off = new EffectUse;
    ReadBytes(v1, [&](CArchive& ar) { off->SerializeBody(ar, 0); });
    EXPECT_FALSE(off->IsEnabled());
    // One parameter exists, so index 1 is the first one out of range; it throws instead of giving
    // null.
    EXPECT_THROW(old->GetParamAt(1), std::invalid_argument);

    // A parameter count or blob size beyond reason, and a chain that never ends, fail cleanly.
    for (const auto& damaged : std::vector<std::vector<uint8_t>>{
             StoredBytes([](CArchive& ar) { ar << GUID{} << GUID{} << BYTE(3) << BYTE(1) << LONG(0) << LONG(0) << LONG(1000000); }),
             StoredBytes([](CArchive& ar) {
                 ar << GUID{} << GUID{} << BYTE(3) << BYTE(1) << LONG(0) << LONG(0) << LONG(1) << LONG(0x7FFFFFFF);
             }),
             StoredBytes([](CArchive& ar) {
                 // Twenty bodies without parameters, each ending in a 1 that announces a chained
                 // use, so the reader goes one level deeper per body.
                 for (int i = 0; i < 20; ++i) ar << GUID{} << GUID{} << BYTE(3) << BYTE(1) << LONG(0) << LONG(0) << LONG(0) << LONG(1);
             })}) {
        RefPtr<EffectUse> reader = new EffectUse;
        EXPECT_THROW(ReadBytes(damaged, [&](CArchive& ar) { reader->SerializeBody(ar, 0); }), CArchiveException);
    }
}

TEST(EffectList, DropsUsesOfUnknownTypesAndBoundsItsCount) {
    std::vector<uint8_t> list = StoredBytes([](CArchive& ar) {
        ar << LONG(1);
        RefPtr<EffectUse> use = UseOf({COleVariant(LONG(1))});
        use->SerializeBody(ar, 0);
    });
    EffectList effects;
    ReadBytes(list, [&](CArchive& ar) { effects.Serialize(ar); });
    EXPECT_EQ(effects.GetCount(), 0) << "no type is registered for it";
    EffectList huge;
    EXPECT_THROW(ReadBytes(StoredBytes([](CArchive& ar) { ar << LONG(-1); }), [&](CArchive& ar) { huge.Serialize(ar); }),
                 CArchiveException);
}

TEST(EffectList, AClipWithEffectsOfAnUnknownKindStillLoads) {
    RefPtr<Clip> clip = new Clip(new Asset("/v/a.avi", 0, 100), 0, 0);
    clip->GetEffectList(true)->Append(UseOf({COleVariant(LONG(3))}).Get());
    std::vector<uint8_t> bytes = StoredBytes([&](CArchive& ar) { clip->Serialize(ar); });
    RefPtr<Clip> back = new Clip;
    ReadBytes(bytes, [&](CArchive& ar) { back->Serialize(ar); });
    EXPECT_EQ(back->GetSourceDuration(), 100);
    EXPECT_TRUE(back->GetEffectList() == nullptr || back->GetEffectList()->GetCount() == 0);
}

TEST(EffectList, SetsValuesAndFitsEasesToTheClip) {
    EffectList list;
    RefPtr<EffectUse> use = UseOf({COleVariant(LONG(1)), COleVariant(LONG(2))});
    use->SetPresetName("Warm");
    list.Append(use.Get());
    // Starts at -1 so that both 0 and 1 must have been written by SetValue.
    int cleared = -1;
    list.SetValue(*use, nullptr, 1, COleVariant(LONG(2)), &cleared);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(use->GetPresetName(), "Warm") << "an unchanged value keeps the preset";
    list.SetValue(*use, nullptr, 1, COleVariant(LONG(5)), &cleared);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(use->GetPresetName(), "");
    EXPECT_EQ(use->GetParamAt(1)->GetVariant()->lVal, 5);
    // High bits in the index pick something other than the value: 0x80000000 sets the enabled
    // state, here to off, and 0x10000000 with index 1 marks parameter 1 as eased.
    list.SetValue(*use, nullptr, int32_t(0x80000000), COleVariant(LONG(0)), nullptr);
    EXPECT_FALSE(use->IsEnabled());
    list.SetValue(*use, nullptr, 0x10000000 | 1, COleVariant(LONG(1)), nullptr);
    EXPECT_TRUE(use->GetParamAt(1)->GetFlags() & EffectParam::kEased);
    EXPECT_THROW(list.SetValue(*use, nullptr, 7, COleVariant(LONG(1)), nullptr), std::invalid_argument);

    use->SetEaseIn(8);
    use->SetEaseOut(6);
    // 8 + 6 = 14 exceeds 10 by 4, and the ease-in gives way first: 8 - 4 = 4, with the ease-out
    // left at 6.
    list.FitEaseToDuration(10, true);
    EXPECT_EQ(use->GetEaseIn(), 4);
    EXPECT_EQ(use->GetEaseOut(), 6);
    use->SetEaseIn(8);
    // Now the excess is 14 - 5 = 9. The ease-in takes 8 of it and reaches 0, and the ease-out
    // takes the last 1, going from 6 to 5.
    list.FitEaseToDuration(5, true);
    EXPECT_EQ(use->GetEaseIn(), 0);
    EXPECT_EQ(use->GetEaseOut(), 5);

    list.Append(UseOf({}).Get());
    EXPECT_EQ(list.Move(0, 1), S_OK);
    EXPECT_EQ(list.GetAt(1), use.Get());
    EXPECT_EQ(list.Move(1, 1), E_FAIL);
    EXPECT_EQ(list.RemoveAt(5), E_FAIL);
    EffectList copy(list, EffectList::kAll);
    EXPECT_TRUE(copy.IsEqual(list));
    EXPECT_NE(copy.GetAt(1), list.GetAt(1)) << "uses are copied, not shared";
}


TEST(EffectList, FindsTheAnalysisItLacksAndMarksWhatItUses) {
    constexpr GUID kMotion{0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
    MetadataManager& store = *GetMetadataManager();
    // The store is shared across the process, so records left by other tests could satisfy the
    // search.
    store.DeleteAll();
    RefPtr<EffectList> effects = new EffectList;
    RefPtr<EffectUse> off = new EffectUse;
    off->SetAnalysisId(GUID{0x99, 0, 0, {}});
    off->SetEnabled(false);
    RefPtr<EffectUse> use = new EffectUse;
    RefPtr<EffectUse> analysis = new EffectUse;
    // The wanted id sits on a chained use, not on a list entry, so the search has to follow the
    // chain, and it reports that inner use.
    analysis->SetAnalysisId(kMotion);
    use->SetChained(analysis.Get());
    effects->Append(off.Get());
    effects->Append(use.Get());

    GUID missing{};
    EffectUse* missing_use = nullptr;
    EXPECT_EQ(effects->FindMissingAnalysis("/media/a.avi", 10, 50, &missing, &missing_use), 1);
    EXPECT_EQ(missing, kMotion) << "a disabled use needs nothing";
    EXPECT_EQ(missing_use, analysis.Get());
    EXPECT_TRUE(effects->IsChanged());

    auto* record = new MetadataRecord;
    record->kind = kMotion;
    record->startFrame = 10;
    record->frameCount = 50;
    record->sourcePath = "/media/a.avi";
    store.AddRecord(record);
    EXPECT_EQ(effects->FindMissingAnalysis("/media/a.avi", 10, 50, &missing, &missing_use), 0);
    EXPECT_FALSE(effects->IsChanged());

    RefPtr<Asset> asset = new KindAsset(asset_type::kScene, "/media/a.avi", 0, 400);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track::kVideo1);
    clip->SetSourceDuration(50, false);
    // Raw mark-in 10 and duration 50 make the clip cover the record's range exactly.
    clip->SetRawMarkIn(10);
    store.ClearUsed();
    effects->MarkAnalysisInUse(*clip);
    EXPECT_EQ(store.CountUsed(), 1);
    clip->SetRawMarkIn(20);
    // Without this the mark from the first pass would remain and the count would stay 1.
    store.ClearUsed();
    effects->MarkAnalysisInUse(*clip);
    EXPECT_EQ(store.CountUsed(), 0) << "another range of the source";
    store.DeleteAll();
}

}  // namespace
}  // namespace fw::test
