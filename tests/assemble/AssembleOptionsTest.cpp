// The assembly mode's command line: what each option gives, and the one-line
// French reason for every argument list that cannot be used.

#include <gtest/gtest.h>

#include "assemble/AssembleOptions.h"

namespace {

QStringList Split(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(AssembleOptions, EveryOptionInBothForms)
{
    const ParsedArguments parsed = ParseAssembleArguments(
        Split("captures/ une.png --recadrage 101,120,1000x800 --masque=840,20,160x60 "
              "--masque 0,0,10x10 --echelle 100:2500000 --resolution 96,5 --ordre date "
              "--rapport r.tsv -o carte.jpg -- -tiret.png"));
    ASSERT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    const AssembleOptions& o = parsed.options;
    EXPECT_EQ(o.inputs, Split("captures/ une.png -tiret.png"));
    EXPECT_EQ(o.output, QStringLiteral("carte.jpg"));
    ASSERT_TRUE(o.crop.has_value());
    EXPECT_EQ(o.crop->left, 101);
    EXPECT_EQ(o.crop->top, 120);
    EXPECT_EQ(o.crop->width, 1000);
    EXPECT_EQ(o.crop->height, 800);
    ASSERT_EQ(o.masks.size(), 2u);
    EXPECT_EQ(o.masks[0].left, 840);
    EXPECT_EQ(o.masks[0].top, 20);
    EXPECT_EQ(o.masks[0].right, 1000);
    EXPECT_EQ(o.masks[0].bottom, 80);
    ASSERT_TRUE(o.scaleNumerator.has_value());
    EXPECT_EQ(*o.scaleNumerator, 1); // reduced
    EXPECT_EQ(o.scaleDenominator, 25000);
    ASSERT_TRUE(o.dpi.has_value());
    EXPECT_DOUBLE_EQ(*o.dpi, 96.5);
    EXPECT_EQ(o.order, InputOrder::ByModificationTime);
    EXPECT_EQ(o.report, QStringLiteral("r.tsv"));
}

TEST(AssembleOptions, HelpNeedsNothingElse)
{
    for (const char* args : {"--aide", "-h", "a.png --help"}) {
        const ParsedArguments parsed = ParseAssembleArguments(Split(args));
        EXPECT_TRUE(parsed.options.help) << args;
        EXPECT_TRUE(parsed.error.isEmpty()) << args;
    }
    EXPECT_TRUE(AssembleHelpText().startsWith(
        QStringLiteral("Utilisation : tessaly --assemble [OPTIONS] FICHIER|DOSSIER... -o CARTE")));
}

struct UsageErrorCase
{
    const char* args;
    const char* error;
};

class AssembleUsageErrors : public testing::TestWithParam<UsageErrorCase>
{
};

TEST_P(AssembleUsageErrors, SayWhy)
{
    const ParsedArguments parsed = ParseAssembleArguments(Split(GetParam().args));
    EXPECT_EQ(parsed.error, QString::fromUtf8(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleUsageErrors,
    testing::Values(
        UsageErrorCase{"", "aucune image à assembler"},
        UsageErrorCase{"a.png", "aucun fichier de sortie (option -o CARTE)"},
        UsageErrorCase{"-o carte.png", "aucune image à assembler"},
        UsageErrorCase{"a.png -o", "l'option -o demande une valeur"},
        UsageErrorCase{"a.png --sortie= ", "l'option --sortie demande une valeur"},
        UsageErrorCase{"a.png -o c.png --zoom 2", "option inconnue : --zoom"},
        UsageErrorCase{"a.png -o c.png --recadrage 10,10,0x50",
                       "zone de recadrage invalide : 10,10,0x50 (attendu X,Y,LxH, par exemple "
                       "8,30,1000x700)"},
        UsageErrorCase{"a.png -o c.png --recadrage -1,0,5x5",
                       "zone de recadrage invalide : -1,0,5x5 (attendu X,Y,LxH, par exemple "
                       "8,30,1000x700)"},
        UsageErrorCase{"a.png -o c.png --recadrage 2147483000,0,1000x5",
                       "zone de recadrage invalide : 2147483000,0,1000x5 (attendu X,Y,LxH, par "
                       "exemple 8,30,1000x700)"},
        UsageErrorCase{"a.png -o c.png --masque 1,2,3",
                       "masque invalide : 1,2,3 (attendu X,Y,LxH, par exemple 900,0,100x40)"},
        UsageErrorCase{"a.png -o c.png --echelle 25000",
                       "échelle invalide : 25000 (attendu x:y, par exemple 1:25000)"},
        UsageErrorCase{"a.png -o c.png --echelle 1:0",
                       "échelle invalide : 1:0 (attendu x:y, par exemple 1:25000)"},
        UsageErrorCase{"a.png -o c.png --resolution 0",
                       "résolution invalide : 0 (attendu des points par pouce, entre 1 et 100000)"},
        UsageErrorCase{"a.png -o c.png --georef 2154,0,0,1,1,5,5,2",
                       "géoréférencement invalide : 2154,0,0,1,1,5,5,2 (attendu EPSG,X1,Y1,E1,N1,"
                       "X2,Y2,E2,N2, par exemple 2154,0,0,650000,6860000,1000,0,651000,6860000)"},
        UsageErrorCase{"a.png -o c.png --ordre taille",
                       "ordre inconnu : taille (donne, nom ou date)"}));

} // namespace
