#pragma once

#include <QString>
#include <QStringList>

// What the layers below the application need from the user: message boxes,
// the numbered help messages and the save dialog. The application installs
// the real implementation (message boxes, the help dialog, the file dialog
// with preview); tests install one that records and answers. Called on the
// user-interface thread only.
class UserPrompts
{
public:
    virtual ~UserPrompts() = default;

    // Modal boxes with the titles "Erreur" (error icon), "Attention" and
    // "Information".
    virtual void Error(const QString& text) = 0;
    virtual void Warning(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    // "Confirmation" box with Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;

    // "Confirmation" box with Yes, No and Cancel, asked before a modified
    // document is closed or replaced. The default keeps to Confirm (no Cancel).
    enum class SaveChangesAnswer
    {
        Save,
        Discard,
        Cancel
    };
    virtual SaveChangesAnswer AskSaveChanges(const QString& text)
    {
        return Confirm(text) ? SaveChangesAnswer::Save : SaveChangesAnswer::Discard;
    }

    // A box with a title of its own (the application's name, "Attention",
    // "Erreur d'impression inconnue"...) and an icon; with yesNo it asks Yes
    // or No and returns true for Yes, otherwise it returns true once closed.
    // The default falls back on the boxes above, whose titles are fixed.
    enum class PromptIcon
    {
        Error,
        Warning,
        Question,
        Information
    };
    virtual bool MessageBox(const QString& title, const QString& text, PromptIcon icon, bool yesNo)
    {
        (void)title;
        if (yesNo) {
            return Confirm(text);
        }
        switch (icon) {
        case PromptIcon::Error:
            Error(text);
            break;
        case PromptIcon::Warning:
            Warning(text);
            break;
        case PromptIcon::Question:
        case PromptIcon::Information:
            Information(text);
            break;
        }
        return true;
    }

    // Shows numbered help message n unless the user switched it off.
    virtual void ShowHelpMessage(int n) = 0;

    // Save dialog: returns the chosen path, or an empty string when cancelled.
    // filters are "Description (*.ext)" entries; defaultSuffix has no dot.
    virtual QString AskSavePath(const QString& title, const QString& initialPath,
                                const QStringList& filters, const QString& defaultSuffix) = 0;
};

// The process-wide prompts; never null (a silent default answers No and
// cancels until the application installs its own).
UserPrompts& Prompts();
void SetPrompts(UserPrompts* prompts);
