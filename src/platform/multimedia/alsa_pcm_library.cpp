/*
 * Selects at run time which set of ALSA PCM calls is used: a replacement table while one is set,
 * else the linked library's functions.
 */
#include "platform/multimedia/alsa_pcm_library.h"

#include <atomic>

namespace fw {
namespace {

// Filled by position in the struct's order; prepare, start and drop share one signature, so the
// compiler would not notice them exchanged.
const AlsaPcmLibrary kSystem{
    &snd_pcm_open,
    &snd_pcm_close,
    &snd_pcm_set_params,
    &snd_pcm_get_params,
    &snd_pcm_readi,
    &snd_pcm_recover,
    &snd_pcm_prepare,
    &snd_pcm_start,
    &snd_pcm_drop,
    &snd_pcm_info_malloc,
    &snd_pcm_info_free,
    &snd_pcm_info,
    &snd_pcm_info_get_name,
    &snd_pcm_status_malloc,
    &snd_pcm_status_free,
    &snd_pcm_status,
    &snd_pcm_status_get_state,
    &snd_pcm_status_get_trigger_htstamp,
    &snd_pcm_status_get_avail,
};

std::atomic<const AlsaPcmLibrary*> g_library{nullptr};

}  // namespace

const AlsaPcmLibrary& SystemAlsaPcmLibrary() {
    return kSystem;
}

const AlsaPcmLibrary& AlsaPcm() {
    const AlsaPcmLibrary* library = g_library.load();
    return library ? *library : kSystem;
}

void SetAlsaPcmLibrary(const AlsaPcmLibrary* library) {
    // Swaps the pointer only: a reference handed out earlier still leads to the former table.
    g_library = library;
}

}  // namespace fw
