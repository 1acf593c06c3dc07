#pragma once

// ALSA with no sound card, as a test home configures it: ALSA's own file plugin makes every card's
// capture PCM ("sysdefault:N") play the raw samples in FOLDER/card-N.raw, and the default one
// FOLDER/default.raw, so that what a capture records says which device it opened.

#include <filesystem>
#include <fstream>
#include <string>

// ALSA's own call that makes it read its configuration again (its header clashes with ours).
extern "C" int snd_config_update_free_global(void);

namespace fw::test {

inline void WriteFilePcmConfiguration(const std::filesystem::path& home, const std::filesystem::path& folder) {
    std::ofstream(home / ".asoundrc") << "pcm.!sysdefault {\n"
                                         "    @args [ CARD ]\n"
                                         "    @args.CARD { type string default \"none\" }\n"
                                         "    type file\n"
                                         "    slave.pcm \"null\"\n"
                                         "    file \"/dev/null\"\n"
                                         "    infile { @func concat strings [ \""
                                      << (folder / "card-").string()
                                      << "\" $CARD \".raw\" ] }\n"
                                         "}\n"
                                         "pcm.!default {\n"
                                         "    type file\n"
                                         "    slave.pcm \"null\"\n"
                                         "    file \"/dev/null\"\n"
                                         "    infile \""
                                      << (folder / "default.raw").string() << "\"\n}\n";
    // ALSA reads its configuration once a process; this home's must be read afresh.
    snd_config_update_free_global();
}

// Back to the configuration of the process's own home.
inline void ForgetFilePcmConfiguration() {
    snd_config_update_free_global();
}

}  // namespace fw::test
