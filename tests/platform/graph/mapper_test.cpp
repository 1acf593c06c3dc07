// Registrations made through the mapper outlive the process: they are written to the registry and read
// back by the next run.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graph/graph.h"
#include "platform/system/registry.h"

namespace fw::graph {
namespace {

constexpr CLSID kSavedFilter{0x5A1E0101, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x77}};
constexpr CLSID kSavedCategory{0x5A1E0102, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x78}};

bool Has(REFCLSID category, REFCLSID clsid, FilterRecord* found = nullptr) {
    for (const FilterRecord& record : FilterRecords(category))
        if (record.clsid == clsid) {
            if (found)
                *found = record;
            return true;
        }
    return false;
}

// The registration of an earlier run, as the registry holds it, with one pin of one type.
void StoreEarlierRegistration(REFCLSID category, REFCLSID clsid, const std::string& instance) {
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + fw::GuidToString(category) + "\\Instance\\" + instance;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::string name = "Earlier Decoder", id = fw::GuidToString(clsid);
    RegSetValueEx(key, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()), DWORD(name.size() + 1));
    RegSetValueEx(key, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()), DWORD(id.size() + 1));
    const DWORD merit = MERIT_NORMAL;
    RegSetValueEx(key, "Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&merit), sizeof merit);
    std::vector<BYTE> data = {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (const GUID& guid : {MEDIATYPE_Video, MEDIASUBTYPE_YUY2})
        for (BYTE b : fw::GuidToBytes(guid))
            data.push_back(b);
    RegSetValueEx(key, "FilterData", 0, REG_BINARY, data.data(), DWORD(data.size()));
    RegCloseKey(key);
}

// The first look-up of a run that finds an earlier run's registration, as 0, or the number of the
// check that failed.
int FirstLookUpSeesTheEarlierRegistration() {
    constexpr CLSID kEarlierFilter{0x5A1E0103, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x79}};
    StoreEarlierRegistration(kSavedCategory, kEarlierFilter, fw::GuidToString(kEarlierFilter));
    FilterRecord record;
    const bool found = Has(kSavedCategory, kEarlierFilter, &record);
    RegDeleteTree(HKEY_CLASSES_ROOT, ("CLSID\\" + fw::GuidToString(kSavedCategory)).c_str());
    if (!found)
        return 1;
    if (record.name != u"Earlier Decoder")
        return 2;
    if (record.pins.size() != 1 ||
        record.pins[0].types != std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}})
        return 3;
    return 0;
}

// A graph's intelligent connection looks at the registrations without making a mapper first: what
// earlier runs registered must already be there (a second start found no decoder for a file that
// the first start had opened). The run is a process of its own: in this one, other tests have
// looked already.
TEST(FilterMapper, TheFirstLookUpOfARunSeesWhatEarlierRunsRegistered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FirstLookUpSeesTheEarlierRegistration()), ::testing::ExitedWithCode(0), "");
}

TEST(FilterMapper, ARegistrationSurvivesARestartAndAnUnregistrationToo) {
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                     mapper.ReleaseAndGetVoidAddress()));
    const REGPINTYPES in_types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}, {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
    const REGPINTYPES out_types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
    REGFILTERPINS2 pins[2]{};
    pins[0].nMediaTypes = 2;
    pins[0].lpMediaType = in_types;
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY;
    pins[1].nMediaTypes = 1;
    pins[1].lpMediaType = out_types;
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_NORMAL + 3;
    filter.cPins = 2;
    filter.rgPins2 = pins;
    ASSERT_EQ(S_OK, mapper->RegisterFilter(kSavedFilter, u"Saved Converter", nullptr, &kSavedCategory, u"saved one",
                                           &filter));

    // A new run has only what the registry kept.
    UnregisterFilterRecord(kSavedCategory, u"saved one");
    ASSERT_FALSE(Has(kSavedCategory, kSavedFilter));
    LoadFilterRegistrations();
    FilterRecord record;
    ASSERT_TRUE(Has(kSavedCategory, kSavedFilter, &record));
    EXPECT_EQ(u"Saved Converter", record.name);
    EXPECT_EQ(u"saved one", record.instance);
    EXPECT_EQ(DWORD(MERIT_NORMAL + 3), record.merit);
    ASSERT_EQ(2u, record.pins.size());
    EXPECT_FALSE(record.pins[0].output);
    EXPECT_EQ((std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_YUY2},
                                                   {MEDIATYPE_Video, MEDIASUBTYPE_UYVY}}),
              record.pins[0].types);
    EXPECT_TRUE(record.pins[1].output);
    EXPECT_TRUE(record.pins[1].many);

    // A damaged entry is skipped, never half read.
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + fw::GuidToString(kSavedCategory) + "\\Instance\\saved one";
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key));
    const BYTE cut[] = {2, 0, 0, 0, 9, 0, 0, 0};
    RegSetValueEx(key, "FilterData", 0, REG_BINARY, cut, sizeof cut);
    RegCloseKey(key);
    UnregisterFilterRecord(kSavedCategory, u"saved one");
    LoadFilterRegistrations();
    EXPECT_FALSE(Has(kSavedCategory, kSavedFilter));

    ASSERT_EQ(S_OK, mapper->RegisterFilter(kSavedFilter, u"Saved Converter", nullptr, &kSavedCategory, u"saved one",
                                           &filter));
    ASSERT_EQ(S_OK, mapper->UnregisterFilter(&kSavedCategory, u"saved one", kSavedFilter));
    LoadFilterRegistrations();
    EXPECT_FALSE(Has(kSavedCategory, kSavedFilter));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key));
}

}  // namespace
}  // namespace fw::graph
