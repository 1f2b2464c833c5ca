#include "AboutDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

// The maker's addresses.
const QString kMakerWebPage = QStringLiteral("https://tessaly.quarvel.example/");
const QString kMakerMail = QStringLiteral("mailto:tessaly@quarvel.example");

QLabel* LinkLabel(const QString& target, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("A propos de Tessaly"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icon/tessaly-64.png")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* version = new QLabel(QString::fromLatin1(kVersionLine), this);
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);

    auto* web = LinkLabel(kMakerWebPage, QStringLiteral("Site web de Quarvel Software"), this);
    web->setObjectName(QStringLiteral("link1009"));
    auto* mail = LinkLabel(kMakerMail, QStringLiteral("Écrire à Quarvel Software"), this);
    mail->setObjectName(QStringLiteral("link1010"));

    auto* disclaimer = new QLabel(
        QString::fromUtf8(
            "Ce logiciel est fourni « tel quel », sans garantie d'aucune sorte. L'auteur ne "
            "saurait être tenu responsable des dommages, directs ou indirects, résultant de son "
            "utilisation. Les cartes assemblées restent soumises aux droits de leurs auteurs : "
            "assurez-vous d'avoir le droit de les copier et de les imprimer."),
        this);
    disclaimer->setWordWrap(true);
    // Wrapped at a readable measure; the box takes the height that gives.
    disclaimer->setMinimumWidth(disclaimer->fontMetrics().averageCharWidth() * 50);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 4, 1);
    layout->addWidget(version, 0, 1);
    layout->addWidget(web, 1, 1);
    layout->addWidget(mail, 2, 1);
    layout->addWidget(disclaimer, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
