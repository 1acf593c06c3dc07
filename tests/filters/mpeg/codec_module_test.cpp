// The codec module's shell: what registration writes, and which libraries the bindings pick.

#include "filters/mpeg/codec_module.h"

#include <gtest/gtest.h>

#include "common/interfaces/mpeg_codec.h"
#include "components/colour/colour_module.h"
#include "graph_fixtures.h"
#include "platform/graph/graph.h"
#include "platform/system/registry.h"

namespace fw::mpeg {
namespace {

// The tests compare this address to see which entry was bound; the result plays no part.
int32_t FakeConvert(const FrameDescriptor*, const FrameDescriptor*, int32_t) { return 0; }
int32_t FakeFrameSize(FrameDescriptor*, uint32_t*) { return 0; }
int FakeCheck(const char*, int) { return 1; }
int FakeActive() { return 1; }

// Offers a frame size entry but no conversion, so a module with this table can be loaded and still
// has to be passed over.
const NamedEntry kWithoutConversion[] = {{"CSCFrameSize", reinterpret_cast<FARPROC>(&FakeFrameSize)}};
const NamedEntry kWithConversion[] = {{"Huewright", reinterpret_cast<FARPROC>(&FakeConvert)}};
const ModuleRecord kTintwellLacking{"Tintwell.dll", {}, kWithoutConversion};
const ModuleRecord kChromixDebug{"ChromixD.dll", {}, kWithConversion};
// There is no print entry in this table, which is why LogPrintEntry is expected to be null after a
// successful bind.
const NamedEntry kLogEntries[] = {{"LOG_SetCheck", reinterpret_cast<FARPROC>(&FakeCheck)},
                                  {"LOG_IsActive", reinterpret_cast<FARPROC>(&FakeActive)}};
const ModuleRecord kLog{"tlvnLog.dll", {}, kLogEntries};

// Only the given converter modules are present for the length of a test.
struct OnlyConverters {
    // ColourModule is taken out first so that it cannot answer in place of the listed modules; a
    // test that wants it lists it. The bindings are reset last, because an answer kept from an
    // earlier test would hide the new set. Only pointers are kept, so the records must outlive
    // this object.
    explicit OnlyConverters(std::initializer_list<const ModuleRecord*> modules) : _modules(modules) {
        UnregisterModule(colour::ColourModule());
        for (const ModuleRecord* module : _modules) RegisterModule(*module);
        ResetBindingsForTest();
    }
    ~OnlyConverters() {
        for (const ModuleRecord* module : _modules) UnregisterModule(*module);
        // Drops the bound entries once their modules are gone, so the next test binds afresh.
        ResetBindingsForTest();
    }
    std::vector<const ModuleRecord*> _modules;
};

TEST(CodecModule, BindsTheFirstConverterThatHasTheConversionEntry) {
    {
        OnlyConverters none({});
        EXPECT_EQ(BindColorConverter(), 0);
        EXPECT_FALSE(ColorConverterAvailable());
        EXPECT_EQ(Converter().convert, nullptr);
        // A later call tries again.
        RegisterModule(kChromixDebug);
        // No reset comes between the two calls, so a failed search for a converter must not be
        // remembered. The log library behaves the other way round.
        EXPECT_EQ(BindColorConverter(), 1);
        // This module was registered by hand and is unknown to the guard, so it has to be removed
        // here, or it would still be present in the next block.
        UnregisterModule(kChromixDebug);
    }
    {
        // The first file loads but lacks the entry; the fourth gives it.
        OnlyConverters some({&kTintwellLacking, &kChromixDebug});
        EXPECT_EQ(BindColorConverter(), 1);
        EXPECT_EQ(Converter().convert, &FakeConvert);
        // Tintwell does have CSCFrameSize, but all entries come from the module that was picked,
        // so a gap in ChromixD is not filled from another one.
        EXPECT_EQ(Converter().frame_size, nullptr);
    }
    {
        OnlyConverters real({&colour::ColourModule()});
        EXPECT_EQ(BindColorConverter(), 1);
        EXPECT_NE(Converter().frame_size, nullptr);
        EXPECT_NE(Converter().yuv_to_rgb, nullptr);
    }
}

TEST(CodecModule, TheLogLibraryIsBoundOncePerProcess) {
    ResetBindingsForTest();
    EXPECT_EQ(BindLogLibrary(), 0);
    RegisterModule(kLog);
    // The module is present now, but the earlier 0 is kept, unlike with the converter. Only the
    // reset below makes a new search possible.
    EXPECT_EQ(BindLogLibrary(), 0);  // the first answer stands
    ResetBindingsForTest();
    EXPECT_EQ(BindLogLibrary(), 1);
    EXPECT_EQ(LogCheckEntry(), &FakeCheck);
    // A missing print entry does not make the bind fail: it still returned 1 above.
    EXPECT_EQ(LogPrintEntry(), nullptr);
    UnregisterModule(kLog);
    // The reset follows the removal, so no later test in this process sees entries of kLog.
    ResetBindingsForTest();
}

TEST(CodecModule, ProcSlotAnswersTheSameNameFromItsCache) {
    RegisterModule(kChromixDebug);
    CHoldDLL holder;
    ASSERT_TRUE(holder.Load("ChromixD.dll"));
    ProcSlot slot;
    static const char* name = "Huewright";
    EXPECT_EQ(slot.Find(holder, name), reinterpret_cast<FARPROC>(&FakeConvert));
    // With the library released there is nothing left to look the name up in, so the second Find
    // can only answer from the slot.
    holder.Free();
    EXPECT_EQ(slot.Find(holder, name), reinterpret_cast<FARPROC>(&FakeConvert));
    // A different name must not get the cached entry, and the empty holder has none to give.
    EXPECT_EQ(slot.Find(holder, "CSCFrameSize"), nullptr);
    UnregisterModule(kChromixDebug);
}

TEST(CodecModule, RegistersItsFiltersOnceInItsCategoryAndRemovesThem) {
    test::RegisterModules();
    // Comes after RegisterModules, so ColourModule is out whatever that call registered.
    OnlyConverters none({});
    ASSERT_EQ(S_OK, DllRegisterServer());
    // Registering twice must leave the same six records and not twelve; the count below shows it.
    ASSERT_EQ(S_OK, DllRegisterServer());
    const auto records = graph::FilterRecords(CLSID_TalverneAuxiliaryFilters);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].name, u"Talverne MPEG 2 Decoder");
    EXPECT_EQ(records[0].merit, kAuxiliaryMerit);
    ASSERT_EQ(records[0].pins.size(), 2u);
    EXPECT_EQ(records[0].pins[0].types.size(), 7u);
    EXPECT_EQ(records[0].pins[1].types.size(), 12u);
    EXPECT_EQ(records[1].name, u"Talverne MPEG Layer-1/2 Audio Decoder");
    EXPECT_EQ(records[2].name, u"Talverne MPEG Layer-2 Audio Encoder");
    EXPECT_EQ(records[3].name, u"Talverne MPEG 2 Encoder");
    EXPECT_EQ(records[4].name, u"Talverne MPEG 2 Multiplexer");
    EXPECT_EQ(records[5].name, u"Talverne MCE Multiplexer");
    EXPECT_EQ(records[4].pins.size(), 3u);
    bool in_standard_category = false;
    for (const auto& record : graph::FilterRecords(CLSID_LegacyAmFilterCategory)) {
        // The decoder is listed in the standard category as well, with its own merit. The flag
        // stays false if the class is absent, and also if its merit is another one.
        if (record.clsid == CLSID_TalverneMpaDecoder) in_standard_category = record.merit == 0x400000;
    }
    EXPECT_TRUE(in_standard_category);
    HKEY key = nullptr;
    // The class key of a property page stands for the COM registration; the same path is opened
    // again at the end, when it must be gone.
    const std::string path = "CLSID\\" + GuidToString(CLSID_DecProp) + "\\InprocServer32";
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key));
    RegCloseKey(key);

    // The encoders are also found by their work, and the compressor lists find them by name.
    const auto only = [](REFCLSID category, REFCLSID clsid) {
        // Collects all matches instead of stopping at the first, so that the size checks also
        // catch an entry written twice.
        std::vector<graph::FilterRecord> found;
        for (const auto& record : graph::FilterRecords(category))
            if (record.clsid == clsid) found.push_back(record);
        return found;
    };
    const CLSID media_encoders = MakeGuid("{7D22E920-5CA9-4787-8C2B-A6779BD11781}");
    const CLSID media_multiplexers = MakeGuid("{236C9559-ADCE-4736-BF72-BAB34E392196}");
    // ASSERT and not EXPECT, because the next line indexes the result and must not run on an empty
    // vector.
    ASSERT_EQ(only(media_encoders, CLSID_TalverneMpeg2Encoder).size(), 1u);
    EXPECT_EQ(only(media_encoders, CLSID_TalverneMpeg2Encoder)[0].merit, 0x600000u);
    ASSERT_EQ(only(media_multiplexers, CLSID_TalverneMceMultiplexer).size(), 1u);
    ASSERT_EQ(only(CLSID_AudioCompressorCategory, CLSID_TalverneMpaEncoder).size(), 1u);
    EXPECT_EQ(only(CLSID_AudioCompressorCategory, CLSID_TalverneMpaEncoder)[0].name,
              u"Talverne MPEG Layer-2 Audio Encoder");
    ASSERT_EQ(only(CLSID_VideoCompressorCategory, CLSID_TalverneMpeg2Encoder).size(), 1u);
    EXPECT_EQ(only(CLSID_VideoCompressorCategory, CLSID_TalverneMpeg2Encoder)[0].pins.size(), 2u);
    const std::string capabilities = "CLSID\\" + GuidToString(media_encoders) + "\\Instance\\" +
                                     GuidToString(CLSID_TalverneMpeg2Encoder) + "\\Capabilities";
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CLASSES_ROOT, capabilities.c_str(), 0, KEY_READ, &key));
    // size goes in as the room in flag and comes back as the number of bytes read, so it must be
    // set before the query.
    DWORD flag = 0, type = 0, size = sizeof flag;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "{BB4FAA02-596C-4129-8FB3-74E75421FA02}", nullptr, &type,
                                             reinterpret_cast<BYTE*>(&flag), &size));
    EXPECT_EQ(flag, 1u);
    RegCloseKey(key);

    ASSERT_EQ(S_OK, DllUnregisterServer());
    EXPECT_TRUE(graph::FilterRecords(CLSID_TalverneAuxiliaryFilters).empty());
    EXPECT_TRUE(only(media_encoders, CLSID_TalverneMpeg2Encoder).empty());
    EXPECT_TRUE(only(media_multiplexers, CLSID_TalverneMceMultiplexer).empty());
    // Unregistering clears the module's own category and the two media ones but leaves the
    // compressor lists alone, so a later registration finds its entry there already.
    EXPECT_EQ(only(CLSID_AudioCompressorCategory, CLSID_TalverneMpaEncoder).size(), 1u) << "compressor entries stay";
    // The open is expected to fail, so there is no key to close afterwards.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key));
}

}  // namespace
}  // namespace fw::mpeg
