#include "scale/GeoreferenceDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "scale/CoordinateSystems.h"
#include "scale/DecimalText.h"
#include "scale/Georeferencing.h"

namespace {

constexpr int kUtmNorth = -1;
constexpr int kUtmSouth = -2;

// Fills combo with the systems offered (WGS 84 first when bGeographic) and
// selects epsg among them.
void FillSystems(QComboBox* combo, QSpinBox* zone, bool bGeographic, int epsg)
{
    if (bGeographic) {
        combo->addItem(CoordinateSystemName(kEpsgWgs84), kEpsgWgs84);
    }
    combo->addItem(CoordinateSystemName(kEpsgWebMercator), kEpsgWebMercator);
    combo->addItem(CoordinateSystemName(kEpsgLambert93), kEpsgLambert93);
    combo->addItem(QStringLiteral("UTM nord (zone ci-contre)"), kUtmNorth);
    combo->addItem(QStringLiteral("UTM sud (zone ci-contre)"), kUtmSouth);
    zone->setRange(1, 60);
    zone->setValue(31);
    bool bNorth = true;
    if (const int utm = UtmZone(epsg, &bNorth)) {
        zone->setValue(utm);
        epsg = bNorth ? kUtmNorth : kUtmSouth;
    }
    const int index = combo->findData(epsg);
    combo->setCurrentIndex(index >= 0 ? index : 0);
    const auto enableZone = [combo, zone] { zone->setEnabled(combo->currentData().toInt() < 0); };
    QObject::connect(combo, &QComboBox::currentIndexChanged, zone, enableZone);
    enableZone();
}

} // namespace

int SelectedEpsg(const QComboBox* combo, const QSpinBox* zone)
{
    const int data = combo->currentData().toInt();
    if (data == kUtmNorth || data == kUtmSouth) {
        return UtmEpsg(zone->value(), data == kUtmNorth);
    }
    return data;
}

GeoPointPicker::GeoPointPicker(QImage map, QWidget* parent) : QWidget(parent), m_map(std::move(map))
{
    setFixedSize(m_map.size());
    setCursor(Qt::CrossCursor);
    m_points.fill(QPointF(-1, -1));
}

void GeoPointPicker::SetPoint(int index, const QPointF& pixel)
{
    m_points[static_cast<std::size_t>(index)] = pixel;
    update();
}

void GeoPointPicker::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect exposed = event->rect() & m_map.rect();
    painter.drawImage(exposed, m_map, exposed);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const QPointF p = m_points[i];
        if (p.x() < 0) {
            continue;
        }
        for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4}, {Qt::red, 2}}) {
            painter.setPen(QPen(colour, width));
            painter.drawLine(p - QPointF(10, 0), p + QPointF(10, 0));
            painter.drawLine(p - QPointF(0, 10), p + QPointF(0, 10));
        }
        painter.drawText(p + QPointF(6, -6), QString::number(i + 1));
    }
}

void GeoPointPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pixel = event->position().toPoint();
    if (m_map.rect().contains(pixel)) {
        emit clicked(QPointF(pixel.x() + 0.5, pixel.y() + 0.5));
    }
}

