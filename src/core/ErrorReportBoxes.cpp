// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ErrorReportBoxes.h"

#include "base/ErrorReport.h"
#include "platform/Dialogs.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <utility>

namespace quarvel {

// The error report's sink is replaced for the object's lifetime; reports from here on are queued
// in Report rather than shown on the spot.
ErrorReportBoxes::ErrorReportBoxes(Dialogs& dialogs) : m_dialogs(dialogs)
{
    SetErrorSink([this](const QString& text) { Report(text); });
}

ErrorReportBoxes::~ErrorReportBoxes()
{
    // Clearing the sink before destruction keeps later reports from calling into a destroyed
    // object through the captured pointer.
    SetErrorSink({});
}

void ErrorReportBoxes::Report(const QString& text)
{
    // A duplicate text is dropped entirely: it is neither queued nor written to standard error a
    // second time.
    if (m_waiting.contains(text) || m_open.contains(text))
        return;
    std::fprintf(stderr, "Quarvel: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
    m_waiting.append(text);
    if (m_showScheduled)
        return;
    m_showScheduled = true;
    // The flag keeps a single queued call however many texts arrive first: three reports from one
    // handler give one ShowWaiting and three boxes.
    QMetaObject::invokeMethod(this, &ErrorReportBoxes::ShowWaiting, Qt::QueuedConnection);
}

void ErrorReportBoxes::ShowWaiting()
{
    m_showScheduled = false;
    // The waiting list is emptied before any box opens, so a report made meanwhile lands in a
    // fresh list and schedules its own call.
    const QStringList texts = std::exchange(m_waiting, {});
    for (const QString& text : texts) {
        m_open.append(text);
        // A failure to show the report must not come back into it.
        try {
            m_dialogs.ShowMessage(QStringLiteral("Кварвел"), text, Dialogs::Icon::Error,
                                  [self = QPointer(this), text] {
                                      if (self)
                                          self->m_open.removeOne(text);
                                  });
        } catch (...) {
            // A box that never opened is not kept as open, so the same text can be reported again.
            m_open.removeOne(text);
            std::fprintf(stderr, "Quarvel: the error report cannot be shown\n");
        }
    }
}

} // namespace quarvel
