// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace quarvel {

// Gives Qt's own texts (the buttons of message boxes, the file and colour dialogs) in Russian,
// from the translation Qt installs beside itself, whatever the system's locale: every other text
// of the program is Russian too. The translation lives as long as `app`. False when the
// translation is missing: Qt then keeps its English texts.
bool InstallQtTranslation(QCoreApplication& app);

} // namespace quarvel
