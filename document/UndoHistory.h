#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/UndoStep.h"

class QTemporaryDir;

// The map's history of steps, oldest first, with the steps done before the
// undone ones. Each state of the map has a content identity: two states with
// the same identity have the same map file, so the document is unmodified
// exactly when the current identity is the one last saved.
//
// Budget: the steps' pixels stay in memory up to a quarter of the map's
// raster (at least kMinMemoryBytes); beyond that the oldest are written to
// files in a private directory (created 0700 in the temporary directory),
// up to twice the raster (at least kMinFileBytes); beyond that the oldest
// steps are dropped. A step whose file cannot be written is dropped with the
// older ones. Not thread-safe: the document guards it with its raster lock.
class UndoHistory
{
public:
    static constexpr std::size_t kMinMemoryBytes = std::size_t{16} << 20;
    static constexpr std::size_t kMinFileBytes = std::size_t{256} << 20;

    UndoHistory();
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Forgets every step; the map gets a new identity unless keepIdentity.
    void Clear(bool keepIdentity = false);
    // Records a step just done: the undone steps are forgotten, the step
    // gets its identities (changesContent false keeps the current one), and
    // the budget is applied with the map's raster at rasterBytes.
    void Push(UndoStep step, bool changesContent, std::size_t rasterBytes);
    // A change that no step records: the history is forgotten and the map
    // gets a new identity.
    void ChangedWithoutStep() { Clear(); }

    bool CanUndo() const { return m_nDone > 0; }
    bool CanRedo() const { return m_nDone < m_steps.size(); }
    // The step the next undo (redo) takes back (again), with its pixels
    // back in memory; null when there is none or its file cannot be read
    // (the history is then forgotten).
    UndoStep* NextUndo();
    UndoStep* NextRedo();
    // After the step NextUndo / NextRedo returned was applied.
    void StepUndone() { --m_nDone; }
    void StepRedone() { ++m_nDone; }

    std::uint64_t ContentId() const;
    // Bytes of pixels kept in memory and in files.
    std::size_t MemoryBytes() const;
    std::size_t FileBytes() const;
    std::size_t StepCount() const { return m_steps.size(); }

private:
    bool Spill(UndoStep& step);
    bool Load(UndoStep& step);
    void DropOldest();
    void Forget(UndoStep& step);

    std::vector<UndoStep> m_steps;
    std::size_t m_nDone = 0;
    std::uint64_t m_nBaseId = 0; // identity before the oldest step kept
    std::uint64_t m_nNextId = 1;
    std::uint64_t m_nFileSerial = 0;
    std::unique_ptr<QTemporaryDir> m_pSpillDir;
};
