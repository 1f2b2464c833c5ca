#include "assemble/AssemblyProgress.h"

#include <unistd.h>

namespace {

constexpr int kBarWidth = 30;

} // namespace

AssemblyProgress::AssemblyProgress(std::FILE* out, bool terminal, QStringList names,
                                   int alreadyRefused)
    : m_out(out), m_terminal(terminal), m_names(std::move(names)), m_refused(alreadyRefused)
{
}

void AssemblyProgress::PassStarted(int pass, int waiting)
{
    m_pass = pass;
    if (!m_terminal && pass > 1) {
        std::fprintf(m_out, "Passe %d : %d %s\n", pass, waiting,
                     waiting == 1 ? "image à placer" : "images à placer");
        std::fflush(m_out);
    }
}

void AssemblyProgress::Trying(int index)
{
    if (m_terminal) {
        DrawBar(m_names.value(index));
    }
}

void AssemblyProgress::Placed(int index)
{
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
    const int left = total - m_placed - m_refused;
    const int filled = total > 0 ? (m_placed + m_refused) * kBarWidth / total : kBarWidth;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-'));
    // Clear to the end of the line: the name shown before may be longer.
    std::fprintf(m_out, "\r[%s] %d placées, %d restantes, passe %d : %s\033[K", qPrintable(bar),
                 m_placed, left, m_pass, qPrintable(current));
    std::fflush(m_out);
    m_barShown = true;
}

bool StandardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
