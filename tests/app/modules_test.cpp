#include "app/modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_module.h"
#include "foundation/settings_fixture.h"
#include "platform/graph/graph.h"
#include "platform/object/guid.h"
#include "platform/system/registry.h"

namespace fw::test {
namespace {

// Where the demultiplexer's registration entry records the file that serves its filter.
const std::string kDemuxServerKey = "CLSID\\" + GuidToString(CLSID_TalverneMpegDemuxer) + "\\InprocServer32";

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The files below `root` that are settings databases, by the header each such file starts with.
std::vector<std::string> DatabasesUnder(const std::filesystem::path& root) {
    static constexpr char kHeader[] = "SQLite format 3";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        char start[sizeof kHeader] = {};
        std::ifstream(entry.path(), std::ios::binary).read(start, sizeof start);
        if (std::equal(start, start + sizeof start, kHeader))
            found.push_back(entry.path().string());
    }
    return found;
}

// Each start is a settings object loaded as the application loads it, then the module start.
class ModulesTest : public SettingsTest {
protected:
    bool Start() {
        Settings settings;
        settings.Load();
        return StartModules(settings);
    }
};

TEST_F(ModulesTest, NoTwoRecordsShareAFileName) {
    std::set<std::string> names;
    for (const ModuleRecord* module : ShippedModules()) {
        EXPECT_FALSE(module->file_name.empty());
        EXPECT_TRUE(names.insert(Lowered(module->file_name)).second) << module->file_name;
    }
}

TEST_F(ModulesTest, EveryListedModuleIsFoundByItsFileName) {
    EXPECT_TRUE(Start());
    for (const ModuleRecord* module : ShippedModules()) {
        const std::string name(module->file_name);
        SCOPED_TRACE(name);
        EXPECT_EQ(FindModule(name), module);
        EXPECT_EQ(FindModule("C:\\Program Files\\Framewell\\" + Lowered(name)), module);
        HMODULE library = LoadLibraryA(name.c_str());
        EXPECT_NE(library, nullptr);
        if (library != nullptr)
            FreeLibrary(library);
    }
}

TEST_F(ModulesTest, EveryClassCreatesThroughTheNormalPath) {
    ASSERT_TRUE(Start());
    for (const ModuleRecord* module : ShippedModules()) {
        for (const ClassEntry& entry : module->classes) {
            SCOPED_TRACE(std::string(module->file_name) + " " + std::string(entry.name));
            // Through the module that serves it, which is how a module reaches its own classes.
            IUnknown* object = nullptr;
            EXPECT_EQ(CreateInstance(module, entry.clsid, nullptr, IUnknown::kIid, reinterpret_cast<void**>(&object)),
                      S_OK);
            if (object != nullptr)
                object->Release();
            // Through the process's creation, which finds the first module that serves the class.
            object = nullptr;
            EXPECT_EQ(CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIid,
                                       reinterpret_cast<void**>(&object)),
                      S_OK);
            if (object != nullptr)
                object->Release();
        }
    }
}

TEST_F(ModulesTest, RegistersOnTheFirstStartOfEachVersion) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(ReadRaw(HKEY_CLASSES_ROOT, kDemuxServerKey, "")->Text(), std::string(demux::kModuleFileName));

    // A second start of the same version leaves the registrations as it finds them.
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, kDemuxServerKey.c_str()), LONG(ERROR_SUCCESS));
    EXPECT_TRUE(Start());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kDemuxServerKey));

    // The first start of a newer version registers again.
    WriteRawText(HKEY_LOCAL_MACHINE, Key("Install"), "Update Version", "100");
    EXPECT_TRUE(Start());
    EXPECT_EQ(ReadRaw(HKEY_CLASSES_ROOT, kDemuxServerKey, "")->Text(), std::string(demux::kModuleFileName));
    Settings settings;
    settings.Load();
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Key("Install"), "Update Version")->Text(),
              std::to_string(settings.GetUpdateVersion()));
}

// A start whose settings folder takes no file, started anyway, registers every module for the run:
// the MPEG decoder, whose module records its classes before its filters, is there to connect.
TEST_F(ModulesTest, AStartWithoutAWritableSettingsFolderRegistersEveryModule) {
    const std::string blocker = (_home.Root() / "not a folder").string();
    std::ofstream(blocker) << "a file where the settings' folder would be made";
    CloseRegistry();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
    EXPECT_TRUE(Start()) << "a module did not register";
    EXPECT_TRUE(RegistryInMemory());
    const auto filters = graph::FilterRecords(CLSID_LegacyAmFilterCategory);
    EXPECT_TRUE(std::any_of(filters.begin(), filters.end(),
                            [](const graph::FilterRecord& record) { return record.clsid == CLSID_TalverneMpeg2Decoder; }))
        << "the MPEG decoder is not registered";
    EXPECT_EQ(ReadRaw(HKEY_CLASSES_ROOT, kDemuxServerKey, "")->Text(), std::string(demux::kModuleFileName));
    CloseRegistry();
    // The settings stay in memory: no database was made anywhere else in the home, and the file in
    // the folder's way is as it was.
    EXPECT_EQ(DatabasesUnder(_home.Root()), std::vector<std::string>{});
    ASSERT_TRUE(std::filesystem::is_regular_file(blocker));
    std::ifstream kept(blocker);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a file where the settings' folder would be made");
}

}  // namespace
}  // namespace fw::test
