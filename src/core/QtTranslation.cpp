// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace quarvel {

bool InstallQtTranslation(QCoreApplication& app)
{
    auto translator = std::make_unique<QTranslator>();
    // Loads the Russian qtbase translation from Qt's own translations folder, whatever the system
    // locale; on failure the unique_ptr frees the translator.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Giving it `app` as parent lets the application delete it, so ownership is released only
    // after that.
    translator->setParent(&app);
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace quarvel
