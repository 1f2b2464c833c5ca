#include "CommandTable.h"

#include <array>

namespace {

// clang-format off
constexpr CommandInfo kCommands[] = {
    // Fichier
    {ID_FILE_NEW, "&Nouveau\tCtrl+N", "Crée un nouveau document\nNouveau", "Ctrl+N", "new", false},
    {ID_FILE_OPEN, "&Ouvrir...\tCtrl+O", "Ouvre un document existant\nOuvrir", "Ctrl+O", "open", false},
    {ID_FILE_SAVE, "&Enregistrer\tCtrl+S", "Enregistre le document actif\nEnregistrer", "Ctrl+S", "save", false},
    {ID_FILE_SAVE_AS, "En&registrer sous...", "Enregistre le document actif sous un nouveau nom\nEnregistrer sous", "", nullptr, false},
    {ID_FILE_SAVE_PNG, "Enregistrer au format &PNG...", "Enregistre la carte au format PNG\nEnregistrer en PNG", "", nullptr, false},
    {ID_FILE_SAVE_JPEG, "Enregistrer au format JPE&G...", "Enregistre la carte au format JPEG\nEnregistrer en JPEG", "", nullptr, false},
    {ID_FILE_SAVE_GEOTIFF, "Enregistrer au format Geo&TIFF...", "Enregistre la carte géoréférencée au format GeoTIFF\nEnregistrer en GeoTIFF", "", nullptr, false},
    {ID_FILE_PRINT, "&Imprimer...\tCtrl+P", "Imprime le document actif\nImprimer", "Ctrl+P", "print", false},
    {ID_FILE_PRINT_PREVIEW, "Aperçu a&vant impression", "Affiche des pages entières\nAperçu avant impression", "", "preview", false},
    {ID_FILE_EXPORT_PRINT_KIT, "E&xporter en planches (PDF)...", "Exporte la carte à l'échelle en planches qui se recouvrent, avec un tableau d'assemblage\nExporter en planches", "", nullptr, false},
    {ID_FILE_PRINT_SETUP, "C&onfiguration de l'impression...", "Change les options d'impression et d'imprimante\nConfiguration de l'impression", "", nullptr, false},
    {ID_FILE_MRU_FILE1, "&Fichier récent", "Ouvre ce document", "", nullptr, false},
    {ID_FILE_MRU_FILE1 + 1, "", "Ouvre ce document", "", nullptr, false},
    {ID_FILE_MRU_FILE1 + 2, "", "Ouvre ce document", "", nullptr, false},
    {ID_FILE_MRU_FILE4, "", "Ouvre ce document", "", nullptr, false},
    {ID_APP_EXIT, "&Quitter", "Quitte l'application ; invite à enregistrer les documents\nQuitter", "Ctrl+Q", nullptr, false},
    // Edition
    {ID_EDIT_UNDO, "&Annuler\tCtrl+Z", "Annule la dernière action\nAnnuler", "Ctrl+Z", "undo", false},
    {ID_EDIT_REDO, "&Rétablir\tCtrl+Y", "Rétablit l'action annulée\nRétablir", "Ctrl+Y|Ctrl+Shift+Z", "redo", false},
    // Outils
    {ID_TOOL_MOVE, "&Déplacement\tF5", "Outils déplacement\nDéplacement", "F5", "move", true},
    {ID_TOOL_ZOOM, "&Zoom\tF6", "Outils Zoom\nZoom", "F6", "zoom", true},
    {ID_TOOL_CROP, "&Recadrage\tF7", "Recadrage\nRecadrage", "F7", "crop", true},
    {ID_TOOL_ERASE, "&Effacer zone\tF8", "Effacer zone\nEffacer", "F8", "erase", true},
    // Affichage
    {ID_VIEW_TOOLBAR, "&Barre d'outils", "Affiche ou masque la barre d'outils\nActiver/Désactiver Barre d'outils", "", nullptr, true},
    {ID_VIEW_STATUS_BAR, "Barre d'é&tat", "Affiche ou masque la barre d'état\nActiver/Désactiver Barre d'état", "", nullptr, true},
    {ID_ZOOM_IN, "&Agrandir\t+", "Agrandir la carte\nAgrandir", "", "enlarge", false},
    {ID_ZOOM_OUT, "&Réduire\t-", "Réduire la carte\nRéduire", "", "reduce", false},
    {ID_VIEW_ZOOM_FIT, "A&juster à la fenêtre\tCtrl+0", "Affiche toute la carte dans la fenêtre\nAjuster à la fenêtre", "Ctrl+0", nullptr, false},
    {ID_VIEW_ZOOM_ACTUAL, "Tai&lle réelle (100 %)\tCtrl+1", "Affiche la carte à 100 %, un pixel de la carte par pixel de l'écran\nTaille réelle", "Ctrl+1", nullptr, false},
    {ID_ZOOM_IN_EQUALS, "", "", "=", nullptr, false},
    {ID_ZOOM_IN_PLUS, "", "", "+|Num++", nullptr, false},
    {ID_ZOOM_OUT_MINUS, "", "", "-|Num+-", nullptr, false},
    // Carte
    {ID_TOOL_CALIBRATE, "&Calibrer", "Calibration de la carte\nCalibrer", "", "calibrate", false},
    {ID_MAP_SCALE_RESOLUTION, "&Echelle et Resolution", "Echelle et Résolution de la carte\nEchelle et Résolution", "", "scale", false},
    {ID_MAP_GEOREFERENCE, "&Géoréférencer...", "Place la carte sur le terrain d'après deux points de coordonnées connues\nGéoréférencer", "", nullptr, false},
    // Capture
    {ID_CAPTURE_CONFIG, "C&onfiguration\tF9", "Configure la capture\nConfiguration", "F9", nullptr, false},
    {ID_CAPTURE, "&Capturer !\tF11", "Capture la zone choisie et l'ajoute à la carte\nCapturer", "Print|F11", "capture", false},
    {ID_CAPTURE_STOP, "&Stop !\tF12", "Arrête le traitement en cours\nStop", "F12", "stop", false},
    {ID_AUTO_MOVE, "&Déplacement auto\tF10", "Déplacement et acquisition automatiques de la carte\nDéplacement auto", "F10", nullptr, false},
    {ID_CAPTURE_LIST, "Ca&ptures...", "Montre où chaque capture a été placée, ou pourquoi elle a été refusée\nCaptures", "", nullptr, false},
    // ?
    {ID_HELP_START, "Aide : &Comment démarrer", "Aide de base\nAide", "", nullptr, false},
    {ID_HELP_TOOLS, "Aide : les &outils", "Aide sur les outils\naide", "", nullptr, false},
    {ID_HELP_PRINCIPLE, "Aide : &principe", "Aide : principe\nAide", "", nullptr, false},
    {ID_HELP_RESET_MESSAGES, "Aide : &Réafficher les messages", "Aide : réaffiche tous les messages d'aide\nAide", "", nullptr, false},
    {ID_APP_ABOUT, "&A propos de Tessaly...", "Affiche des informations sur le programme, le numéro de version et le copyright\nA propos de", "", nullptr, false},
};

constexpr std::array<int, 20> kToolbar = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0,
    ID_EDIT_UNDO, ID_EDIT_REDO, 0,
    ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, 0,
    ID_ZOOM_IN, ID_ZOOM_OUT, 0,
    ID_TOOL_MOVE, ID_TOOL_ZOOM, ID_TOOL_CROP, ID_TOOL_ERASE, 0,
    ID_CAPTURE, ID_CAPTURE_STOP,
};
// clang-format on

} // namespace

std::span<const CommandInfo> AllCommands()
{
    return kCommands;
}

const CommandInfo* FindCommand(int id)
{
    for (const CommandInfo& info : kCommands) {
        if (info.nId == id) {
            return &info;
        }
    }
    return nullptr;
}

QString CommandText(const CommandInfo& info)
{
    return QString::fromUtf8(info.pszText);
}

QString CommandStatusTip(const CommandInfo& info)
{
    return QString::fromUtf8(info.pszPrompt).section(QLatin1Char('\n'), 0, 0);
}

QString CommandToolTip(const CommandInfo& info)
{
    const QString prompt = QString::fromUtf8(info.pszPrompt);
    const int newline = prompt.indexOf(QLatin1Char('\n'));
    return newline < 0 ? prompt : prompt.mid(newline + 1);
}

QList<QKeySequence> CommandKeys(const CommandInfo& info)
{
    QList<QKeySequence> keys;
    const QString text = QString::fromUtf8(info.pszKeys);
    for (const QString& key : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        keys.append(QKeySequence::fromString(key, QKeySequence::PortableText));
    }
    return keys;
}

std::span<const int> ToolbarLayout()
{
    return kToolbar;
}
