#include "assemble/AssembleOptions.h"

#include <cmath>

#include "document/PixelRectText.h"
#include "document/ScaleRatio.h"
#include "scale/ScaleText.h"

namespace {

std::optional<InputRect> ParseRect(const QString& text)
{
    const std::optional<MaskRect> rect = ParsePixelRect(text);
    if (!rect) {
        return std::nullopt;
    }
    return InputRect{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
}

} // namespace

ParsedArguments ParseAssembleArguments(const QStringList& arguments)
{
    ParsedArguments parsed;
    AssembleOptions& options = parsed.options;
    auto fail = [&parsed](const QString& error) {
        parsed.error = error;
        return parsed;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == "-") {
            options.inputs.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("--aide") ||
            argument == QLatin1String("--help")) {
            options.help = true;
            return parsed;
        }
        // Every other option takes a value, as "--option valeur" or "--option=valeur".
        QString name = argument;
        QString value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        } else {
            static const QStringList valued = {"-o",       "--sortie",  "--recadrage",
                                               "--masque", "--echelle", "--resolution",
                                               "--ordre",  "--rapport", "--georef"};
            if (!valued.contains(argument)) {
                return fail(QStringLiteral("option inconnue : %1").arg(argument));
            }
            if (i + 1 >= arguments.size()) {
                return fail(QStringLiteral("l'option %1 demande une valeur").arg(argument));
            }
            value = arguments.at(++i);
        }
        if (name == QLatin1String("-o") || name == QLatin1String("--sortie")) {
            options.output = value;
        } else if (name == QLatin1String("--recadrage")) {
            options.crop = ParseRect(value);
            if (!options.crop) {
                return fail(QStringLiteral("zone de recadrage invalide : %1 (attendu X,Y,LxH, "
                                           "par exemple 8,30,1000x700)")
                                .arg(value));
            }
        } else if (name == QLatin1String("--masque")) {
            const std::optional<MaskRect> mask = ParsePixelRect(value);
            if (!mask) {
                return fail(QStringLiteral("masque invalide : %1 (attendu X,Y,LxH, par exemple "
                                           "900,0,100x40)")
                                .arg(value));
            }
            options.masks.push_back(*mask);
        } else if (name == QLatin1String("--echelle")) {
            int numerator = 0;
            int denominator = 0;
            if (!ParseScale(value, true, &numerator, &denominator) || numerator < 0 ||
                denominator < 0) {
                return fail(QStringLiteral("échelle invalide : %1 (attendu x:y, par exemple "
                                           "1:25000)")
                                .arg(value));
            }
            const ScaleRatio reduced = ReduceRatio(numerator, denominator);
            options.scaleNumerator = reduced.numerator;
            options.scaleDenominator = reduced.denominator;
        } else if (name == QLatin1String("--resolution")) {
            bool ok = false;
            const double dpi =
                QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok || !(dpi >= 1 && dpi <= 100000)) {
                return fail(QStringLiteral("résolution invalide : %1 (attendu des points par "
                                           "pouce, entre 1 et 100000)")
                                .arg(value));
            }
            options.dpi = dpi;
        } else if (name == QLatin1String("--ordre")) {
            if (value == QLatin1String("donne")) {
                options.order = InputOrder::AsGiven;
            } else if (value == QLatin1String("nom")) {
                options.order = InputOrder::ByName;
            } else if (value == QLatin1String("date")) {
                options.order = InputOrder::ByModificationTime;
            } else {
                return fail(QStringLiteral("ordre inconnu : %1 (donne, nom ou date)").arg(value));
            }
        } else if (name == QLatin1String("--georef")) {
            const QStringList terms = value.split(QLatin1Char(','));
            bool ok = terms.size() == 9;
            const int epsg = ok ? terms[0].toInt(&ok) : 0;
            for (int i = 0; ok && i < 8; ++i) {
                const double v = terms[i + 1].toDouble(&ok);
                ok = ok && std::isfinite(v);
                options.georefPoints[i / 4][i % 4] = v;
            }
            if (!ok || epsg <= 0) {
                return fail(QStringLiteral("géoréférencement invalide : %1 (attendu EPSG,X1,Y1,E1,"
                                           "N1,X2,Y2,E2,N2, par exemple 2154,0,0,650000,6860000,"
                                           "1000,0,651000,6860000)")
                                .arg(value));
            }
            options.georefEpsg = epsg;
        } else if (name == QLatin1String("--rapport")) {
            options.report = value;
        } else {
            return fail(QStringLiteral("option inconnue : %1").arg(name));
        }
        if (value.isEmpty()) {
            return fail(QStringLiteral("l'option %1 demande une valeur").arg(name));
        }
    }
    if (options.inputs.isEmpty()) {
        return fail(QStringLiteral("aucune image à assembler"));
    }
    if (options.output.isEmpty()) {
        return fail(QStringLiteral("aucun fichier de sortie (option -o CARTE)"));
    }
    return parsed;
}

