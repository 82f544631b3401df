#pragma once

#include <QObject>

namespace quarvel {

// Tells, on the UI thread, that the system clock was set (by anyone, this program included).
class ClockChangeNotice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockChangeNotice() override = default;

signals:
    // The wall clock jumped: it was set, not merely ticked on.
    void ClockChanged();
};

} // namespace quarvel
