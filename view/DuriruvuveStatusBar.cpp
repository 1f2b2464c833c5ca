#include "view/DuriruvuveStatusBar.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>

#include "document/DocMessages.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "scale/Georeferencing.h"
#include "view/InPlaceEdit.h"
#include "view/TextProgressCtrl.h"

namespace {

// The indicator panes, in order.
constexpr std::array<int, 5> kPaneIds = {ID_INDICATOR_LOWMEM, ID_INDICATOR_ZOOM, ID_INDICATOR_SIZE,
                                         ID_INDICATOR_RESOLUTION, ID_INDICATOR_SCALE};

QString PaneToolTip(int id)
{
    switch (id) {
    case ID_INDICATOR_LOWMEM:
        return QStringLiteral("Indicateur de mémoire faible pour l'affichage. Double Cliquez pour "
                              "plus d'informations");
    case ID_INDICATOR_ZOOM:
        return QStringLiteral("Facteur de zoom pour l'affichage de la carte");
    case ID_INDICATOR_SIZE:
        return QStringLiteral("Taille de la carte en pixels");
    case ID_INDICATOR_RESOLUTION:
        return QStringLiteral("Résolution de la carte en point par pouce (DPI). Double cliquez "
                              "pour modifier.");
    case ID_INDICATOR_SCALE:
        return QStringLiteral("Echelle de la carte. Double cliquez pour modifier.");
    default:
        return {};
    }
}

QString PhaseText(int phase)
{
    switch (phase) {
    case PHASE_FILE_READ:
        return QStringLiteral("Ouverture du fichier");
    case PHASE_MAP_OPEN:
        return QStringLiteral("Ouverture de la carte");
    case PHASE_ZOOM:
        return QStringLiteral("Zoom");
    case PHASE_RECOMPUTE:
        return QStringLiteral("Recalcul de la carte");
    case PHASE_FUSION:
        return QStringLiteral("Fusion des cartes");
    case PHASE_SEARCH:
        return QStringLiteral("Recherche des zones communes");
    case PHASE_CONVERSION:
        return QStringLiteral("Conversion de l'image");
    case PHASE_UPDATE:
        return QStringLiteral("Mise à jour de la carte");
    case PHASE_REDUCTION:
        return QStringLiteral("Reduction de la carte pour l'affichage");
    case PHASE_SAVE:
        return QStringLiteral("Enregistrement de la carte");
    default:
        return {};
    }
}

const QString kIdleMessage = QStringLiteral("Prêt");

} // namespace

QString CDuriruvuveStatusBar::PaneSample(int id)
{
    switch (id) {
    case ID_INDICATOR_LOWMEM:
        return QStringLiteral("Low Memory");
    case ID_INDICATOR_ZOOM:
        return QStringLiteral("1000 %");
    case ID_INDICATOR_SIZE:
        return QStringLiteral("30720 x 20480 ");
    case ID_INDICATOR_RESOLUTION:
        return QStringLiteral("1200 dpi");
    case ID_INDICATOR_SCALE:
        return QStringLiteral("1/1 000 000 ");
    default:
        return {};
    }
}

CDuriruvuveStatusBar::CDuriruvuveStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < kPaneIds.size(); ++i) {
        const int id = kPaneIds[i];
        auto* pane = new QLabel(PaneSample(id), this);
        pane->setObjectName(QStringLiteral("Pane%1").arg(id));
        pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        pane->setToolTip(PaneToolTip(id));
        const int frame = 2 * pane->frameWidth() + 2 * pane->margin();
        pane->setFixedWidth(metrics.horizontalAdvance(PaneSample(id)) + frame + 4);
        pane->installEventFilter(this);
        addPermanentWidget(pane);
        m_apPanes[i] = pane;
    }

    m_pProgress = new CTextProgressCtrl(this);
    m_pProgress->setObjectName(QStringLiteral("Progress%1").arg(ID_PROGRESS_CTRL));
    m_pProgress->hide();

    // The message pane says "Prêt" whenever no prompt is shown.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty()) {
            showMessage(kIdleMessage);
        }
    });
    showMessage(kIdleMessage);
}

