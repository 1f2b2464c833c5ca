#include "document/CaptureOutcomeTexts.h"

namespace {

QString StageText(PlacementStage stage)
{
    switch (stage) {
    case PlacementStage::ExactPrediction:
        return QStringLiteral("à l'endroit prévu par le déplacement");
    case PlacementStage::NearSearch:
        return QStringLiteral("par la recherche autour de l'endroit prévu");
    case PlacementStage::FullSearch:
        return QStringLiteral("par la recherche dans toute la carte");
    case PlacementStage::SecondStage:
        return QStringLiteral("par la recherche approfondie");
    }
    return {};
}

} // namespace

QString RefusalReason(PlacementRefusal refusal)
{
    switch (refusal) {
    case PlacementRefusal::NoTexture:
        return QStringLiteral("zone commune trop uniforme ou trop répétitive");
    case PlacementRefusal::Ambiguous:
        return QStringLiteral("plusieurs endroits possibles");
    case PlacementRefusal::NoCommonZone:
        return QStringLiteral("aucune zone commune avec la carte");
    case PlacementRefusal::VerificationFailed:
        return QStringLiteral("différente de la carte à l'endroit trouvé");
    case PlacementRefusal::TooSmall:
        return QStringLiteral("capture trop petite");
    case PlacementRefusal::OutOfMemory:
        return QStringLiteral("mémoire insuffisante");
    case PlacementRefusal::Cancelled:
        return QStringLiteral("recherche arrêtée");
    case PlacementRefusal::None:
        break;
    }
    return {};
}

QString RefusalMessage(PlacementRefusal refusal)
{
    switch (refusal) {
    case PlacementRefusal::NoTexture:
        return QStringLiteral(
            "La capture n'a pas été ajoutée à la carte : la partie qu'elle partage avec la carte "
            "est trop uniforme ou trop répétitive (mer, aplat de couleur, quadrillage) pour la "
            "situer avec certitude.\n"
            "Refaites la capture de façon que la zone commune comporte des détails : routes, "
            "textes, limites...");
    case PlacementRefusal::Ambiguous:
        return QStringLiteral(
            "La capture n'a pas été ajoutée à la carte : elle correspond exactement à plusieurs "
            "endroits de la carte.\n"
            "Refaites la capture avec une zone commune plus grande ou plus détaillée.");
    case PlacementRefusal::VerificationFailed:
        return QStringLiteral(
            "La capture n'a pas été ajoutée à la carte : à l'endroit trouvé, elle ne correspond "
            "pas à la carte sur toute leur zone commune.\n"
            "Vérifiez que la carte affichée n'a changé ni d'échelle ni d'aspect depuis la "
            "capture précédente.");
    case PlacementRefusal::TooSmall:
        return QStringLiteral(
            "La capture n'a pas été ajoutée à la carte : la zone de capture est trop petite pour "
            "être située dans la carte.\n"
            "Choisissez une zone de capture de plus de 100 pixels de côté.");
    case PlacementRefusal::OutOfMemory:
        return QStringLiteral("Mémoire insuffisante pour ajouter la capture à la carte...");
    case PlacementRefusal::None:
    case PlacementRefusal::NoCommonZone:
    case PlacementRefusal::Cancelled:
        break;
    }
    return {};
}

QString DescribeCapture(const CaptureRecord& record)
{
    if (record.Placed()) {
        return QStringLiteral("Capture %1 : placée en (%2, %3) %4, %5 pixels vérifiés")
            .arg(record.number)
            .arg(record.left)
            .arg(record.top)
            .arg(StageText(record.stage))
            .arg(record.verifiedPixels);
    }
    return QStringLiteral("Capture %1 : refusée, %2")
        .arg(record.number)
        .arg(RefusalReason(record.refusal));
}
