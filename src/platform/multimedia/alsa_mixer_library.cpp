/*
 * Keeps one process-wide pointer to the ALSA mixer table in use and hands out that table, or the
 * one bound to the linked library while the pointer is null.
 */
#include "platform/multimedia/alsa_mixer_library.h"

#include <atomic>

namespace fw {
namespace {

// Entries are matched to the struct's members by position, so both lists must keep one order; two
// neighbours with the same signature, such as the playback and capture mono tests, would still
// compile if swapped.
const AlsaMixerLibrary kSystem{
    &snd_card_next,
    &snd_card_get_name,
    &snd_mixer_open,
    &snd_mixer_attach,
    &snd_mixer_selem_register,
    &snd_mixer_load,
    &snd_mixer_close,
    &snd_mixer_first_elem,
    &snd_mixer_elem_next,
    &snd_mixer_selem_is_active,
    &snd_mixer_selem_get_name,
    &snd_mixer_selem_get_index,
    &snd_mixer_selem_is_playback_mono,
    &snd_mixer_selem_is_capture_mono,
    &snd_mixer_selem_has_playback_volume,
    &snd_mixer_selem_has_playback_switch,
    &snd_mixer_selem_has_capture_volume,
    &snd_mixer_selem_has_capture_switch,
    &snd_mixer_selem_get_playback_volume_range,
    &snd_mixer_selem_get_capture_volume_range,
    &snd_mixer_selem_get_playback_volume,
    &snd_mixer_selem_set_playback_volume,
    &snd_mixer_selem_get_capture_volume,
    &snd_mixer_selem_set_capture_volume,
    &snd_mixer_selem_get_playback_switch,
    &snd_mixer_selem_set_playback_switch_all,
    &snd_mixer_selem_get_capture_switch,
    &snd_mixer_selem_set_capture_switch_all,
    &snd_mixer_selem_has_capture_switch_exclusive,
    &snd_mixer_selem_get_capture_group,
    &snd_mixer_selem_is_enumerated,
    &snd_mixer_selem_is_enum_capture,
    &snd_mixer_selem_get_enum_items,
    &snd_mixer_selem_get_enum_item_name,
    &snd_mixer_selem_get_enum_item,
    &snd_mixer_selem_set_enum_item,
};

std::atomic<const AlsaMixerLibrary*> g_library{nullptr};

}  // namespace

const AlsaMixerLibrary& SystemAlsaMixerLibrary() {
    return kSystem;
}

const AlsaMixerLibrary& AlsaMixer() {
    // A single load into a local keeps the null test and the dereference on the same pointer, even
    // if another thread replaces the table in between.
    const AlsaMixerLibrary* library = g_library.load();
    return library ? *library : kSystem;
}

void SetAlsaMixerLibrary(const AlsaMixerLibrary* library) {
    g_library = library;
}

}  // namespace fw
