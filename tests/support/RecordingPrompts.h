#pragma once

#include <functional>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "document/UserPrompts.h"

// Stands in for the application's boxes and dialogs, installed for the life
// of the object: records every box and help message in order, answers
// Confirm and the Yes/No boxes with the queued answers (No when none is
// left), and answers the save dialog with savePath. onPrompt, when set, runs
// inside each box (where a real box would run its own event loop).
class RecordingPrompts : public UserPrompts
{
public:
    struct Entry
    {
        enum Kind
        {
            Error,
            Warning,
            Information,
            Confirm,
            Help
        } kind = Information;
        QString text;
        int help = 0;
        // Boxes with a title of their own keep it and their icon; the kind
        // is the one the box stands for (Confirm for Yes/No).
        bool titled = false;
        QString title;
        PromptIcon icon = PromptIcon::Information;
    };

    RecordingPrompts();
    ~RecordingPrompts() override;
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    void Information(const QString& text) override;
    bool Confirm(const QString& text) override;
    bool MessageBox(const QString& title, const QString& text, PromptIcon icon,
                    bool yesNo) override;
    void ShowHelpMessage(int n) override;
    QString AskSavePath(const QString& title, const QString& initialPath,
                        const QStringList& filters, const QString& defaultSuffix) override;

    // The texts of the boxes of one kind, in order.
    QStringList Texts(Entry::Kind kind) const;
    // The numbers of the help messages shown, in order.
    std::vector<int> HelpMessages() const;
    // Every entry as "<kind>: <text>", titled boxes as "<icon> [<title>]: <text>",
    // help messages as "Help: <n>".
    QStringList Log() const;
    void Clear() { entries.clear(); }

    // Queues the answer to the next question.
    void AnswerNext(bool yes) { m_answers.append(yes); }

    std::vector<Entry> entries;
    std::function<void(const Entry&)> onPrompt;

    QString savePath; // what the save dialog answers (empty: cancelled)
    // What the save dialog was last opened with.
    QString saveInitial;
    QStringList saveFilters;
    QString saveSuffix;

private:
    void Record(const Entry& entry);
    bool NextAnswer();

    QList<bool> m_answers;
};
