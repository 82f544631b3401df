// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The product's addresses on the web, in one place.
namespace quarvel {

inline const QString kWebSite = QStringLiteral("https://quarvel.example/");
inline const QString kSupportMail = QStringLiteral("support@quarvel.example");

// The desktop clock skins on the web site.
inline QString SkinsPageAddress()
{
    return kWebSite + QStringLiteral("skins/");
}

} // namespace quarvel
