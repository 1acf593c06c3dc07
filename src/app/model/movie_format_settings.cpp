// The settings' stored movie formats: loaded into a movie format and saved from one. They are
// defined beside the format, which the settings do not know; the stored form itself is read and
// written with the other output settings.

#include "app/foundation/settings.h"
#include "app/foundation/settings_sections.h"
#include "app/model/movie_format.h"

namespace fw {

using namespace settings_section;

// The caller's section name alone decides which stored form is used. The movie, MPEG and disc
// loaders all come through here, then lay their separately kept values over the result.
void Settings::LoadMovieFormat(const std::string& section, MovieFormat& format) {
    format.ApplyForm(ReadMovieFormatForm(section));
}

void Settings::SaveMovieFormat(const std::string& section, const MovieFormat& format) {
    WriteMovieFormatForm(section, format.ToForm());
}

// The stored form goes in first, so the current video standard and the output file name replace
// whatever it brought. The name is set after the first-load write and so is not part of that
// write.
void Settings::LoadMakeMovieFormat(MovieFormat& format) {
    LoadMovieFormat(kMakeMovie, format);
    format.SetVideoStandard(_video_standard);
    // The standard is already set here, so the form written on the first load carries it. Later
    // loads through this object write nothing back.
    if (_first_make_movie_load) {
        _first_make_movie_load = false;
        SaveMovieFormat(kMakeMovie, format);
    }
    format.SetName(GetMovieOutputFile());
}

void Settings::SaveMakeMovieFormat(const MovieFormat& format) {
    SaveMovieFormat(kMakeMovie, format);
    SetMovieOutputFile(format.GetName());
}

// Fills the MPEG section once; a non-zero flag makes later calls return at once.
// LoadMakeMpegFormat calls it before reading, so the section holds a form by then.
void Settings::InitializeMakeMpeg() {
    if (GetMakeMpegInitialized() != 0)
        return;
    // The custom preset takes its values from this very section, which holds none yet: it starts
    // from the first preset.
    const int preset_number = GetMpegPreset();
    MovieFormat format;
    // Numbers from 1 to kCustomPreset - 1 are used as they are. Zero, a negative number,
    // kCustomPreset itself and anything above it become 1.
    format.SetMpegFormat(preset_number >= 1 && preset_number < MovieFormat::kCustomPreset ? preset_number : 1);
    const MovieFormatForm preset = format.ToForm();
    SetMakeMpegInitialized(1);
    WriteMovieFormatForm(kMakeMpeg, preset);
    // The type is also kept outside the section, and LoadMakeMpegFormat lets that copy win, so it
    // must agree with the preset just written.
    SetMpegType(preset.mpeg_type);
    SetMpegOutputFile(GetMpegOutputFile());
}

void Settings::LoadMakeMpegFormat(MovieFormat& format) {
    InitializeMakeMpeg();
    LoadMovieFormat(kMakeMpeg, format);
    if (_first_make_mpeg_load) {
        _first_make_mpeg_load = false;
        format.SetVideoStandard(_video_standard);
        SaveMovieFormat(kMakeMpeg, format);
    }
    format.SetMpegType(GetMpegType());
    format.SetName(GetMpegOutputFile());
    // On later loads this is the only call that sets the standard. Coming last, it overrides the
    // stored form.
    format.SetVideoStandard(_video_standard);
}

void Settings::SaveMakeMpegFormat(const MovieFormat& format) {
    SaveMovieFormat(kMakeMpeg, format);
    SetMpegType(format.GetMpegType());
    SetMpegOutputFile(format.GetName());
}

void Settings::InitializeMakeDisc() {
    if (GetMakeDiscInitialized() != 0)
        return;
    MovieFormat format;
    format.SetDiscFormat(MovieFormat::kVcd);
    SetMakeDiscInitialized(1);
    WriteMovieFormatForm(kMakeDisc, format.ToForm());
}

void Settings::LoadMakeDiscFormat(MovieFormat& format) {
    InitializeMakeDisc();
    LoadMovieFormat(kMakeDisc, format);
    // Only the first load imposes the current standard and stores it; later loads return what the
    // section holds.
    if (_first_make_disc_load) {
        _first_make_disc_load = false;
        format.SetVideoStandard(_video_standard);
        SaveMovieFormat(kMakeDisc, format);
    }
}

void Settings::SaveMakeDiscFormat(const MovieFormat& format) {
    SaveMovieFormat(kMakeDisc, format);
}

// The form is read into a local, so a failed read returns false and leaves the caller's format as
// it was.
bool Settings::LoadCaptureFormat(MovieFormat& format) {
    MovieFormatForm form;
    if (!ReadCaptureForm(kCapture, form))
        return false;
    format.ApplyForm(form);
    return true;
}

bool Settings::LoadCaptureMpegFormat(MovieFormat& format) {
    MovieFormatForm form;
    if (!ReadCaptureForm(kCaptureMpeg, form))
        return false;
    format.ApplyForm(form);
    return true;
}

void Settings::SaveCaptureFormat(const MovieFormat& format) {
    const MovieFormatForm form = format.ToForm();
    // The search is case-sensitive: a compression name containing "MPEG" goes to kCaptureMpeg,
    // while "mpeg" or an empty name goes to kCapture.
    WriteMovieFormatForm(form.video_compression.find("MPEG") != std::string::npos ? kCaptureMpeg : kCapture, form);
}

}  // namespace fw
