// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ChildEnvironment.h"

#include <map>
#include <optional>

namespace quarvel {

namespace {

// The user's value of each variable this program changed for itself; no value: it was unset.
std::map<QByteArray, std::optional<QByteArray>>& UsersValues()
{
    static std::map<QByteArray, std::optional<QByteArray>> values;
    return values;
}

} // namespace

void SetForThisProgramOnly(const char* name, const QByteArray& value)
{
    std::optional<QByteArray> before;
    if (qEnvironmentVariableIsSet(name))
        before = qgetenv(name);
    UsersValues().try_emplace(QByteArray(name), std::move(before));
    qputenv(name, value);
}

QProcessEnvironment ChildEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : UsersValues()) {
        const QString key = QString::fromLocal8Bit(name);
        if (value)
            environment.insert(key, QString::fromLocal8Bit(*value));
        else
            environment.remove(key);
    }
    return environment;
}

} // namespace quarvel