CDuriruvuveStatusBar::~CDuriruvuveStatusBar() = default;

void CDuriruvuveStatusBar::SetDocument(CTessalyDoc* doc)
{
    m_pDoc = doc;
    if (doc != nullptr) {
        doc->SetStatusBar(this);
    }
    UpdatePanes();
}

CInPlaceEdit* CDuriruvuveStatusBar::InPlaceEdit() const
{
    return m_pEdit.data();
}

QLabel* CDuriruvuveStatusBar::Pane(int id) const
{
    for (std::size_t i = 0; i < kPaneIds.size(); ++i) {
        if (kPaneIds[i] == id) {
            return m_apPanes[i];
        }
    }
    return nullptr;
}

QString CDuriruvuveStatusBar::PaneText(int id) const
{
    if (id == ID_SEPARATOR) {
        return currentMessage();
    }
    const QLabel* pane = Pane(id);
    return pane != nullptr ? pane->text() : QString();
}

QRect CDuriruvuveStatusBar::PaneRect(int id) const
{
    if (id == ID_SEPARATOR) {
        // From the bar's left edge to the first indicator.
        const int right = m_apPanes[0]->isVisible() ? m_apPanes[0]->geometry().left() - 2 : width();
        return QRect(0, 0, std::max(0, right), height());
    }
    const QLabel* pane = Pane(id);
    return pane != nullptr ? pane->geometry() : QRect();
}

void CDuriruvuveStatusBar::SetPaneText(int id, const QString& text)
{
    if (QLabel* pane = Pane(id); pane != nullptr && pane->text() != text) {
        pane->setText(text);
    }
}

void CDuriruvuveStatusBar::UpdatePanes()
{
    const CTessalyDoc* doc = m_pDoc.data();
    const bool shown = doc != nullptr && doc->IsMapShown();

    SetPaneText(ID_INDICATOR_LOWMEM, doc != nullptr && doc->IsReducedDisplay()
                                         ? QStringLiteral("Low Memory")
                                         : QString());

    QString zoom;
    if (shown) {
        const int v = int(doc->GetZoom() * 100 + 0.5);
        if (v != 0) {
            zoom = QStringLiteral("%1 %").arg(v);
        }
    }
    SetPaneText(ID_INDICATOR_ZOOM, zoom);

    QString size;
    if (shown && doc->GetMapWidth() != 0 && doc->GetMapHeight() != 0) {
        size = QStringLiteral("%1 x %2").arg(doc->GetMapWidth()).arg(doc->GetMapHeight());
    }
    SetPaneText(ID_INDICATOR_SIZE, size);

    QString dpi;
    if (shown) {
        const int v = int(doc->GetResolution() + 0.5);
        if (v != 0) {
            dpi = QStringLiteral("%1 dpi").arg(v);
        }
    }
    SetPaneText(ID_INDICATOR_RESOLUTION, dpi);

    QString scale;
    if (shown) {
        const ScaleRatio ratio = doc->GetScale();
        if (ratio.numerator != 0 && ratio.denominator != 0) {
            scale = QStringLiteral("%1:%2").arg(ratio.numerator).arg(ratio.denominator);
        }
    }
    SetPaneText(ID_INDICATOR_SCALE, scale);

    // A georeferenced map says where it lies in the scale's tool tip.
    const QString georeference =
        shown ? GeoreferenceDescription(doc->GetGeoreference()) : QString();
    m_apPanes[kPaneIds.size() - 1]->setToolTip(georeference.isEmpty()
                                                   ? PaneToolTip(ID_INDICATOR_SCALE)
                                                   : PaneToolTip(ID_INDICATOR_SCALE) +
                                                         QLatin1Char('\n') + georeference);
}

