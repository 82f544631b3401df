#pragma once

#include <QObject>

namespace quarvel {

// Tells, on the UI thread, that local time jumped: the system clock was set by a second or more
// (by anyone, this program included) or the system time zone changed. Waking from suspend is
// neither.
class ClockChangeNotice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockChangeNotice() override = default;

signals:
    // Local time jumped: the clock was set or the zone changed, once for each such change.
    void ClockChanged();
};

} // namespace quarvel
