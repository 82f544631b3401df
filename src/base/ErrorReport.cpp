// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ErrorReport.h"

#include "base/Errors.h"

#include <cstdio>

namespace quarvel {
namespace {

// A function-local static, so the sink exists on first use whatever the order of static
// initialization.
std::function<void(const QString&)>& Sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void SetErrorSink(std::function<void(const QString&)> sink)
{
    Sink() = std::move(sink);
}

void ReportError(const QString& text)
{
    // An unset or empty sink falls back to standard error.
    if (Sink())
        Sink()(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QString CurrentErrorText()
{
    try {
        // Rethrows the exception in flight, so this works only inside a catch handler.
        throw;
    } catch (const Error& e) {
        return e.Text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace quarvel
