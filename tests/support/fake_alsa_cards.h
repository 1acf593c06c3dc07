#pragma once

// Sound cards behind the calls the mixer back end makes into ALSA: cards by number (not
// necessarily one after another), each with a name and simple mixer elements that have playback
// or capture volumes (mono or stereo, in their own range) and switches, or are enumerated, as
// alsa-lib's simple mixer presents a card's controls (what `amixer` shows as pvolume, cswitch,
// cenum ...). An enumerated element named "Capture Source" is the card's control of that name, which
// the simple mixer shows as its items, each an element with an exclusive capture switch (see Load for
// what was measured). A mixer is attached to a card by its "hw:N" name; another name, or a card that is not
// there, is refused as ALSA refuses it. Volumes written beyond an element's range are held at its
// ends (the library's documented clamping). An enumerated element has one chosen item for each of
// its channels; asking for a channel it lacks, or for an item beyond its last, is -EINVAL, as the
// library's installed code answers.
//
// Each card's capture PCM ("hw:N", "sysdefault:N"; "default" is the first card) records what its
// mixer chooses: the tone of each input chosen (a capture switch on, the item an enumerated element
// chooses), in real time on the monotonic clock, as alsa-lib's PCM calls give it (alsa/pcm.h and the
// library's documentation): set_params makes a buffer of the latency asked and periods of a quarter
// of it, and sets the start threshold to the whole buffer; a prepared PCM starts with snd_pcm_start,
// or with a read that asks for at least the start threshold, as the kernel starts a capture, unless
// the card's configuration records through dsnoop, which starts it at any read; a blocking read of a
// PCM that never starts waits ten seconds, then fails with -EIO; a blocking read waits until the
// frames are there; once
// the reader lets the buffer fill up the PCM stops in an overrun (its status then says when, and
// holds the buffer's frames), a read is -EPIPE, and recover prepares it again, dropping what it held;
// a stopped PCM starts again with its next read or start, and its status says when.

#include <memory>
#include <string>
#include <vector>

namespace fw {
struct AlsaMixerLibrary;
}

namespace fw::test {

class FakeAlsaCards {
public:
    struct Element {
        std::string name;
        unsigned index = 0;  // of elements of one name: two "Capture" of a card with two converters
        bool mono = false;
        bool playback_volume = false, playback_switch = false, capture_volume = false, capture_switch = false;
        long min = 0, max = 31;
        long playback[2] = {0, 0}, capture[2] = {0, 0};
        bool playback_on = true, capture_on = false;
        // An enumerated element: its items, whether it belongs to capture, and the item chosen on
        // each channel (one when mono).
        std::vector<std::string> items;
        bool capture_enum = false;
        unsigned item[2] = {0, 0};
        // What the input carries into the card's recording: a tone of that frequency (0: nothing),
        // one for each item of an enumerated element.
        double tone_hz = 0;
        std::vector<double> item_tones;
        // What reads of its values and ranges answer instead, when not 0.
        int failing = 0;
    };
    struct Card {
        int number = 0;
        std::string name;
        std::vector<Element> elements;
        // Its "sysdefault" and "default" capture PCMs share the card through dsnoop (HDA and USB
        // cards); without it they are plug over hw (a TV card's sound). "hw:N" is always plain hw.
        bool dsnoop = true;
        // Whether its driver resumes a capture that a suspend stopped (else it must be prepared
        // again, as the kernel answers -ENOSYS to a resume).
        bool resumes = false;
    };
    // A card's usual elements: a master volume, and line and microphone inputs whose capture
    // switches choose what it records (the line input chosen). The line carries 440 Hz, the
    // microphone 1000 Hz.
    static Card Typical(int number, const std::string& name);
    // An onboard codec's elements: a master volume, one capture volume and switch, and the input
    // chosen by the enumerated "Input Source" among "Mic", "Front Mic" and "Line" (the microphone
    // chosen), which carry 1000, 700 and 440 Hz.
    static Card Onboard(int number, const std::string& name);

    // Takes the back end's ALSA mixer calls until destroyed, and with `recording` its PCM calls too
    // (else those reach the system's library, as the test home's ALSA configuration has them).
    explicit FakeAlsaCards(std::vector<Card> cards, bool recording = false);
    ~FakeAlsaCards();
    FakeAlsaCards(const FakeAlsaCards&) = delete;
    FakeAlsaCards& operator=(const FakeAlsaCards&) = delete;

    // The element of that name and index on card `number` as it stands now.
    Element Get(int number, const std::string& element, unsigned index = 0) const;
    // From now on reads of that element's values and ranges on card `number` fail with `error`, as
    // any call of the library may.
    void FailReads(int number, const std::string& element, int error);
    // Mixers open now.
    int OpenMixers() const;
    // Once card `number`'s PCM has run `after_seconds`, its reader is held up `ms` before its next
    // read, as on a busy machine.
    void HoldUpReader(int number, double after_seconds, int ms);
    // The overruns card `number`'s PCM has had.
    int Overruns(int number) const;
    // The machine suspends: card `number`'s running PCMs stop, their reads failing with -ESTRPIPE.
    void Suspend(int number);

    struct State;

private:
    std::unique_ptr<State> _state;
};

}  // namespace fw::test
