#pragma once

#include <QWidget>

namespace quarvel {

// The skinned month calendar.
class TfrmCalendar2 final : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCalendar2(QWidget* parent = nullptr);
};

} // namespace quarvel
