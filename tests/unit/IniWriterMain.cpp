// SPDX-License-Identifier: GPL-3.0-or-later
// Writes ever new states to an INI file until killed; IniFileTest kills it at random moments.
#include "base/IniFile.h"

#include <QByteArray>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    quarvel::IniFile ini(QString::fromLocal8Bit(argv[1]));
    for (int n = 0;; ++n) {
        quarvel::IniBatch batch;
        batch.Write(QStringLiteral("State"), QStringLiteral("n"), QString::number(n));
        const QString filler(4096, QLatin1Char(static_cast<char>('a' + n % 26)));
        for (int s = 0; s < 64; ++s)
            batch.Write(QStringLiteral("F%1").arg(s), QStringLiteral("v"), filler);
        ini.Apply(batch);
    }
}
