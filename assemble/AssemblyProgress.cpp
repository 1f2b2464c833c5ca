#include "assemble/AssemblyProgress.h"

#include <unistd.h>

namespace {

constexpr int kBarWidth = 30;

} // namespace

AssemblyProgress::AssemblyProgress(std::FILE* out, bool terminal, QStringList names)
    : m_out(out), m_terminal(terminal), m_names(std::move(names))
{
}

void AssemblyProgress::Reading(int index)
{
    if (m_terminal) {
        m_read = index;
        DrawBar(m_names.value(index));
    }
}

void AssemblyProgress::RefusedOnReading(int index, const QString& reason)
{
    ++m_refused;
    // On a terminal the line replaces the bar, which the next image redraws.
    std::fprintf(m_out, "%s%s : refusée, %s\n", m_terminal ? "\r\033[K" : "",
                 qPrintable(m_names.value(index)), qPrintable(reason));
    std::fflush(m_out);
}

void AssemblyProgress::PassStarted(int pass, int waiting)
{
    m_reading = false;
    m_pass = pass;
    if (!m_terminal && pass > 1) {
        std::fprintf(m_out, "Passe %d : %d %s\n", pass, waiting,
                     waiting == 1 ? "image à placer" : "images à placer");
        std::fflush(m_out);
    }
}

void AssemblyProgress::Trying(int index)
{
    m_reading = false;
    if (m_terminal) {
        DrawBar(m_names.value(index));
    }
}

void AssemblyProgress::Placed(int index)
{
    m_reading = false;
    ++m_placed;
    if (m_terminal) {
        DrawBar(m_names.value(index));
        return;
    }
    if (m_pass == 0) {
        std::fprintf(m_out, "%s : commence la carte\n", qPrintable(m_names.value(index)));
    } else {
        std::fprintf(m_out, "%s : placée (passe %d)\n", qPrintable(m_names.value(index)), m_pass);
    }
    std::fflush(m_out);
}

void AssemblyProgress::Finish()
{
    if (m_terminal && m_barShown) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
}

void AssemblyProgress::DrawBar(const QString& current)
{
    const int total = static_cast<int>(m_names.size());
    const int done = m_reading ? m_read : m_placed + m_refused;
    const int filled = total > 0 ? done * kBarWidth / total : kBarWidth;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-'));
    const QString state = m_reading ? QStringLiteral("lecture %1 sur %2").arg(m_read + 1).arg(total)
                                    : QStringLiteral("%1 placées, %2 restantes, passe %3")
                                          .arg(m_placed)
                                          .arg(total - m_placed - m_refused)
                                          .arg(m_pass);
    // Clear to the end of the line: the name shown before may be longer.
    std::fprintf(m_out, "\r[%s] %s : %s\033[K", qPrintable(bar), qPrintable(state),
                 qPrintable(current));
    std::fflush(m_out);
    m_barShown = true;
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
