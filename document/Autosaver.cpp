#include "document/Autosaver.h"

#include <algorithm>
#include <cstring>

#include <QFile>

#include "document/ProgramSettings.h"
#include "document/RecoveryFile.h"

namespace {

std::chrono::milliseconds IntervalSetting()
{
    QSettings settings = ProgramSettings();
    const double seconds =
        settings.value(QStringLiteral("Autosave/IntervalSeconds"), 10).toDouble();
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000));
}

} // namespace

Autosaver::Autosaver(DocState& state) : m_state(state), m_strPath(RecoveryFilePath())
{
    MutexLock lock(m_csRequest);
    m_interval = IntervalSetting();
}

Autosaver::~Autosaver()
{
    Stop();
}

void Autosaver::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void Autosaver::Stop()
{
    {
        MutexLock lock(m_csRequest);
        m_bQuit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Autosaver::SetIdentity(const QString& title, const QString& path)
{
    MutexLock lock(m_csRequest);
    m_strTitle = title;
    m_strMapPath = path;
}

void Autosaver::Request()
{
    {
        MutexLock lock(m_csRequest);
        m_bPending = true;
    }
    m_changed.notify_all();
}

void Autosaver::Discard()
{
    MutexLock write(m_csWrite);
    {
        MutexLock lock(m_csRequest);
        m_bPending = false;
    }
    if (m_bOwnsFile) {
        QFile::remove(m_strPath);
        m_bOwnsFile = false;
    }
}

void Autosaver::TakeOver()
{
    MutexLock write(m_csWrite);
    m_bOwnsFile = true;
}

int Autosaver::WriteCount() const
{
    MutexLock lock(m_csRequest);
    return m_nWrites;
}

std::chrono::nanoseconds Autosaver::WriteTime() const
{
    MutexLock lock(m_csRequest);
    return m_writeTime;
}

void Autosaver::SetInterval(std::chrono::milliseconds interval)
{
    {
        MutexLock lock(m_csRequest);
        m_interval = interval;
        m_nextAllowed = {};
    }
    m_changed.notify_all();
}

void Autosaver::Run()
{
    for (;;) {
        {
            MutexLock lock(m_csRequest);
            for (;;) {
                if (m_bQuit) {
                    return;
                }
                if (m_bPending && std::chrono::steady_clock::now() >= m_nextAllowed) {
                    break;
                }
                if (m_bPending) {
                    m_changed.wait_until(m_csRequest, m_nextAllowed);
                } else {
                    m_changed.wait(m_csRequest);
                }
            }
        }
        const auto start = std::chrono::steady_clock::now();
        bool written = false;
        {
            MutexLock write(m_csWrite);
            bool pending;
            {
                MutexLock lock(m_csRequest);
                pending = m_bPending;
                m_bPending = false;
            }
            if (pending) {
                written = WriteSnapshot();
            }
        }
        const auto end = std::chrono::steady_clock::now();
        MutexLock lock(m_csRequest);
        if (written) {
            ++m_nWrites;
            m_writeTime += end - start;
        }
        m_nextAllowed =
            end + std::max<std::chrono::steady_clock::duration>(m_interval, 9 * (end - start));
    }
}

bool Autosaver::WriteSnapshot()
{
    if (m_strPath.isEmpty()) {
        return false;
    }
    RecoveryData data;
    std::size_t size = 0;
    {
        MutexLock rasterLock(m_state.csRaster);
        if (!m_state.m_pRaster) {
            return false;
        }
        size = RasterFileSize(m_state.m_pRaster.get());
        try {
            m_snapshot.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::memcpy(m_snapshot.data(), m_state.m_pRaster.get(), size);
        data.lastPos = m_state.m_ptLastPos;
        MutexLock settingsLock(m_state.csSettings);
        data.scale = {m_state.settings.m_nScaleNum, m_state.settings.m_nScaleDen};
        data.printScale = {m_state.settings.m_nPrintScaleNum, m_state.settings.m_nPrintScaleDen};
        data.dpi = m_state.settings.m_dDpi;
    }
    {
        MutexLock lock(m_csRequest);
        data.title = m_strTitle;
        data.path = m_strMapPath;
    }
    // In UTC: local time would need the time zone, which glibc keeps unsynchronised with
    // the other threads' own conversions as far as ThreadSanitizer sees.
    data.time = QDateTime::currentDateTimeUtc();
    if (!WriteRecoveryFile(m_strPath, data, m_snapshot.data(), size)) {
        return false;
    }
    m_bOwnsFile = true;
    return true;
}