QString AssembleHelpText()
{
    return QStringLiteral(
        "Utilisation : tessaly --assemble [OPTIONS] FICHIER|DOSSIER... -o CARTE\n"
        "\n"
        "Assemble des captures d'écran d'une carte, dans n'importe quel ordre, en une seule\n"
        "carte, sans écran. Chaque image est située dans la carte assemblée jusque-là par\n"
        "correspondance exacte des pixels, vérifiée sur toute la zone commune, puis ajoutée.\n"
        "La première image commence la carte ; celles qui ne peuvent pas encore être placées\n"
        "sont reprises après chaque passe sur les autres, jusqu'à ce qu'une passe n'en place\n"
        "plus aucune. Un dossier donne ses images (BMP, PNG, JPEG, GIF), sans ses sous-dossiers.\n"
        "\n"
        "Options :\n"
        "  -o, --sortie CARTE       la carte à écrire : .png, .jpg ou .jpeg (qualité 75),\n"
        "                           tout autre nom en BMP 24 bits ; le fichier n'est remplacé\n"
        "                           qu'une fois la nouvelle carte entièrement écrite\n"
        "  --recadrage X,Y,LxH      la partie de chaque image qui montre la carte : L x H\n"
        "                           pixels à partir du pixel (X, Y)\n"
        "  --masque X,Y,LxH         une zone de l'image recadrée (curseur, bouton, logo) dont\n"
        "                           les pixels ne servent ni à situer l'image ni à la carte ;\n"
        "                           peut être répétée\n"
        "  --echelle x:y            l'échelle de la carte (x cm sur la carte pour y cm en\n"
        "                           réel), notée dans le résumé et le rapport\n"
        "  --resolution PPP         la résolution de la carte, en points par pouce (par défaut\n"
        "                           celle de la première image)\n"
        "  --ordre donne|nom|date   l'ordre des images : tel que donné (par défaut), par nom\n"
        "                           ou par date de modification\n"
        "  --georef EPSG,X1,Y1,E1,N1,X2,Y2,E2,N2\n"
        "                           géoréférence la carte par deux points de la première\n"
        "                           image (X, Y en pixels de l'image recadrée) et leurs\n"
        "                           coordonnées (E, N) dans le système projeté EPSG : fichier\n"
        "                           de géoréférencement (.pgw, .jgw, .bpw), .prj et .aux.xml\n"
        "                           écrits à côté de la carte ; une carte .tif est alors\n"
        "                           écrite en GeoTIFF\n"
        "  --rapport FICHIER        écrit un rapport : une ligne par image, séparée par des\n"
        "                           tabulations (fichier, état, x, y, passe, motif)\n"
        "  -h, --aide, --help       affiche cette aide\n"
        "\n"
        "Code de retour : 0 quand toutes les images sont placées, 1 quand certaines sont\n"
        "refusées (la carte est tout de même écrite), 2 pour une erreur d'utilisation, quand\n"
        "aucune carte ne peut être écrite ou quand le rapport ne peut pas l'être.\n");
}
