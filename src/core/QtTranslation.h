#pragma once

class QCoreApplication;
class QLocale;

namespace quarvel {

// Gives Qt's own texts (the buttons of message boxes, the file and colour dialogs) in Russian
// when `locale` is a Russian one, from the translation Qt installs beside itself. The
// translation lives as long as `app`. False when the locale is another or the translation is
// missing: Qt then keeps its English texts.
bool InstallQtTranslation(QCoreApplication& app, const QLocale& locale);

} // namespace quarvel
