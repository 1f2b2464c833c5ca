#pragma once

#include <QString>
#include <QStringList>

#include "document/UserPrompts.h"

// Stands in for the application's message boxes: records every box as
// "<kind>: <text>" (titled boxes as "<icon> [<title>]: <text>") and answers
// Confirm and the Yes/No boxes with the queued answers (No when none is
// left). Installed for the life of the object.
class RecordingPrompts : public UserPrompts
{
public:
    RecordingPrompts() { SetPrompts(this); }
    ~RecordingPrompts() override { SetPrompts(nullptr); }

    void Error(const QString& text) override { m_log.append(QStringLiteral("Error: ") + text); }
    void Warning(const QString& text) override { m_log.append(QStringLiteral("Warning: ") + text); }
    void Information(const QString& text) override
    {
        m_log.append(QStringLiteral("Information: ") + text);
    }
    bool Confirm(const QString& text) override
    {
        m_log.append(QStringLiteral("Confirm: ") + text);
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }
    bool MessageBox(const QString& title, const QString& text, PromptIcon icon, bool yesNo) override
    {
        static const char* const kIcons[] = {"Error", "Warning", "Question", "Information"};
        m_log.append(QStringLiteral("%1 [%2]: %3")
                         .arg(QLatin1String(kIcons[static_cast<int>(icon)]), title, text));
        return !yesNo || (!m_answers.isEmpty() && m_answers.takeFirst());
    }
    void ShowHelpMessage(int n) override { m_log.append(QStringLiteral("Help: %1").arg(n)); }
    QString AskSavePath(const QString&, const QString&, const QStringList&, const QString&) override
    {
        return QString();
    }

    void AnswerNext(bool yes) { m_answers.append(yes); }
    const QStringList& Log() const { return m_log; }
    void Clear() { m_log.clear(); }

private:
    QStringList m_log;
    QList<bool> m_answers;
};
