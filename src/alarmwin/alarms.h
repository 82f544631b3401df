#pragma once

#include <QWidget>

namespace quarvel {

// The alarm editor: creates and changes alarms.
class TfrmAlarm final : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmAlarm(QWidget* parent = nullptr);
};

} // namespace quarvel
