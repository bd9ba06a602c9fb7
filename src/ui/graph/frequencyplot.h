#pragma once
// The loop in frequency as pictures: Bode (magnitude in dB and phase in
// degrees against w on a log axis) and Nyquist (the unit circle, the -1 point
// and the Ms circle), with the margins marked; and an identified model's
// response over the measured one. The drawing takes any QPainter and
// rectangle, so that the panel's widgets and the exported files share it.
// Numbers in the FormatSettings decimal separator. Window thread only.
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "analysis/frequency.h"

class QPainter;

namespace corvelan::ui {

struct FrequencyPicture {
    std::vector<analysis::BodePoint> bode;
    std::vector<analysis::NyquistPoint> nyquist;
    analysis::Margins margins;
    QString caption;  // what the loop is: the tuning, and the model or the plant
};

// Everything the picture needs of a loop, from the analysis unit.
FrequencyPicture PictureOfLoop(const analysis::LoopSpec& loop, const QString& caption);

struct ResponsePicture {
    // Per tick, %, the same count each; model empty when there is none.
    std::vector<double> output, measured, model;
    // The ladder fit of more than one stage beside the first-order model;
    // empty when it is not drawn.
    std::vector<double> ladder;
    int ladderStages = 0;
    double tickMs = 10;
};

void DrawBode(QPainter& painter, const QRectF& target, const FrequencyPicture& picture);
void DrawNyquist(QPainter& painter, const QRectF& target, const FrequencyPicture& picture);
void DrawResponse(QPainter& painter, const QRectF& target, const ResponsePicture& picture);

inline constexpr QSize kFrequencyExportSize{1200, 900};

// Saves a drawing as PNG (kFrequencyExportSize) or SVG, by the file's
// extension, whole or not at all. Returns "" or why not, in Spanish.
QString ExportDrawing(const QString& path, const std::function<void(QPainter&, const QRectF&)>& draw);

// One of the pictures as a widget, drawn whole at each paint.
class FrequencyPlot : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Bode, Nyquist, Response };
    FrequencyPlot(Kind kind, QWidget* parent);

    Kind PlotKind() const noexcept { return kind_; }
    void SetPicture(const FrequencyPicture& picture);
    void SetResponse(const ResponsePicture& response);
    const FrequencyPicture& Picture() const noexcept { return picture_; }
    const ResponsePicture& Response() const noexcept { return response_; }
    // The widget's picture into any painter and rectangle (the export's).
    void Draw(QPainter& painter, const QRectF& target) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    FrequencyPicture picture_;
    ResponsePicture response_;
};

}  // namespace corvelan::ui
