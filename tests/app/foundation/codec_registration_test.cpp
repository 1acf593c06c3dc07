/*
 * Checks that Settings registers two video codecs in the machine-wide registry, including the
 * cases where a module is missing or a codec's key is already taken. PresentModule makes a module
 * count as present while a test runs, and the fixture captures the trace output. An existing
 * registration is left alone, so a test must set up its modules and registry values before it
 * calls the registration.
 */
#include "platform/object/module.h"
#include "platform/system/ini_file.h"
#include "platform/system/user_folders.h"
#include "settings_fixture.h"
#include "trace_capture.h"

namespace fw::test {
namespace {

const std::string kDrivers32 = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";

// A codec module present in the program, for as long as the test runs.
class PresentModule {
public:
    // The same record goes to both calls, so it is kept as a member for as long as the module is
    // registered.
    explicit PresentModule(const char* file_name) : _record{file_name, {}, {}} { RegisterModule(_record); }
    ~PresentModule() { UnregisterModule(_record); }

private:
    ModuleRecord _record;
};

class CodecRegistrationTest : public SettingsTest {
protected:
    std::string Trace() const { return _trace.Text(); }

    // Captures from the fixture's construction on, so a test that expects an empty trace covers
    // Loaded() as well.
    TraceCapture _trace;
};

TEST_F(CodecRegistrationTest, PresentCodecsAreRegisteredInTheDriverTables) {
    PresentModule planar("PlanarCodec.dll");
    Settings& settings = Loaded();
    EXPECT_FALSE(settings.RegisterCodecs());  // the other codec is missing
    // One missing codec makes the overall result false but does not keep the other from being
    // registered. The first three tables are keyed by VIDC.I420, while drivers.desc is keyed by
    // the file name. The registry holds the bare file name, whereas the trace shows the full path.
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kDrivers32, "VIDC.I420")->Text(), "PlanarCodec.dll");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows NT\\CurrentVersion\\Userinstallable.drivers", "VIDC.I420")
                  ->Text(),
              "PlanarCodec.dll");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\related.desc",
                      "VIDC.I420")
                  ->Text(),
              "Talverne Codec");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc",
                      "PlanarCodec.dll")
                  ->Text(),
              "Talverne Codec");
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kDrivers32, "VIDC.ROZ1"));
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Settings::RegisterCodec(), Codec " + settings.GetProgramFolder() +
                         "tlvnroz1.dll not found!\n"),
              std::string::npos);
    EXPECT_NE(
        trace.find("Registering Codec: " + settings.GetProgramFolder() + "PlanarCodec.dll, Talverne Codec\n"),
        std::string::npos);
}

TEST_F(CodecRegistrationTest, AnyRegistrationUnderTheKeyCountsAsPresent) {
    // No module is present here. A value under the codec's key is enough, even one naming another
    // file, and it is not overwritten.
    WriteRawText(HKEY_LOCAL_MACHINE, kDrivers32, "VIDC.ROZ1", "other.dll");
    WriteRawText(HKEY_LOCAL_MACHINE, kDrivers32, "VIDC.I420", "PlanarCodec.dll");
    Settings& settings = Loaded();
    EXPECT_TRUE(settings.RegisterCodecs());
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, kDrivers32, "VIDC.ROZ1")->Text(), "other.dll");
    EXPECT_EQ(Trace(), "");
}

TEST_F(CodecRegistrationTest, TheLegacyFormAlsoWritesTheProfileFile) {
    PresentModule roz1("tlvnroz1.dll");
    Settings& settings = Loaded();
    // Passing false picks the layout with a separate key for the codec, plus an entry in the
    // Drivers32 section of System.ini.
    EXPECT_TRUE(settings.RegisterRoz1Codec(false));
    const std::string key = "System\\CurrentControlSet\\control\\MediaResources\\icm\\VIDC.ROZ1";
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, key, "Driver")->Text(), "tlvnroz1.dll");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, key, "Description")->Text(), "Talverne ROZ1 32-bit AVI Codec");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, key, "FriendlyName")->Text(), "Talverne ROZ1 32-bit AVI Codec");
    const IniFile system_ini(GetUserFolder(UserFolder::kConfig) + "/System.ini");
    EXPECT_EQ(system_ini.GetString("Drivers32", "VIDC.ROZ1", ""), "tlvnroz1.dll");
    // Registered now: a second run writes nothing more.
    EXPECT_TRUE(settings.RegisterRoz1Codec(false));
}

}  // namespace
}  // namespace fw::test
