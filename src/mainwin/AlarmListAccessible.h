// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list as assistive tools see it: a table whose switch cells are check boxes that say
// whether the alarm is on, and whose Toggle action switches the alarm (not only selects it).
#pragma once

class QTableView;

namespace quarvel {

// Makes `view` (the alarm list) seen through the table interface here. Call before the view is
// first shown.
void MakeAlarmListAccessible(QTableView& view);

} // namespace quarvel
