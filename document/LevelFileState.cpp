#include "document/LevelFileState.h"

#include <algorithm>

void LevelFileState::Built(const unsigned char* map)
{
    m_pBuiltFrom = map;
    m_changed.reset();
}

void LevelFileState::Forget()
{
    m_pBuiltFrom = nullptr;
    m_changed.reset();
}

void LevelFileState::Changed(const unsigned char* map, const LevelRect& rect)
{
    if (map == nullptr || map != m_pBuiltFrom || rect.left >= rect.right ||
        rect.top >= rect.bottom) {
        return;
    }
    if (!m_changed) {
        m_changed = rect;
        return;
    }
    m_changed =
        LevelRect{std::min(m_changed->left, rect.left), std::min(m_changed->top, rect.top),
                  std::max(m_changed->right, rect.right), std::max(m_changed->bottom, rect.bottom)};
}

std::optional<LevelRect> LevelFileState::ChangeOf(const unsigned char* map) const
{
    if (map == nullptr || map != m_pBuiltFrom) {
        return std::nullopt;
    }
    return m_changed.value_or(LevelRect{});
}
