#pragma once

// The calls that the recorder back end makes into the optical-disc library (libburn), as one
// table. The program uses the system's library; another table stands in for the library and its
// drives, so the back end runs unchanged above it. Each entry has the library's own signature and
// meaning.

#include <libburn/libburn.h>

namespace fw::disc {

struct BurnLibrary {
    int (*initialize)();
    void (*finish)();
    int (*msgs_set_severities)(char* queue_severity, char* print_severity, char* print_id);
    int (*msgs_obtain)(char* minimum_severity, int* error_code, char msg_text[], int* os_errno,
                       char severity[]);

    int (*drive_scan)(burn::burn_drive_info* drive_infos[], unsigned int* n_drives);
    int (*drive_scan_and_grab)(burn::burn_drive_info* drive_infos[], char* adr, int load);
    int (*drive_get_adr)(burn::burn_drive_info* drive_info, char adr[]);
    int (*drive_info_forget)(burn::burn_drive_info* drive_info, int force);
    void (*drive_info_free)(burn::burn_drive_info drive_infos[]);
    void (*drive_release)(burn::burn_drive* drive, int eject);
    burn::burn_drive_status (*drive_get_status)(burn::burn_drive* drive, burn::burn_progress* p);
    void (*drive_cancel)(burn::burn_drive* drive);
    int (*drive_wrote_well)(burn::burn_drive* d);
    int (*drive_get_all_profiles)(burn::burn_drive* d, int* num_profiles, int profiles[64],
                                  char is_current[64]);
    void (*drive_set_speed)(burn::burn_drive* d, int read, int write);
    int (*drive_get_read_speed)(burn::burn_drive* d);
    int (*drive_get_write_speed)(burn::burn_drive* d);
    int (*drive_get_min_write_speed)(burn::burn_drive* d);
    int (*drive_get_start_end_lba)(burn::burn_drive* drive, int* start_lba, int* end_lba, int flag);
    burn::burn_disc* (*drive_get_disc)(burn::burn_drive* d);
    int (*read_data)(burn::burn_drive* d, off_t byte_address, char data[], off_t data_size, off_t* data_count,
                     int flag);

    burn::burn_disc_status (*disc_get_status)(burn::burn_drive* drive);
    int (*disc_get_profile)(burn::burn_drive* d, int* pno, char name[80]);
    off_t (*disc_available_space)(burn::burn_drive* d, burn::burn_write_opts* o);
    int (*disc_erasable)(burn::burn_drive* d);
    int (*disc_read_atip)(burn::burn_drive* drive);
    void (*disc_erase)(burn::burn_drive* drive, int fast);
    int (*precheck_write)(burn::burn_write_opts* o, burn::burn_disc* disc, char reasons[BURN_REASONS_LEN],
                          int silent);
    void (*disc_write)(burn::burn_write_opts* o, burn::burn_disc* disc);

    burn::burn_disc* (*disc_create)();
    void (*disc_free)(burn::burn_disc* d);
    int (*disc_add_session)(burn::burn_disc* d, burn::burn_session* s, unsigned int pos);
    burn::burn_session** (*disc_get_sessions)(burn::burn_disc* d, int* num);
    burn::burn_session* (*session_create)();
    void (*session_free)(burn::burn_session* s);
    int (*session_add_track)(burn::burn_session* s, burn::burn_track* t, unsigned int pos);
    burn::burn_track** (*session_get_tracks)(burn::burn_session* s, int* num);
    burn::burn_track* (*track_create)();
    void (*track_free)(burn::burn_track* t);
    void (*track_define_data)(burn::burn_track* t, int offset, int tail, int pad, int mode);
    int (*track_set_isrc_string)(burn::burn_track* t, char isrc[13], int flag);
    int (*track_set_index)(burn::burn_track* t, int index_number, unsigned int relative_lba, int flag);
    int (*track_set_pregap_size)(burn::burn_track* t, int size, int flag);
    int (*track_set_postgap_size)(burn::burn_track* t, int size, int flag);
    burn::burn_source_status (*track_set_source)(burn::burn_track* t, burn::burn_source* s);
    void (*track_get_entry)(burn::burn_track* t, burn::burn_toc_entry* entry);
    void (*source_free)(burn::burn_source* s);

    burn::burn_write_opts* (*write_opts_new)(burn::burn_drive* drive);
    void (*write_opts_free)(burn::burn_write_opts* opts);
    int (*write_opts_set_write_type)(burn::burn_write_opts* opts, burn::burn_write_types write_type,
                                     int block_type);
    int (*write_opts_set_leadin_text)(burn::burn_write_opts* opts, unsigned char* text_packs, int num_packs,
                                      int flag);
    void (*write_opts_set_mediacatalog)(burn::burn_write_opts* opts, unsigned char mediacatalog[13]);
    void (*write_opts_set_has_mediacatalog)(burn::burn_write_opts* opts, int has_mediacatalog);
    int (*write_opts_set_simulate)(burn::burn_write_opts* opts, int sim);
    int (*write_opts_set_underrun_proof)(burn::burn_write_opts* opts, int underrun_proof);
    void (*write_opts_set_stdio_fsync)(burn::burn_write_opts* opts, int rhythm);
};

// The system's library.
const BurnLibrary& SystemBurnLibrary();
// The table in use; any thread.
const BurnLibrary& Burn();
// Replaces the table (it must outlive its use); null gives the system's back. Not while a drive is
// held.
void SetBurnLibrary(const BurnLibrary* library);

}  // namespace fw::disc