GeoreferenceDlg::GeoreferenceDlg(const CTessalyDoc& doc, QWidget* parent)
    : QDialog(parent), m_pTransformer(std::make_unique<CoordinateTransformer>())
{
    setWindowTitle(QStringLiteral("Géoréférencer la carte"));
    QImage map;
    if (const QImage* image = doc.LockImage()) {
        // A copy of its own: the map's image shows the raster's rows, which
        // the document may change or free once the lock is released.
        map = image->copy();
    }
    doc.UnlockImage();

    m_pPicker = new GeoPointPicker(map);
    connect(m_pPicker, &GeoPointPicker::clicked, this, &GeoreferenceDlg::OnPickerClicked);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_pPicker);
    scroll->setMinimumSize(480, 320);

    m_pTypedSystem = new QComboBox;
    m_pTypedZone = new QSpinBox;
    m_pMapSystem = new QComboBox;
    m_pMapZone = new QSpinBox;
    const MapGeoreference current = doc.GetGeoreference();
    FillSystems(m_pTypedSystem, m_pTypedZone, true, current.IsSet() ? current.nEpsg : kEpsgWgs84);
    FillSystems(m_pMapSystem, m_pMapZone, false, current.IsSet() ? current.nEpsg : kEpsgLambert93);
    connect(m_pTypedSystem, &QComboBox::currentIndexChanged, this,
            &GeoreferenceDlg::UpdateAxisLabels);

    auto* points = new QGridLayout;
    points->addWidget(new QLabel(QStringLiteral("Pixel x")), 0, 1);
    points->addWidget(new QLabel(QStringLiteral("Pixel y")), 0, 2);
    for (std::size_t axis = 0; axis < 2; ++axis) {
        m_apAxisLabels[axis] = new QLabel;
        points->addWidget(m_apAxisLabels[axis], 0, 3 + static_cast<int>(axis));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const int row = 1 + static_cast<int>(i);
        m_apChoose[i] = new QRadioButton(QStringLiteral("Point %1").arg(i + 1));
        points->addWidget(m_apChoose[i], row, 0);
        for (std::size_t axis = 0; axis < 2; ++axis) {
            auto* pixel = new QDoubleSpinBox;
            pixel->setDecimals(1);
            pixel->setRange(0, axis == 0 ? map.width() : map.height());
            connect(pixel, &QDoubleSpinBox::valueChanged, this, &GeoreferenceDlg::OnPixelEdited);
            m_apPixels[i][axis] = pixel;
            points->addWidget(pixel, row, 1 + static_cast<int>(axis));
            m_apCoordinates[i][axis] = new QLineEdit;
            points->addWidget(m_apCoordinates[i][axis], row, 3 + static_cast<int>(axis));
        }
    }
    m_apChoose[0]->setChecked(true);

    auto* systems = new QGridLayout;
    systems->addWidget(new QLabel(QStringLiteral("Coordonnées saisies en :")), 0, 0);
    systems->addWidget(m_pTypedSystem, 0, 1);
    systems->addWidget(m_pTypedZone, 0, 2);
    systems->addWidget(new QLabel(QStringLiteral("Système de la carte :")), 1, 0);
    systems->addWidget(m_pMapSystem, 1, 1);
    systems->addWidget(m_pMapZone, 1, 2);

    m_pSetScale = new QCheckBox(QStringLiteral("Régler l'échelle de la carte d'après ces points"));

    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Annuler"));
    auto* remove = new QPushButton(QStringLiteral("&Retirer le géoréférencement"));
    remove->setEnabled(current.IsSet());
    connect(ok, &QPushButton::clicked, this, &GeoreferenceDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &GeoreferenceDlg::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        m_bRemoved = true;
        m_result = MapGeoreference{};
        QDialog::accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Cliquez deux points de la carte dont vous connaissez les "
                                  "coordonnées, puis saisissez-les.")));
    layout->addWidget(scroll, 1);
    layout->addLayout(points);
    layout->addLayout(systems);
    layout->addWidget(m_pSetScale);
    layout->addLayout(buttons);

    UpdateAxisLabels();
    if (current.IsSet()) {
        Prefill(current);
    }
}

GeoreferenceDlg::~GeoreferenceDlg() = default;

bool GeoreferenceDlg::SetsScale() const
{
    return m_pSetScale->isChecked();
}

void GeoreferenceDlg::Prefill(const MapGeoreference& georeference)
{
    const GeoTie* ties[] = {&georeference.first, &georeference.second};
    for (std::size_t i = 0; i < 2; ++i) {
        m_apPixels[i][0]->setValue(ties[i]->dPixelX);
        m_apPixels[i][1]->setValue(ties[i]->dPixelY);
        m_apCoordinates[i][0]->setText(FormatDecimal("%.3f", ties[i]->dEasting));
        m_apCoordinates[i][1]->setText(FormatDecimal("%.3f", ties[i]->dNorthing));
    }
}

void GeoreferenceDlg::UpdateAxisLabels()
{
    const bool bDegrees = SelectedEpsg(m_pTypedSystem, m_pTypedZone) == kEpsgWgs84;
    m_apAxisLabels[0]->setText(bDegrees ? QStringLiteral("Longitude (°)")
                                        : QStringLiteral("X, est (m)"));
    m_apAxisLabels[1]->setText(bDegrees ? QStringLiteral("Latitude (°)")
                                        : QStringLiteral("Y, nord (m)"));
}

void GeoreferenceDlg::OnPickerClicked(const QPointF& pixel)
{
    const std::size_t i = m_apChoose[0]->isChecked() ? 0 : 1;
    m_apPixels[i][0]->setValue(pixel.x());
    m_apPixels[i][1]->setValue(pixel.y());
    // The next click places the other point.
    m_apChoose[1 - i]->setChecked(true);
}

void GeoreferenceDlg::OnPixelEdited()
{
    for (std::size_t i = 0; i < 2; ++i) {
        m_pPicker->SetPoint(static_cast<int>(i),
                            QPointF(m_apPixels[i][0]->value(), m_apPixels[i][1]->value()));
    }
}

void GeoreferenceDlg::accept()
{
    std::array<TypedPoint, 2> points;
    for (std::size_t i = 0; i < 2; ++i) {
        points[i].dPixelX = m_apPixels[i][0]->value();
        points[i].dPixelY = m_apPixels[i][1]->value();
        if (!ReadDecimal(m_apCoordinates[i][0]->text(), &points[i].dX) ||
            !ReadDecimal(m_apCoordinates[i][1]->text(), &points[i].dY)) {
            Prompts().Error(QStringLiteral("Entrez les deux coordonnées du point %1.").arg(i + 1));
            m_apCoordinates[i][0]->setFocus();
            return;
        }
    }
    QString error;
    if (!MakeGeoreference(*m_pTransformer, SelectedEpsg(m_pTypedSystem, m_pTypedZone),
                          SelectedEpsg(m_pMapSystem, m_pMapZone), points[0], points[1], &m_result,
                          &error)) {
        Prompts().Error(error);
        return;
    }
    QDialog::accept();
}
