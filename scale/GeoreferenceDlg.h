#pragma once

#include <array>
#include <memory>

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include "document/Georeference.h"

class CoordinateTransformer;
class CTessalyDoc;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The map at its own size, on which a click places the chosen point; the two
// points are drawn as numbered crosses. User-interface thread only.
class GeoPointPicker : public QWidget
{
    Q_OBJECT

public:
    explicit GeoPointPicker(QImage map, QWidget* parent = nullptr);

    void SetPoint(int index, const QPointF& pixel);
    QSize sizeHint() const override { return m_map.size(); }

signals:
    // A click at the centre of map pixel (x, y): pixel is (x + 0.5, y + 0.5).
    void clicked(const QPointF& pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_map;
    std::array<QPointF, 2> m_points;
};

// "Géoréférencer la carte": two points of the map, clicked on it (or typed in
// map pixels), with their coordinates typed in a system of a short list
// (WGS 84 longitude and latitude, Web Mercator, Lambert-93, UTM zones), and
// the projected system the map is to be georeferenced in. OK transforms the
// points with PROJ and keeps the dialog open, after a message, when they do
// not make a georeference. Pre-filled with the map's georeference when it
// has one. User-interface thread only.
class GeoreferenceDlg : public QDialog
{
    Q_OBJECT

public:
    explicit GeoreferenceDlg(const CTessalyDoc& doc, QWidget* parent = nullptr);
    ~GeoreferenceDlg() override;

    // After OK: the georeference, whether the map's scale is to follow from
    // it, and whether the user removed the georeference instead.
    const MapGeoreference& Result() const { return m_result; }
    bool SetsScale() const;
    bool Removed() const { return m_bRemoved; }

    // The widgets, for the tests.
    GeoPointPicker* Picker() const { return m_pPicker; }
    QLineEdit* CoordinateEdit(int point, int axis) const { return m_apCoordinates[point][axis]; }
    QDoubleSpinBox* PixelEdit(int point, int axis) const { return m_apPixels[point][axis]; }
    QComboBox* TypedSystemCombo() const { return m_pTypedSystem; }
    QSpinBox* TypedZoneSpin() const { return m_pTypedZone; }
    QComboBox* MapSystemCombo() const { return m_pMapSystem; }
    QSpinBox* MapZoneSpin() const { return m_pMapZone; }
    QCheckBox* ScaleCheck() const { return m_pSetScale; }

    void accept() override;

private:
    void OnPickerClicked(const QPointF& pixel);
    void OnPixelEdited();
    void UpdateAxisLabels();
    void Prefill(const MapGeoreference& georeference);

    std::unique_ptr<CoordinateTransformer> m_pTransformer;
    GeoPointPicker* m_pPicker = nullptr;
    std::array<QRadioButton*, 2> m_apChoose{};
    std::array<std::array<QDoubleSpinBox*, 2>, 2> m_apPixels{};
    std::array<std::array<QLineEdit*, 2>, 2> m_apCoordinates{};
    std::array<QLabel*, 2> m_apAxisLabels{};
    QComboBox* m_pTypedSystem = nullptr;
    QSpinBox* m_pTypedZone = nullptr;
    QComboBox* m_pMapSystem = nullptr;
    QSpinBox* m_pMapZone = nullptr;
    QCheckBox* m_pSetScale = nullptr;
    MapGeoreference m_result;
    bool m_bRemoved = false;
};

// The EPSG code a system combo and its zone spin box name together: the
// combo's item data is the code, or -1 / -2 for UTM north / south of the
// zone in the spin box.
int SelectedEpsg(const QComboBox* combo, const QSpinBox* zone);
