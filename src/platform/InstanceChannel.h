// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

namespace quarvel {

// The running copy's ear for a second start: a local socket beside the single-instance lock.
// A second start cannot show anything itself, and without the taskbar clock and the
// notification icon the user would have no way back to the running copy; so it asks that copy
// to show its main window. Only the one fixed request from this same user is heeded.
class InstanceChannel final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kShowRequest = "show main window\n";
    // Connections held at once while they send their line; more are turned away.
    static constexpr int kMaxPeers = 8;
    // A peer that connects but never finishes its line is dropped after this long.
    static constexpr int kRequestTimeoutMs = 2000;
    // After a connection that could not be taken (no descriptors left), the socket rests so long.
    static constexpr int kAcceptRetryMs = 1000;

    // Asks the copy listening in `folder` under `name` to show its main window, without
    // waiting for it; false when no copy listens there.
    static bool AskToShow(const QString& folder, const QString& name);
    // `received` from a peer of user `peerUid` is the show request of this user.
    static bool IsShowRequest(const QByteArray& received, uid_t peerUid);

    // Listens in `folder` (this user's own, from SingleInstance::DefaultFolder) under `name`;
    // only while the single-instance lock is held, so a socket left there belongs to a copy
    // that has ended. No folder: no channel.
    InstanceChannel(const QString& folder, const QString& name, QObject* parent = nullptr);
    ~InstanceChannel() override;

    bool IsListening() const { return m_fd >= 0; }
    // Connections accepted and still waiting for their line.
    int PeerCount() const { return m_peers; }

signals:
    void ShowRequested();

private:
    class Peer;

    void Accept();
    void RestAfterFailedAccept();
    void Heard(Peer* peer, const QByteArray& line);
    void Drop(Peer* peer);

    int m_fd = -1;
    QByteArray m_path; // the socket file, removed again when the channel closes
    QSocketNotifier* m_notifier = nullptr;
    int m_peers = 0;
};

} // namespace quarvel
