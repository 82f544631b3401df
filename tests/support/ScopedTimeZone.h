// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets TZ for the life of the object and puts back what was there. tzset() both ways: the C
// library reads TZ only then.
class ScopedTimeZone final
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_saved = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Without the zone's file (package tzdata) the C library quietly keeps UTC: a test must fail
    // then, not pass on the wrong zone.
    static ::testing::AssertionResult Installed(const char* zone)
    {
        if (QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "zone " << zone << " is not installed (tzdata)";
    }

private:
    std::optional<std::string> m_saved;
};
