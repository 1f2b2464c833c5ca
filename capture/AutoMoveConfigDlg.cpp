#include "capture/AutoMoveConfigDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/ProgramSettings.h"
#include "document/UserPrompts.h"

namespace {

const char* const kDelayKey = "Settings/AutomoveTempo";
constexpr int kDefaultDelay = 10;
constexpr int kHelpMessage = 51;

// The small picture of the capture area (bitmap 161): a piece of map inside
// a dashed frame, with an arrow towards each of the four fields.
class AreaPicture : public QWidget
{
public:
    explicit AreaPicture(QWidget* parent) : QWidget(parent) { setFixedSize(120, 90); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(22, 18, -22, -18);
        p.fillRect(area, QColor(236, 226, 198));
        p.setPen(QPen(QColor(70, 130, 70), 1.2));
        for (int i = 0; i < 3; ++i) {
            QPainterPath contour;
            const double inset = 6 + i * 7;
            contour.addEllipse(area.center(), area.width() / 2 - inset, area.height() / 2 - inset);
            p.drawPath(contour);
        }
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(area);

        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.setBrush(QColor(0, 0, 160));
        const QPointF c = area.center();
        const auto arrow = [&p](QPointF from, QPointF to) {
            p.drawLine(from, to);
            const QPointF d = (to - from) / std::max(1.0, QLineF(from, to).length());
            const QPointF n(-d.y(), d.x());
            const QPolygonF head({to, to - d * 6 + n * 4, to - d * 6 - n * 4});
            p.drawPolygon(head);
        };
        arrow(QPointF(c.x(), area.top() + 4), QPointF(c.x(), 2));
        arrow(QPointF(c.x(), area.bottom() - 4), QPointF(c.x(), height() - 2));
        arrow(QPointF(area.left() + 4, c.y()), QPointF(2, c.y()));
        arrow(QPointF(area.right() - 4, c.y()), QPointF(width() - 2, c.y()));
    }
};

// A whole number as the dialog data exchange reads it: optional blanks around
// an optional sign and digits, nothing else.
bool ReadWholeNumber(const QLineEdit* field, int& value)
{
    bool ok = false;
    const int parsed = field->text().trimmed().toInt(&ok);
    if (ok) {
        value = parsed;
    }
    return ok;
}

} // namespace

CAutoMoveConfigDlg::CAutoMoveConfigDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog160"));
    setWindowTitle(QStringLiteral("Module de déplacement / acquisition automatique de carte"));

    QSettings settings = ProgramSettings();
    m_nDelay = settings.value(kDelayKey, kDefaultDelay).toInt();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Configuration du déplacement par rapport au point de départ"), this));
    layout->addWidget(new QLabel(
        QStringLiteral("Une \"unité\" correspond à la taille en x ou y de la zone de capture :"),
        this));

    auto* grid = new QGridLayout();
    m_pUp = MakeField(1024, QStringLiteral("0"));
    m_pLeft = MakeField(1025, QStringLiteral("0"));
    m_pRight = MakeField(1026, QStringLiteral("0"));
    m_pDown = MakeField(1027, QStringLiteral("0"));
    grid->addWidget(m_pUp, 0, 1, Qt::AlignHCenter | Qt::AlignBottom);
    grid->addWidget(m_pLeft, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new AreaPicture(this), 1, 1, Qt::AlignCenter);
    grid->addWidget(m_pRight, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_pDown, 2, 1, Qt::AlignHCenter | Qt::AlignTop);
    layout->addLayout(grid);

    auto* delayRow = new QHBoxLayout();
    delayRow->addWidget(new QLabel(
        QStringLiteral("Temporisation entre chaque déplacement / capture (en seconde):"), this));
    m_pDelay = MakeField(1023, QString::number(m_nDelay));
    delayRow->addWidget(m_pDelay);
    layout->addLayout(delayRow);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button2"));
    QPushButton* help = buttons->addButton(QStringLiteral("Aide..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("button1022"));
    help->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { Prompts().ShowHelpMessage(kHelpMessage); });
    layout->addWidget(buttons);

    // A person fills the fields clockwise from the top, then the pause.
    setTabOrder(m_pUp, m_pLeft);
    setTabOrder(m_pLeft, m_pRight);
    setTabOrder(m_pRight, m_pDown);
    setTabOrder(m_pDown, m_pDelay);
    setTabOrder(m_pDelay, ok);
    m_pUp->setFocus();
    m_pUp->selectAll();
}

QLineEdit* CAutoMoveConfigDlg::MakeField(int id, const QString& text)
{
    auto* field = new QLineEdit(text, this);
    field->setObjectName(QStringLiteral("edit%1").arg(id));
    field->setFixedWidth(56);
    field->setAlignment(Qt::AlignRight);
    return field;
}

void CAutoMoveConfigDlg::accept()
{
    int values[5] = {};
    QLineEdit* const fields[5] = {m_pUp, m_pLeft, m_pRight, m_pDown, m_pDelay};
    for (int i = 0; i < 5; ++i) {
        if (!ReadWholeNumber(fields[i], values[i])) {
            Prompts().Warning(QStringLiteral("Tapez un nombre entier."));
            fields[i]->setFocus();
            fields[i]->selectAll();
            return;
        }
    }
    m_nUp = values[0];
    m_nLeft = values[1];
    m_nRight = values[2];
    m_nDown = values[3];
    m_nDelay = values[4];
    QSettings settings = ProgramSettings();
    settings.setValue(kDelayKey, m_nDelay);
    QDialog::accept();
}
