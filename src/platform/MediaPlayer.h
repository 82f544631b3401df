// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace quarvel {

// Plays one sound file at a time without blocking the caller, and holds the program's own
// output volume. The caller learns that a play has ended by polling CurrentMode(). The sound
// output is open only while a sound plays, unless the caller holds it: then it stays open, one
// stream on the sound server, across plays and the silence between them.
class MediaPlayer
{
public:
    enum class Mode
    {
        Idle,
        Playing
    };
    enum class OpenResult
    {
        Opened,
        Missing,     // no such file
        NoOutput,    // the sound output cannot be opened; LastError() may say why
        Undecodable, // the file holds no sound this player can decode; see LastError()
    };

    virtual ~MediaPlayer() = default;

    // Closes any open file and opens `path`; the format follows the extension (".wav", ".mp3").
    // Nothing is open unless the result is Opened.
    virtual OpenResult Open(const QString& path) = 0;
    // Why the last Open found the file undecodable, in the decoder's words, or found no output
    // (empty when the output gave no reason).
    virtual QString LastError() const = 0;
    // Starts the open file from its beginning and returns at once; false when nothing is open
    // or the output refuses it.
    virtual bool Play() = 0;
    // Stops playing; the file stays open.
    virtual void Stop() = 0;
    // Stops and closes the open file, if any.
    virtual void Close() = 0;
    // Opens the sound output now (with whatever it takes to play: libraries, a stream on the
    // sound server) and keeps it open, silent between plays, until ReleaseOutput; false when it
    // cannot be opened. Holding twice is holding once.
    virtual bool HoldOutput() = 0;
    // Ends the hold: the output closes once nothing plays any more.
    virtual void ReleaseOutput() = 0;
    // Playing until the file has ended or was stopped; Idle with no file open. Not const: the
    // player may give back the sound output once it sees that a play has ended.
    virtual Mode CurrentMode() = 0;

    // Whether Volume() and SetVolume() act on the output at all.
    virtual bool HasVolumeControl() const = 0;
    // The output volume: left channel in the low 16 bits, right in the high 16, each 0-65535.
    virtual quint32 Volume() const = 0;
    // Sets the output volume in the same form; affects what is playing at once.
    virtual void SetVolume(quint32 volume) = 0;
};

} // namespace quarvel
