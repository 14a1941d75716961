#include "ui/dialog/WindowReportTarget.h"

#include <QCoreApplication>

namespace {

QEvent::Type WakeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

void CWindowReportTarget::Post(WorkerReport report)
{
    {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    // A plain QEvent, made and freed inside Qt: it carries nothing of ours.
    QCoreApplication::postEvent(m_pWindow, new QEvent(WakeEventType()));
}

bool CWindowReportTarget::TakeNext(WorkerReport& report)
{
    const std::lock_guard lock(m_mutex);
    if (m_reports.empty())
        return false;
    report = std::move(m_reports.front());
    m_reports.pop_front();
    return true;
}
