// `burn IMAGE RECORDER`: writes a disc image through the disc access layer onto a recorder:
// `sim:MEDIUM` (the simulated recorder with a blank medium of that kind; prints the path of the
// file that holds the written disc) or `stdio:FILE` (the real back end's file drive).
// `copy IN OUT`: the disc copier, image to image; OUT's extension chooses the format (.iso a plain
// ISO image, .cue a cue sheet with BIN data, anything else the layer's own format).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "disc/access/burn_device_manager.h"
#include "disc/access/disc_builder.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "platform/object/utf.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"
#include "support/simulated_recorder.h"

namespace fw::probe {
namespace {

using namespace fw::disc;

// The layer's own text for the failure: a sentence where its exception carries only the code.
std::string Describe(HRESULT hr) {
    try {
        OleCheck(hr);
    } catch (const VornException& error) {
        return DescribeDiscResult(hr, error.Reason);
    } catch (const std::exception& error) {
        const std::string text = error.what();
        if (text.empty() || text.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            return DescribeDiscResult(hr);
        return text;
    }
    return "no error";
}

// `what` is the operation on the files `from` and `to`; it leads the layer's text unless that names
// either file already.
void RunCopy(IDisc* source, IDisc* destination, const std::string& what, const std::string& from,
             const std::string& to) {
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(source);
    copier->put_DstDisc(destination);
    const HRESULT hr = copier->Start();
    if (FAILED(hr)) {
        const std::string why = Describe(hr);
        if (why.find(from) != std::string::npos || why.find(to) != std::string::npos)
            throw ProbeError(why);
        throw ProbeError("cannot " + what + " " + from + " onto " + to + ": " + why);
    }
}

ComPtr<TImageDisc> ImageFor(const std::string& path) {
    ComPtr<TImageDisc> disc(new TImageDisc);
    disc->FileName = path;
    return disc;
}

// The file of a `stdio:FILE` drive is burnt as a made file, put in place when the burn has ended
// well, so that a burn that fails leaves an older file as it was and no part of the disc; a device
// is burnt as it is. Messages name FILE, not the temporary.
class StdioFile {
public:
    explicit StdioFile(const std::string& path) : _path(path) {
        try {
            _made = std::make_unique<MadeFile>(path, true);
        } catch (const ProbeError&) {
            // Where no file can be made beside it the drive is named as given, and the back end says
            // it finds no recorder there; an older file is not to be burnt over in place.
            struct stat existing {};
            if (::lstat(path.c_str(), &existing) == 0) throw;
        }
    }

    std::string Drive() const { return "stdio:" + WritePath(); }
    std::string Named(std::string text) const {
        const std::string written = WritePath();
        if (written == _path) return text;
        for (size_t at; (at = text.find(written)) != std::string::npos;) text.replace(at, written.size(), _path);
        return text;
    }
    void Commit() {
        if (_made) _made->Commit();
    }

private:
    std::string WritePath() const { return _made ? _made->WritePath() : _path; }

    std::string _path;
    std::unique_ptr<MadeFile> _made;
};

void Burn(std::span<const std::string> args) {
    if (args.size() != 2)
        throw ProbeError("usage: burn IMAGE RECORDER");
    const std::string& recorder = args[1];
    ComPtr<IDiscMgr> manager;
    std::string written;
    std::unique_ptr<StdioFile> stdio_file;
    // A burn that fails leaves no disc file behind.
    struct RemoveUnlessBurnt {
        std::string path;
        ~RemoveUnlessBurnt() {
            if (!path.empty())
                ::unlink(path.c_str());
        }
    } unwritten;
    if (recorder.rfind("sim:", 0) == 0) {
        test::SimulatedMedium medium;
        if (!test::ParseMedium(recorder.substr(4), &medium))
            throw ProbeError("unknown medium " + recorder.substr(4));
        std::string name = (std::filesystem::temp_directory_path() / "fw-simulated-disc-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            throw ProbeError("cannot make the simulated disc's file");
        ::close(fd);
        written = name;
        unwritten.path = name;
        ComPtr<test::SimulatedDrive> drive(new test::SimulatedDrive("/dev/sim0", written));
        drive->Insert(medium);
        ComPtr<test::SimulatedDeviceManager> simulated(new test::SimulatedDeviceManager);
        simulated->Add(drive.Detach());
        manager = simulated.Get();
    } else if (recorder.rfind("stdio:", 0) == 0) {
        RefuseOutputsOverInputs({args[0]}, {recorder.substr(6)});
        stdio_file = std::make_unique<StdioFile>(recorder.substr(6));
        manager = CreateBurnDeviceManager({stdio_file->Drive()});
    } else {
        throw ProbeError("RECORDER is sim:MEDIUM or stdio:FILE");
    }
    const auto named = [&](const std::string& text) { return stdio_file ? stdio_file->Named(text) : text; };
    {
        ComPtr<TDiscBuilder> builder(new TDiscBuilder);
        try {
            builder->InitializeWith(manager.Get(), ditAny);
        } catch (const std::exception& error) {
            const std::string said = named(error.what());
            throw ProbeError(said.rfind("no recorder", 0) == 0 ? said : "no recorder: " + said);
        }
        if (builder->Devices().empty())
            throw ProbeError("no recorder at " + recorder);
        auto source = ImageFor(args[0]);
        try {
            RunCopy(source.Get(), static_cast<IDisc*>(builder->Devices()[0]->OpenDeviceDisc().Get()), "burn",
                    args[0], recorder);
        } catch (const ProbeError& error) {
            throw ProbeError(named(error.what()));
        }
    }
    // The drive lets its file go before the file is put in place.
    manager = nullptr;
    if (stdio_file) stdio_file->Commit();
    unwritten.path.clear();
    if (!written.empty())
        std::printf("%s\n", written.c_str());
}

void Copy(std::span<const std::string> args) {
    if (args.size() != 2)
        throw ProbeError("usage: copy IN OUT");
    auto source = ImageFor(args[0]);
    auto destination = ImageFor(args[1]);
    if (HasExt(args[1], ".iso"))
        destination->Format = difISO;
    else if (HasExt(args[1], ".cue"))
        destination->Format = difCUE_BIN;
    RunCopy(source.Get(), destination.Get(), "copy", args[0], args[1]);
}

const ProbeCommand kBurn{"burn", "IMAGE RECORDER", &Burn};
const ProbeCommand kCopy{"copy", "IN OUT", &Copy};

}  // namespace
}  // namespace fw::probe
