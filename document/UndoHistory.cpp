#include "document/UndoHistory.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

UndoHistory::UndoHistory() = default;

UndoHistory::~UndoHistory()
{
    for (UndoStep& step : m_steps) {
        Forget(step);
    }
}

void UndoHistory::Forget(UndoStep& step)
{
    if (!step.spillPath.isEmpty()) {
        QFile::remove(step.spillPath);
        step.spillPath.clear();
    }
}

void UndoHistory::Clear(bool keepIdentity)
{
    const std::uint64_t current = ContentId();
    for (UndoStep& step : m_steps) {
        Forget(step);
    }
    m_steps.clear();
    m_nDone = 0;
    m_nBaseId = keepIdentity ? current : m_nNextId++;
}

std::uint64_t UndoHistory::ContentId() const
{
    return m_nDone == 0 ? m_nBaseId : m_steps[m_nDone - 1].contentAfter;
}

std::size_t UndoHistory::MemoryBytes() const
{
    std::size_t bytes = 0;
    for (const UndoStep& step : m_steps) {
        bytes += step.stash.size();
    }
    return bytes;
}

std::size_t UndoHistory::FileBytes() const
{
    std::size_t bytes = 0;
    for (const UndoStep& step : m_steps) {
        if (!step.spillPath.isEmpty()) {
            bytes += step.spillBytes;
        }
    }
    return bytes;
}

void UndoHistory::Push(UndoStep step, bool changesContent, std::size_t rasterBytes)
{
    for (std::size_t i = m_nDone; i < m_steps.size(); ++i) {
        Forget(m_steps[i]);
    }
    m_steps.resize(m_nDone);
    step.bUndone = false;
    step.contentBefore = ContentId();
    step.contentAfter = changesContent ? m_nNextId++ : step.contentBefore;
    m_steps.push_back(std::move(step));
    ++m_nDone;

    const std::size_t memoryBudget = std::max(kMinMemoryBytes, rasterBytes / 4);
    const std::size_t fileBudget = std::max(kMinFileBytes, rasterBytes * 2);
    for (std::size_t i = 0; i < m_steps.size() && MemoryBytes() > memoryBudget;) {
        UndoStep& oldest = m_steps[i];
        if (oldest.stash.empty()) {
            ++i;
        } else if (Spill(oldest)) {
            ++i;
        } else {
            // Older steps than one that cannot be kept are of no use.
            for (std::size_t n = 0; n <= i; ++n) {
                DropOldest();
            }
            i = 0;
        }
    }
    while (!m_steps.empty() && FileBytes() > fileBudget) {
        DropOldest();
    }
}

void UndoHistory::DropOldest()
{
    m_nBaseId = m_steps.front().contentAfter;
    Forget(m_steps.front());
    m_steps.erase(m_steps.begin());
    --m_nDone;
}

UndoStep* UndoHistory::NextUndo()
{
    if (!CanUndo()) {
        return nullptr;
    }
    UndoStep& step = m_steps[m_nDone - 1];
    if (!Load(step)) {
        Clear(true);
        return nullptr;
    }
    return &step;
}

UndoStep* UndoHistory::NextRedo()
{
    if (!CanRedo()) {
        return nullptr;
    }
    UndoStep& step = m_steps[m_nDone];
    if (!Load(step)) {
        Clear(true);
        return nullptr;
    }
    return &step;
}

bool UndoHistory::Spill(UndoStep& step)
{
    if (!m_pSpillDir) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                   QStringLiteral("/tessaly-history-XXXXXX"));
        if (!dir->isValid()) {
            return false;
        }
        m_pSpillDir = std::move(dir);
    }
    const QString path = m_pSpillDir->filePath(QStringLiteral("step-%1").arg(++m_nFileSerial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const auto size = static_cast<qint64>(step.stash.size());
    if (file.write(reinterpret_cast<const char*>(step.stash.data()), size) != size ||
        !file.flush()) {
        file.close();
        QFile::remove(path);
        return false;
    }
    file.close();
    step.spillPath = path;
    step.spillBytes = step.stash.size();
    step.stash.clear();
    step.stash.shrink_to_fit();
    return true;
}

bool UndoHistory::Load(UndoStep& step)
{
    if (step.spillPath.isEmpty()) {
        return true;
    }
    QFile file(step.spillPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(step.spillBytes)) {
        return false;
    }
    std::vector<unsigned char> bytes(step.spillBytes);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.read(reinterpret_cast<char*>(bytes.data()), size) != size) {
        return false;
    }
    file.close();
    Forget(step);
    step.stash = std::move(bytes);
    return true;
}