bool CDuriruvuveStatusBar::event(QEvent* event)
{
    if (event->type() == DocMessageEvent::eventType()) {
        const auto* message = static_cast<DocMessageEvent*>(event);
        if (message->message() == WM_PROGRESS) {
            message->ForEachParams(
                [this](qintptr total, qintptr done) { OnProgress(int(total), int(done)); });
        } else if (message->message() == WM_PHASE) {
            OnPhase(int(message->wParam()));
        }
        return true;
    }
    return QStatusBar::event(event);
}

bool CDuriruvuveStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // The indicators' tooltips only while a map is shown.
    if (event->type() == QEvent::ToolTip && (m_pDoc == nullptr || !m_pDoc->IsMapShown())) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

void CDuriruvuveStatusBar::OnPhase(int phase)
{
    if (!m_bSweep) {
        m_pProgress->SetText(PhaseText(phase));
    }
}

void CDuriruvuveStatusBar::OnProgress(int total, int done)
{
    if (m_bSweep) {
        // Each capture's search and fusion would flash over the run's count.
        return;
    }
    if (done == total) {
        // The end of a job.
        if (m_pProgress->isVisible()) {
            m_pProgress->hide();
        }
        m_pProgress->SetRange(0, total);
        m_pProgress->SetPos(0);
        m_pProgress->SetText(QString());
        return;
    }
    m_pProgress->SetRange(0, total);
    m_pProgress->SetPos(done);
    ShowProgress();
}

void CDuriruvuveStatusBar::ShowProgress()
{
    if (m_pProgress->isHidden()) {
        PlaceProgress();
        m_pProgress->show();
        m_pProgress->raise();
    }
}

void CDuriruvuveStatusBar::ShowSweepStep(int capture, int total)
{
    m_bSweep = true;
    m_pProgress->SetRange(0, total);
    m_pProgress->SetPos(capture);
    m_pProgress->SetText(QStringLiteral("Capture %1 sur %2").arg(capture).arg(total));
    ShowProgress();
}

void CDuriruvuveStatusBar::EndSweep(const QString& message)
{
    m_bSweep = false;
    m_pProgress->hide();
    m_pProgress->SetPos(0);
    m_pProgress->SetText(QString());
    showMessage(message);
}

void CDuriruvuveStatusBar::PlaceProgress()
{
    m_pProgress->setGeometry(PaneRect(ID_SEPARATOR));
}

void CDuriruvuveStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    PlaceProgress();
    m_pProgress->update();
    // An open edit would no longer cover its pane: it ends.
    if (m_pEdit != nullptr && window() != nullptr) {
        window()->setFocus(Qt::OtherFocusReason);
    }
}

void CDuriruvuveStatusBar::showEvent(QShowEvent* event)
{
    QStatusBar::showEvent(event);
    PlaceProgress();
}

void CDuriruvuveStatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    QStatusBar::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || m_pDoc == nullptr || !m_pDoc->IsMapShown()) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (PaneRect(ID_INDICATOR_RESOLUTION).contains(pos)) {
        m_pEdit = new CInPlaceEdit(ID_INDICATOR_RESOLUTION,
                                   QString::number(int(m_pDoc->GetResolution() + 0.5)), true,
                                   PaneRect(ID_INDICATOR_RESOLUTION), this);
    } else if (PaneRect(ID_INDICATOR_SCALE).contains(pos)) {
        const ScaleRatio ratio = m_pDoc->GetScale();
        m_pEdit = new CInPlaceEdit(
            ID_INDICATOR_SCALE, QStringLiteral("%1:%2").arg(ratio.numerator).arg(ratio.denominator),
            false, PaneRect(ID_INDICATOR_SCALE), this);
    } else if (PaneRect(ID_INDICATOR_LOWMEM).contains(pos) && m_pDoc->IsReducedDisplay()) {
        // Switched on again, then shown.
        QSettings settings = ProgramSettings();
        settings.setValue(QStringLiteral("Tips/Tip52"), 0);
        Prompts().ShowHelpMessage(52);
    }
}
