#include "disc/access/burn_library.h"

#include <atomic>

namespace fw::disc {
namespace {

using namespace burn;

const BurnLibrary kSystem{
    &burn_initialize,
    &burn_finish,
    &burn_msgs_set_severities,
    &burn_msgs_obtain,
    &burn_drive_scan,
    &burn_drive_scan_and_grab,
    &burn_drive_get_adr,
    &burn_drive_info_forget,
    &burn_drive_info_free,
    &burn_drive_release,
    &burn_drive_get_status,
    &burn_drive_cancel,
    &burn_drive_wrote_well,
    &burn_drive_get_all_profiles,
    &burn_drive_set_speed,
    &burn_drive_get_read_speed,
    &burn_drive_get_write_speed,
    &burn_drive_get_min_write_speed,
    &burn_drive_get_start_end_lba,
    &burn_drive_get_disc,
    &burn_read_data,
    &burn_disc_get_status,
    &burn_disc_get_profile,
    &burn_disc_available_space,
    &burn_disc_erasable,
    &burn_disc_read_atip,
    &burn_disc_erase,
    &burn_precheck_write,
    &burn_disc_write,
    &burn_disc_create,
    &burn_disc_free,
    &burn_disc_add_session,
    &burn_disc_get_sessions,
    &burn_session_create,
    &burn_session_free,
    &burn_session_add_track,
    &burn_session_get_tracks,
    &burn_track_create,
    &burn_track_free,
    &burn_track_define_data,
    &burn_track_set_isrc_string,
    &burn_track_set_index,
    &burn_track_set_pregap_size,
    &burn_track_set_postgap_size,
    &burn_track_set_source,
    &burn_track_get_entry,
    &burn_source_free,
    &burn_write_opts_new,
    &burn_write_opts_free,
    &burn_write_opts_set_write_type,
    &burn_write_opts_set_leadin_text,
    &burn_write_opts_set_mediacatalog,
    &burn_write_opts_set_has_mediacatalog,
    &burn_write_opts_set_simulate,
    &burn_write_opts_set_underrun_proof,
    &burn_write_opts_set_stdio_fsync,
};

std::atomic<const BurnLibrary*> g_library{nullptr};

}  // namespace

const BurnLibrary& SystemBurnLibrary() {
    return kSystem;
}

const BurnLibrary& Burn() {
    const BurnLibrary* library = g_library.load();
    return library ? *library : kSystem;
}

void SetBurnLibrary(const BurnLibrary* library) {
    g_library = library;
}

}  // namespace fw::disc
