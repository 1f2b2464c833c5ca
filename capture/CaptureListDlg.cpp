#include "capture/CaptureListDlg.h"

#include <QDialogButtonBox>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/CaptureOutcomeTexts.h"
#include "document/TessalyDoc.h"

namespace {

// Item data: the capture's number and its rectangle in the map.
constexpr int kNumberRole = Qt::UserRole;
constexpr int kRectRole = Qt::UserRole + 1;

} // namespace

CCaptureListDlg::CCaptureListDlg(CTessalyDoc& doc, std::function<void(const QRect&)> outline,
                                 QWidget* parent)
    : QDialog(parent), m_doc(doc), m_outline(std::move(outline))
{
    setWindowTitle(QStringLiteral("Captures"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Captures ajoutées depuis le début de la carte, la plus récente en tête.\n"
                       "Choisissez-en une pour l'encadrer sur la carte."),
        this));
    m_pList = new QListWidget(this);
    m_pList->setMinimumSize(520, 240);
    layout->addWidget(m_pList);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::currentRowChanged, this, &CCaptureListDlg::OnCurrentRowChanged);
    connect(&m_doc, &CTessalyDoc::capturesChanged, this, &CCaptureListDlg::Refresh);
    Refresh();
}

void CCaptureListDlg::Refresh()
{
    const QListWidgetItem* current = m_pList->currentItem();
    const int chosen = current != nullptr ? current->data(kNumberRole).toInt() : 0;
    const std::vector<CaptureRecord> records = m_doc.Captures().Records();
    const QSignalBlocker block(m_pList);
    m_pList->clear();
    int chosenRow = -1;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        auto* item = new QListWidgetItem(DescribeCapture(*it), m_pList);
        item->setData(kNumberRole, it->number);
        item->setData(kRectRole,
                      it->Placed() ? QRect(it->left, it->top, it->width, it->height) : QRect());
        if (it->number == chosen) {
            chosenRow = m_pList->count() - 1;
        }
    }
    m_pList->setCurrentRow(chosenRow);
    // The chosen capture may have moved (the map grew to the left or upwards)
    // or gone (a new map).
    OnCurrentRowChanged(chosenRow);
}

void CCaptureListDlg::OnCurrentRowChanged(int row)
{
    const QListWidgetItem* item = row >= 0 ? m_pList->item(row) : nullptr;
    if (isVisible() || item == nullptr) {
        m_outline(item != nullptr ? item->data(kRectRole).toRect() : QRect());
    }
}

void CCaptureListDlg::hideEvent(QHideEvent* event)
{
    m_outline(QRect());
    QDialog::hideEvent(event);
}
