// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MediaPlayer.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <functional>

namespace quarvel {

// A player without sound: opens existing files, "plays" until the test calls Finish(), and
// records what it was asked to play. Files named in `undecodable` exist but hold no sound.
class FakeMediaPlayer final : public MediaPlayer
{
public:
    QStringList played;           // the file of every Play() that started
    QStringList undecodable;      // files that Open refuses as undecodable
    QList<quint32> volumesSet;    // every SetVolume() on an output with a volume control
    int opens = 0;                // every Open() call, whatever its result
    int outputsOpened = 0;        // every time the output went from closed to open
    std::function<void()> onPlay; // called as each play starts
    bool hasVolumeControl = true;
    bool outputWorks = true;

    OpenResult Open(const QString& path) override
    {
        Close();
        ++opens;
        if (!QFileInfo(path).isFile())
            return OpenResult::Missing;
        if (!outputWorks)
            return OpenResult::NoOutput;
        if (undecodable.contains(path))
            return OpenResult::Undecodable;
        m_open = path;
        OpenOutput();
        return OpenResult::Opened;
    }
    QString LastError() const override { return QStringLiteral("not a sound"); }
    bool Play() override
    {
        if (m_open.isEmpty())
            return false;
        played.append(m_open);
        m_playing = true;
        if (onPlay)
            onPlay();
        OpenOutput();
        return true;
    }
    void Stop() override
    {
        m_playing = false;
        CloseUnlessHeld();
    }
    void Close() override
    {
        m_playing = false;
        m_open.clear();
        CloseUnlessHeld();
    }
    bool HoldOutput() override
    {
        if (!outputWorks)
            return false;
        m_held = true;
        OpenOutput();
        return true;
    }
    void ReleaseOutput() override
    {
        m_held = false;
        if (!m_playing)
            CloseUnlessHeld();
    }
    Mode CurrentMode() override
    {
        // Like the real player, the output goes once a play has ended and nobody holds it.
        if (!m_playing)
            CloseUnlessHeld();
        return m_playing ? Mode::Playing : Mode::Idle;
    }
    bool HasVolumeControl() const override { return hasVolumeControl; }
    quint32 Volume() const override { return hasVolumeControl ? m_volume : 0; }
    void SetVolume(quint32 volume) override
    {
        if (!hasVolumeControl)
            return;
        m_volume = volume;
        volumesSet.append(volume);
    }

    // The file has played to its end.
    void Finish() { m_playing = false; }
    bool Playing() const { return m_playing; }
    QString OpenFile() const { return m_open; }
    bool OutputOpen() const { return m_outputOpen; }
    bool OutputHeld() const { return m_held; }

private:
    void OpenOutput()
    {
        if (!m_outputOpen)
            ++outputsOpened;
        m_outputOpen = true;
    }
    void CloseUnlessHeld()
    {
        if (!m_held && !m_playing)
            m_outputOpen = false;
    }

    QString m_open;
    bool m_playing = false;
    bool m_held = false;
    bool m_outputOpen = false;
    quint32 m_volume = 0xFFFFFFFFu;
};

} // namespace quarvel
