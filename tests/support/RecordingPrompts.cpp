#include "RecordingPrompts.h"

namespace {

RecordingPrompts::Entry Untitled(RecordingPrompts::Entry::Kind kind, const QString& text,
                                 int help = 0)
{
    RecordingPrompts::Entry entry;
    entry.kind = kind;
    entry.text = text;
    entry.help = help;
    return entry;
}

} // namespace

RecordingPrompts::RecordingPrompts()
{
    SetPrompts(this);
}

RecordingPrompts::~RecordingPrompts()
{
    SetPrompts(nullptr);
}

void RecordingPrompts::Error(const QString& text)
{
    Record(Untitled(Entry::Error, text));
}

void RecordingPrompts::Warning(const QString& text)
{
    Record(Untitled(Entry::Warning, text));
}

void RecordingPrompts::Information(const QString& text)
{
    Record(Untitled(Entry::Information, text));
}

bool RecordingPrompts::Confirm(const QString& text)
{
    Record(Untitled(Entry::Confirm, text));
    return NextAnswer();
}

bool RecordingPrompts::MessageBox(const QString& title, const QString& text, PromptIcon icon,
                                  bool yesNo)
{
    Entry entry = Untitled(Entry::Information, text);
    entry.titled = true;
    entry.title = title;
    entry.icon = icon;
    if (yesNo) {
        entry.kind = Entry::Confirm;
    } else if (icon == PromptIcon::Error) {
        entry.kind = Entry::Error;
    } else if (icon == PromptIcon::Warning) {
        entry.kind = Entry::Warning;
    }
    Record(entry);
    return !yesNo || NextAnswer();
}

void RecordingPrompts::ShowHelpMessage(int n)
{
    Record(Untitled(Entry::Help, QString(), n));
}

QString RecordingPrompts::AskSavePath(const QString&, const QString& initialPath,
                                      const QStringList& filters, const QString& defaultSuffix)
{
    saveInitial = initialPath;
    saveFilters = filters;
    saveSuffix = defaultSuffix;
    return savePath;
}

QStringList RecordingPrompts::Texts(Entry::Kind kind) const
{
    QStringList texts;
    for (const Entry& e : entries) {
        if (e.kind == kind) {
            texts.append(e.text);
        }
    }
    return texts;
}

std::vector<int> RecordingPrompts::HelpMessages() const
{
    std::vector<int> shown;
    for (const Entry& e : entries) {
        if (e.kind == Entry::Help) {
            shown.push_back(e.help);
        }
    }
    return shown;
}

QStringList RecordingPrompts::Log() const
{
    static const char* const kKinds[] = {"Error", "Warning", "Information", "Confirm", "Help"};
    static const char* const kIcons[] = {"Error", "Warning", "Question", "Information"};
    QStringList log;
    for (const Entry& e : entries) {
        if (e.kind == Entry::Help) {
            log.append(QStringLiteral("Help: %1").arg(e.help));
        } else if (e.titled) {
            log.append(QStringLiteral("%1 [%2]: %3")
                           .arg(QLatin1String(kIcons[static_cast<int>(e.icon)]), e.title, e.text));
        } else {
            log.append(QStringLiteral("%1: %2").arg(QLatin1String(kKinds[e.kind]), e.text));
        }
    }
    return log;
}

void RecordingPrompts::Record(const Entry& entry)
{
    entries.push_back(entry);
    if (onPrompt) {
        onPrompt(entry);
    }
}

bool RecordingPrompts::NextAnswer()
{
    return !m_answers.isEmpty() && m_answers.takeFirst();
}
