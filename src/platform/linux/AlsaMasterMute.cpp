// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/AlsaMasterMute.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <utility>

namespace quarvel {

namespace {

// Sets the playback switch of a card's "Master" mixer control and returns 0 on success, or when
// the card or control is missing, and a positive error number otherwise. Once the mixer is opened,
// a unique_ptr with this deleter closes it on every return path.
struct MixerCloser
{
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

} // namespace

AlsaMasterMute::AlsaMasterMute(QByteArray card) : m_card(std::move(card)) {}

// ALSA reports failures as negative error numbers; each is negated before returning, so an ALSA
// return of -ENOENT comes back as ENOENT.
int AlsaMasterMute::SetMasterMute(bool mute)
{
    snd_mixer_t* raw = nullptr;
    if (const int error = snd_mixer_open(&raw, 0); error < 0)
        return -error;
    MixerHandle mixer(raw);
    // No such card: no mixer, so no master mute.
    if (snd_mixer_attach(mixer.get(), m_card.constData()) < 0)
        return 0;
    // Registration and load must follow attach: only after them can snd_mixer_find_selem see the
    // card's controls.
    if (const int error = snd_mixer_selem_register(mixer.get(), nullptr, nullptr); error < 0)
        return -error;
    if (const int error = snd_mixer_load(mixer.get()); error < 0)
        return -error;

    snd_mixer_selem_id_t* id = nullptr;
    // The id lives on this method's stack and is used only within it.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    snd_mixer_elem_t* master = snd_mixer_find_selem(mixer.get(), id);
    if (master == nullptr || !snd_mixer_selem_has_playback_switch(master))
        return 0;
    // The switch is "on" when sound passes, so muting turns it off.
    const int error = snd_mixer_selem_set_playback_switch_all(master, mute ? 0 : 1);
    return error < 0 ? -error : 0;
}

} // namespace quarvel
