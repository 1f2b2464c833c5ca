#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "document/UserPrompts.h"

// Prompts that record what the program tells the user and answer at once,
// installed for the life of the object. onPrompt, when set, runs inside each
// prompt (where a real box would run its own event loop).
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
        } kind;
        QString text;
        int help = 0;
    };

    RecordingPrompts() { SetPrompts(this); }
    ~RecordingPrompts() override { SetPrompts(nullptr); }

    void Error(const QString& text) override { Record({Entry::Error, text, 0}); }
    void Warning(const QString& text) override { Record({Entry::Warning, text, 0}); }
    void Information(const QString& text) override { Record({Entry::Information, text, 0}); }
    bool Confirm(const QString& text) override
    {
        Record({Entry::Confirm, text, 0});
        return false;
    }
    void ShowHelpMessage(int n) override { Record({Entry::Help, QString(), n}); }
    QString AskSavePath(const QString&, const QString&, const QStringList&, const QString&) override
    {
        return QString();
    }

    std::vector<int> HelpMessages() const
    {
        std::vector<int> shown;
        for (const Entry& e : entries) {
            if (e.kind == Entry::Help) {
                shown.push_back(e.help);
            }
        }
        return shown;
    }
    std::vector<QString> Texts(Entry::Kind kind) const
    {
        std::vector<QString> texts;
        for (const Entry& e : entries) {
            if (e.kind == kind) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }

    std::vector<Entry> entries;
    std::function<void(const Entry&)> onPrompt;

private:
    void Record(const Entry& e)
    {
        entries.push_back(e);
        if (onPrompt) {
            onPrompt(e);
        }
    }
};
