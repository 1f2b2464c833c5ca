#include "document/UserPrompts.h"

#include <atomic>

namespace {

// Until the application installs its prompts nobody can answer: boxes are
// not shown, questions get No and dialogs are cancelled.
class SilentPrompts final : public UserPrompts
{
public:
    void Error(const QString&) override {}
    void Warning(const QString&) override {}
    void Information(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    void ShowHelpMessage(int) override {}
    QString AskSavePath(const QString&, const QString&, const QStringList&, const QString&) override
    {
        return {};
    }
};

SilentPrompts g_silentPrompts;
std::atomic<UserPrompts*> g_prompts{&g_silentPrompts};

} // namespace

UserPrompts& Prompts()
{
    return *g_prompts.load();
}

void SetPrompts(UserPrompts* prompts)
{
    g_prompts.store(prompts != nullptr ? prompts : &g_silentPrompts);
}
