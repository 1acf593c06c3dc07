#pragma once

// The calls that the sound cards' mixer back end makes into ALSA (the cards and their simple mixer
// elements), as one table. The program uses the system's library; another table stands in for the
// cards, so the back end runs unchanged above it. Each entry has the library's own signature and
// meaning.

#include <alsa/asoundlib.h>

namespace fw {

struct AlsaMixerLibrary {
    int (*card_next)(int* card);
    int (*card_get_name)(int card, char** name);

    int (*mixer_open)(snd_mixer_t** mixer, int mode);
    int (*mixer_attach)(snd_mixer_t* mixer, const char* name);
    int (*mixer_selem_register)(snd_mixer_t* mixer, struct snd_mixer_selem_regopt* options,
                                snd_mixer_class_t** classp);
    int (*mixer_load)(snd_mixer_t* mixer);
    int (*mixer_close)(snd_mixer_t* mixer);
    snd_mixer_elem_t* (*mixer_first_elem)(snd_mixer_t* mixer);
    snd_mixer_elem_t* (*mixer_elem_next)(snd_mixer_elem_t* elem);

    int (*mixer_selem_is_active)(snd_mixer_elem_t* elem);
    const char* (*mixer_selem_get_name)(snd_mixer_elem_t* elem);
    unsigned int (*mixer_selem_get_index)(snd_mixer_elem_t* elem);
    int (*mixer_selem_is_playback_mono)(snd_mixer_elem_t* elem);
    int (*mixer_selem_is_capture_mono)(snd_mixer_elem_t* elem);
    int (*mixer_selem_has_playback_volume)(snd_mixer_elem_t* elem);
    int (*mixer_selem_has_playback_switch)(snd_mixer_elem_t* elem);
    int (*mixer_selem_has_capture_volume)(snd_mixer_elem_t* elem);
    int (*mixer_selem_has_capture_switch)(snd_mixer_elem_t* elem);
    int (*mixer_selem_get_playback_volume_range)(snd_mixer_elem_t* elem, long* min, long* max);
    int (*mixer_selem_get_capture_volume_range)(snd_mixer_elem_t* elem, long* min, long* max);
    int (*mixer_selem_get_playback_volume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                           long* value);
    int (*mixer_selem_set_playback_volume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                           long value);
    int (*mixer_selem_get_capture_volume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                          long* value);
    int (*mixer_selem_set_capture_volume)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                          long value);
    int (*mixer_selem_get_playback_switch)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                           int* value);
    int (*mixer_selem_set_playback_switch_all)(snd_mixer_elem_t* elem, int value);
    int (*mixer_selem_get_capture_switch)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                          int* value);
    int (*mixer_selem_set_capture_switch_all)(snd_mixer_elem_t* elem, int value);
    int (*mixer_selem_has_capture_switch_exclusive)(snd_mixer_elem_t* elem);
    int (*mixer_selem_get_capture_group)(snd_mixer_elem_t* elem);

    int (*mixer_selem_is_enumerated)(snd_mixer_elem_t* elem);
    int (*mixer_selem_is_enum_capture)(snd_mixer_elem_t* elem);
    int (*mixer_selem_get_enum_items)(snd_mixer_elem_t* elem);
    int (*mixer_selem_get_enum_item_name)(snd_mixer_elem_t* elem, unsigned int item, size_t maxlen,
                                          char* name);
    int (*mixer_selem_get_enum_item)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                     unsigned int* item);
    int (*mixer_selem_set_enum_item)(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t channel,
                                     unsigned int item);
};

// The system's library.
const AlsaMixerLibrary& SystemAlsaMixerLibrary();
// The table in use; any thread.
const AlsaMixerLibrary& AlsaMixer();
// Replaces the table (it must outlive its use); null gives the system's back.
void SetAlsaMixerLibrary(const AlsaMixerLibrary* library);

}  // namespace fw
