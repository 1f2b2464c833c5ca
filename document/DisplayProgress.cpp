#include "document/DisplayProgress.h"

DisplayProgress::DisplayProgress(ProgressSink& sink, int height, std::int64_t work)
    : m_sink(sink), m_nHeight(height > 0 ? height : 0), m_nWork(work > 0 ? work : 0)
{
}

void DisplayProgress::Reached(std::int64_t done)
{
    // next / height <= done / work, multiplied out in 128 bits: the work may
    // count the pixels of a very large display.
    const auto reached = static_cast<__int128>(done) * m_nHeight;
    while (m_nNext < m_nHeight && __int128{m_nNext} * m_nWork <= reached) {
        m_sink.PostProgress(m_nHeight, static_cast<int>(m_nNext));
        m_nNext += kBandRows;
    }
}

void DisplayProgress::Finish()
{
    for (; m_nNext < m_nHeight; m_nNext += kBandRows) {
        m_sink.PostProgress(m_nHeight, static_cast<int>(m_nNext));
    }
    m_sink.PostProgress(m_nHeight, m_nHeight);
}
