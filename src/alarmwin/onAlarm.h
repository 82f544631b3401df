#pragma once

#include <QWidget>

namespace quarvel {

// The notification window of a fired alarm, with its snooze menu.
class TfrmOnAlarm final : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmOnAlarm(QWidget* parent = nullptr);
};

} // namespace quarvel
