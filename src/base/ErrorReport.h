// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// The application's general error report: errors the program does not handle itself are shown
// to the user, and the program goes on with the next event.
namespace quarvel {

// Where reports go; until set, to standard error.
void SetErrorSink(std::function<void(const QString&)> sink);
void ReportError(const QString& text);
// The text of the exception being handled, for the report.
QString CurrentErrorText();

// Runs `work`; an error it raises is reported and ends only that work.
template <typename Work> void Guarded(Work&& work)
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        ReportError(CurrentErrorText());
    }
}

} // namespace quarvel
