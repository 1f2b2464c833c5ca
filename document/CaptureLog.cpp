#include "document/CaptureLog.h"

void CaptureLog::Add(CaptureRecord record)
{
    MutexLock lock(m_lock);
    record.number = m_nextNumber++;
    m_records.push_back(record);
}

void CaptureLog::Shift(int dx, int dy)
{
    MutexLock lock(m_lock);
    for (CaptureRecord& record : m_records) {
        if (record.Placed()) {
            record.left += dx;
            record.top += dy;
        }
    }
}

void CaptureLog::Clear()
{
    MutexLock lock(m_lock);
    m_records.clear();
    m_nextNumber = 1;
}

std::vector<CaptureRecord> CaptureLog::Records() const
{
    MutexLock lock(m_lock);
    return m_records;
}

std::optional<CaptureRecord> CaptureLog::Latest() const
{
    MutexLock lock(m_lock);
    if (m_records.empty()) {
        return std::nullopt;
    }
    return m_records.back();
}
