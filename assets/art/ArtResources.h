// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quarvel {

// Resource names of the pictures made by assets/tools and linked in with the `art` library.
constexpr int alarmIconCount = 33;

// ":/art/icons/alarm_NN.png" for an icon number 0..32; numbers outside give icon 0.
QString alarmIconResource(int number);

} // namespace quarvel
