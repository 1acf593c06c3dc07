#pragma once

// The calls that the sound input makes into ALSA's PCM interface, as one table. The program uses
// the system's library; another table stands in for the cards' capture devices, so the input runs
// unchanged above it. Each entry has the library's own signature and meaning.

#include <alsa/asoundlib.h>

namespace fw {

struct AlsaPcmLibrary {
    int (*open)(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode);
    int (*close)(snd_pcm_t* pcm);
    int (*set_params)(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned int channels,
                      unsigned int rate, int soft_resample, unsigned int latency);
    int (*get_params)(snd_pcm_t* pcm, snd_pcm_uframes_t* buffer_size, snd_pcm_uframes_t* period_size);
    snd_pcm_sframes_t (*readi)(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size);
    int (*recover)(snd_pcm_t* pcm, int err, int silent);
    int (*prepare)(snd_pcm_t* pcm);
    int (*start)(snd_pcm_t* pcm);
    int (*drop)(snd_pcm_t* pcm);

    int (*info_malloc)(snd_pcm_info_t** info);
    void (*info_free)(snd_pcm_info_t* info);
    int (*info)(snd_pcm_t* pcm, snd_pcm_info_t* info);
    const char* (*info_get_name)(const snd_pcm_info_t* info);

    int (*status_malloc)(snd_pcm_status_t** status);
    void (*status_free)(snd_pcm_status_t* status);
    int (*status)(snd_pcm_t* pcm, snd_pcm_status_t* status);
    snd_pcm_state_t (*status_get_state)(const snd_pcm_status_t* status);
    void (*status_get_trigger_htstamp)(const snd_pcm_status_t* status, snd_htimestamp_t* time);
    snd_pcm_uframes_t (*status_get_avail)(const snd_pcm_status_t* status);
};

// The system's library.
const AlsaPcmLibrary& SystemAlsaPcmLibrary();
// The table in use; any thread.
const AlsaPcmLibrary& AlsaPcm();
// Replaces the table (it must outlive its use); null gives the system's back.
void SetAlsaPcmLibrary(const AlsaPcmLibrary* library);

}  // namespace fw
