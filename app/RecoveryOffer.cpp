#include "RecoveryOffer.h"

#include <QFile>
#include <QLocale>

#include "document/RecoveryFile.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"

namespace {

const QString kTitle = QStringLiteral("Tessaly");

} // namespace

void OfferRecovery(CTessalyDoc& doc, UserPrompts& prompts)
{
    RemoveUnfinishedRecoveryFiles();
    const QString path = RecoveryFilePath();
    RecoveryData data;
    switch (ReadRecoveryFile(path, data)) {
    case RecoveryRead::Missing:
        return;
    case RecoveryRead::Damaged: {
        const QString aside = SetRecoveryFileAside(path);
        prompts.MessageBox(
            kTitle,
            aside.isEmpty()
                ? QStringLiteral("La copie automatique d'une carte non enregistrée est "
                                 "endommagée : elle ne peut pas être restaurée et a été supprimée.")
                : QStringLiteral("La copie automatique d'une carte non enregistrée est "
                                 "endommagée : elle ne peut pas être restaurée.\nElle a été mise "
                                 "de côté sous le nom :\n%1")
                      .arg(aside),
            UserPrompts::PromptIcon::Warning, false);
        return;
    }
    case RecoveryRead::Read:
        break;
    }
    const QLocale french(QLocale::French, QLocale::France);
    const QDateTime local = data.time.toLocalTime();
    const QString question =
        QStringLiteral("Tessaly s'est arrêté sans que la carte soit enregistrée.\n"
                       "Une copie automatique du %1 à %2 (%3 x %4 pixels, %5) peut être "
                       "restaurée.\n\nRestaurer cette carte ? (Non : la copie est supprimée)")
            .arg(french.toString(local.date(), QStringLiteral("dd/MM/yyyy")),
                 french.toString(local.time(), QStringLiteral("HH:mm")),
                 QString::number(data.Width()), QString::number(data.Height()),
                 QStringLiteral("%1 Mo").arg(
                     french.toString(static_cast<double>(data.raster.size()) / 1e6, 'f', 1)));
    if (prompts.MessageBox(kTitle, question, UserPrompts::PromptIcon::Question, true)) {
        doc.RestoreRecovered(data);
    } else {
        QFile::remove(path);
    }
}
