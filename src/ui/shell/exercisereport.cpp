/*
 * Composes a finished run into a PDF held in memory and hands the bytes to SaveWholeFile in one
 * piece. SaveExerciseReport refuses early on a missing exercise or a faulty target, then walks the
 * report from heading to goals, passing each piece to a PageFlow. PageFlow owns the vertical
 * position: its drawing methods advance it, and text, rows and blocks first ask for room, which
 * may turn the page. The writer's resolution and zero margins must be set before the PageFlow is
 * built, since it takes its geometry from them. The painter must be ended before the bytes are
 * complete.
 */
#include "exercisereport.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>

#include "core/formats.h"
#include "texts/runtexts.h"
#include "ui/platform/wholefile.h"
#include "ui/panels/exercisepanel.h"
#include "texts/controltexts.h"

#ifndef CORVELAN_VERSION
// Must be a string literal: it is joined to "Corvelan RC " by literal concatenation, so a number
// or a variable would not compile.
#define CORVELAN_VERSION "?"
#endif

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    // Gives Words::tr the translation context "ExerciseReport"; under another name the entries in
    // the .ts file would no longer be found.
    Q_DECLARE_TR_FUNCTIONS(ExerciseReport)
};
}  // namespace

using exercise::GoalCheck;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Used both for the writer's resolution and by Mm(), so that a millimetre computed here is a
// millimetre on paper.
constexpr int kDpi = 300;
constexpr double kMarginMm = 18.0;
constexpr double kGraphHeightMm = 92.0;
constexpr double kGraphTextPt = 8.0;

// Millimetres to device units: 25.4 mm gives 300, and the 18 mm margin about 212.6.
double Mm(double mm) { return mm * kDpi / 25.4; }

QFont Font(double points, bool bold = false) {
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString TuningLine(const RunFacts& f) { return Q(texts::TuningCaption(f.kp, f.ki, f.kd, f.tiMs, f.tdMs, f.autoGains)); }

// Exact comparison, without tolerance: the session reads both sets of facts from the same station,
// so a tuning nobody touched compares equal. The controller's form is left out, as the report
// compares it separately.
bool SameTuning(const RunFacts& a, const RunFacts& b) {
    return a.kp == b.kp && a.ki == b.ki && a.kd == b.kd && a.tiMs == b.tiMs && a.tdMs == b.tdMs &&
           a.autoGains == b.autoGains;
}

// Lays text out top to bottom over as many pages as it takes; the foot of
// each page carries the program's version and the page's number.
class PageFlow {
public:
    PageFlow(QPdfWriter& writer, QPainter& painter) : writer_(writer), p_(painter) {
        // With the writer's margins at zero this is the whole A4 sheet, 210 by 297 mm. Text then
        // has 210 - 36 = 174 mm of width, the foot starts at 285 mm, and content runs from 15 mm
        // down to 279 mm.
        const QRect page = writer.pageLayout().paintRectPixels(kDpi);
        left_ = Mm(kMarginMm);
        width_ = page.width() - 2 * Mm(kMarginMm);
        top_ = Mm(15);
        footY_ = page.height() - Mm(12);
        bottom_ = footY_ - Mm(6);
        y_ = top_;
    }

    int Pages() const { return page_; }
    double Left() const { return left_; }
    double Width() const { return width_; }
    double Y() const { return y_; }

    void Space(double mm) { y_ += Mm(mm); }

    // Room for h device units, on a new page if this one is full.
    void Need(double h) {
        // The second condition stops a piece taller than a page from turning pages for nothing: at
        // the top of a page it is drawn where it is, even if it overflows.
        if (y_ + h > bottom_ && y_ > top_) NewPage();
    }

    // The foot has to be drawn before newPage(), because afterwards the painter draws on the new
    // page and page_ would no longer match.
    void NewPage() {
        Foot();
        writer_.newPage();
        ++page_;
        y_ = top_;
    }

    // Word-wrapped text, broken across pages line by line.
    void Text(const QString& text, const QFont& font, const QColor& color = Qt::black, double indent = 0) {
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        for (const QString& para : paragraphs) {
            // Measured against the writer, not the screen, so line breaks and heights are right at
            // 300 dpi.
            QTextLayout layout(para, font, &writer_);
            QTextOption option;
            // A word longer than the line is broken inside rather than running past the right
            // margin.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            double h = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The indent narrows the line as well as shifting it, so indented text still ends
                // at the right margin.
                line.setLineWidth(width_ - indent);
                line.setPosition(QPointF(0, h));
                h += line.height();
            }
            layout.endLayout();
            p_.setPen(color);
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                Need(line.height());
                // draw() adds the line's own position within the layout. Subtracting it leaves y_
                // alone in charge of the height, which is what lets a paragraph go on at the top
                // of the next page.
                line.draw(&p_, QPointF(left_ + indent, y_) - line.position());
                y_ += line.height();
            }
        }
    }

    // One row of cells, each left-aligned in its column (widths in mm).
    void Row(const QStringList& cells, const std::vector<double>& widthsMm, const QFont& font,
             const QColor& color = Qt::black) {
        // Set before Need(), which may draw a foot in another font; Foot() restores the painter's
        // state, so this font survives a page turn.
        p_.setFont(font);
        qsizetype lines = 1;
        // Only explicit newlines count towards the height; cells are not wrapped to their column,
        // so long texts must carry their own "\n". The tallest cell decides for the row: with two
        // lines it is 2.25 line spacings high, the quarter being the gap between rows.
        for (const QString& c : cells) lines = std::max(lines, c.count(QLatin1Char('\n')) + 1);
        const double h = QFontMetricsF(font, &writer_).lineSpacing() * (static_cast<double>(lines) + 0.25);
        Need(h);
        p_.setPen(color);
        double x = left_;
        // Stops at the shorter list, so a row may have fewer cells than columns, as the "sin
        // datos" rows do.
        for (int i = 0; i < cells.size() && i < static_cast<int>(widthsMm.size()); ++i) {
            const double w = Mm(widthsMm[static_cast<std::size_t>(i)]);
            // Bottom alignment puts one-line cells level with the last line of a two-line
            // neighbour; the millimetre taken off the width keeps columns apart.
            p_.drawText(QRectF(x, y_, w - Mm(1), h), Qt::AlignLeft | Qt::AlignBottom, cells[i]);
            x += w;
        }
        y_ += h;
    }

    void Rule() {
        p_.setPen(QPen(QColor(150, 150, 150), Mm(0.2)));
        p_.drawLine(QPointF(left_, y_), QPointF(left_ + width_, y_));
        y_ += Mm(1);
    }

    // A block of height h drawn by draw(rect), kept whole on one page.
    template <class F>
    void Block(double h, F draw) {
        // Need() comes first because it may move y_; the rectangle must be built from the position
        // on the new page.
        Need(h);
        draw(QRectF(left_, y_, width_, h));
        y_ += h;
    }

    void Foot() {
        // A page can turn in the middle of a paragraph, after Text() has set its colour, so the
        // foot must leave the painter's pen and font as it found them.
        p_.save();
        p_.setFont(Font(7.5));
        p_.setPen(QColor(90, 90, 90));
        const QRectF foot(left_, footY_, width_, Mm(6));
        p_.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corvelan RC " CORVELAN_VERSION));
        p_.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, Words::tr("Página %1").arg(page_));
        p_.restore();
    }

private:
    QPdfWriter& writer_;
    QPainter& p_;
    // Device units, growing downwards. y_ is where the next piece starts; bottom_ lies 6 mm above
    // the foot, so content does not touch it.
    double left_ = 0, width_ = 0, top_ = 0, bottom_ = 0, footY_ = 0, y_ = 0;
    int page_ = 1;
};

// A step that also switches the control mode says so under its change.
QString ModeNote(const exercise::ExerciseStep& s) {
    // The text starts with a newline so that it can be appended to the change, and Row() then
    // counts the extra line. A step that leaves the mode alone adds nothing.
    if (!s.mode) return {};
    return *s.mode == exercise::ControlMode::Auto ? Words::tr("\n→ automático") : Words::tr("\n→ manual");
}

// A measure that was not reached prints as a dash, which keeps it apart from a measured zero.
QString Number1(const std::optional<double>& v) { return v ? Q(FormatF1(*v)) : QStringLiteral("—"); }

}  // namespace

QString SaveExerciseReport(const QString& path, const ExerciseReport& r, int* pages) {
    const auto fail = [&path](const QString& why) { return CannotSaveText(path, why); };
    if (r.exercise == nullptr) return fail(Words::tr("no hay ejercicio"));
    if (const QString fault = TargetFault(path); !fault.isEmpty()) return fail(fault);
    const exercise::Exercise& ex = *r.exercise;

    // Made in memory, then written whole: the PDF writer does not report a
    // short write, and a cut PDF cannot be opened.
    QByteArray bytes;
    {
        // The inner scope ends the painter, the writer and the buffer, in that order, before the
        // bytes are saved.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setTitle(QString::fromStdString(ex.title));
        writer.setCreator(QStringLiteral("Corvelan RC " CORVELAN_VERSION));
        QPainter painter;
        if (!painter.begin(&writer)) return fail(Words::tr("no se puede crear el PDF"));
        PageFlow flow(writer, painter);

        if (!r.student.isEmpty()) {
            // Without a student the group is not printed either. The two-argument arg() replaces
            // both places in one pass, so a name containing "%2" is not filled in by the group.
            flow.Text(r.group.isEmpty() ? Words::tr("Alumno: %1").arg(r.student)
                                        : Words::tr("Alumno: %1 · Grupo: %2")
                                              .arg(r.student, r.group),
                      Font(11, true));
            flow.Space(2);
        }
        flow.Text(QString::fromStdString(ex.title), Font(16, true));
        flow.Space(1.5);
        // Goes between quotes in the time pattern, so it is taken literally and not read as a
        // format letter. Both "%1" receive it: with ":" five past nine prints as 09:05:00.
        const QString sep = Q(GetFormatSettings().TimeSeparator);
        flow.Text(Words::tr("Informe del ejercicio · %1 %2")
                      .arg(QLocale().toString(r.when.date(), QLocale::ShortFormat),
                           r.when.time().toString(QStringLiteral("HH'%1'mm'%1'ss").arg(sep))),
                  Font(9), QColor(70, 70, 70));
        flow.Space(3);
        if (!ex.statement.empty()) {
            flow.Text(QString::fromStdString(ex.statement), Font(9.5));
            flow.Space(3);
        }

        const QFont body = Font(9.5), bold = Font(9.5, true);
        // The values come from the run's start, while "Auto" and "bloqueada" come from the
        // exercise as it was set.
        flow.Text(Words::tr("Sintonía: %1").arg(TuningLine(r.start)) +
                      (ex.tuning.autoGains ? Words::tr(" · Auto") : QString()) +
                      (ex.tuning.locked ? Words::tr(" · bloqueada") : QString()),
                  body);
        if (!SameTuning(r.start, r.end)) {
            flow.Text(Words::tr("Sintonía al final de la corrida: %1").arg(TuningLine(r.end)),
                      body);
        }
        if (const std::string form = texts::ControllerCaption(r.start.controller); !form.empty()) {
            flow.Text(Q(form) + (ex.controller.locked ? Words::tr(" · bloqueado") : QString()), body);
        }
        if (r.end.controller != r.start.controller) {
            // An empty description stands for the plain form; it is spelled out here because a run
            // that went back to it still has to show the change.
            const std::string end = texts::DescribeControllerForm(r.end.controller);
            flow.Text(Words::tr("Controlador al final de la corrida: %1")
                          .arg(end.empty() ? Words::tr("PID paralelo sin opciones")
                                           : Q(end)),
                      body);
        }
        // The order matters: the identifier is tested before the plant's details, so a hidden
        // plant's values and its seed do not reach the PDF.
        if (!r.start.boardPlant.isEmpty()) {
            flow.Text(r.start.boardPlant, body);
        } else if (!r.studentId.isEmpty()) {
            flow.Text(Words::tr("Planta: oculta, la del identificador «%1»").arg(r.studentId), body);
        } else {
            QString plant = Q(texts::PlantDetail(r.plantK, r.start.thauMs, r.start.deadTimeMs, r.start.noisePct,
                                                 r.limiter, r.start.stages, r.start.plantGain, r.start.measNoisePct));
            if (ex.seed) plant += Words::tr(" · semilla %1").arg(*ex.seed);
            flow.Text(plant, body);
        }
        flow.Text(Words::tr("Corrida: %1 s · %2")
                      .arg(Q(FormatFixed(ex.seconds, 0, 2)), Q(texts::StepsCountText(ex.steps.size()))),
                  body);
        flow.Space(3);

        // The session leaves the plot empty when a run stops before its fourth tick.
        if (!r.plot.setPoint.empty()) {
            // Labels and legend as readable as the text around them.
            GraphPlot plot = r.plot;
            // Points to device units: 8 * 300 / 72 is about 33.3. Set on a copy, as the report is
            // const.
            plot.minTextPx = kGraphTextPt * kDpi / 72.0;
            flow.Block(Mm(kGraphHeightMm), [&](const QRectF& place) { DrawGraphPlot(painter, place, plot); });
        } else {
            flow.Text(Words::tr("La corrida no dejó muestras para el gráfico."), body);
        }
        flow.Space(4);

        flow.Text(Words::tr("Métricas por escalón"), Font(11, true));
        flow.Space(1);
        // In mm, adding up to 174, exactly the width between the margins; widening one column
        // means narrowing another.
        const std::vector<double> cols = {14, 32, 17, 17, 19, 25, 17, 17, 16};
        const QFont table = Font(8), tableBold = Font(8, true);
        flow.Row({Words::tr("Escalón"), Words::tr("Cambio"), Words::tr("Subida\n[ms]"),
                  Words::tr("Pico\n[ms]"),
                  Words::tr("Sobrepaso\n[%]"),
                  Words::tr("Establecimiento\n[ms]"),
                  QStringLiteral("IAE\n[%·s]"), QStringLiteral("ISE\n[%²·s]"), QStringLiteral("ITAE\n[%·s²]")},
                 cols, tableBold);
        flow.Rule();
        const std::vector<exercise::ExerciseSegment> segments = ex.Segments();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const exercise::ExerciseSegment& seg = segments[i];
            // Two numberings meet here. Results in r.steps follow the position i among all
            // segments, while seg.index counts from 1 within its own kind: a load with index 1 is
            // ex.loads[0], wherever it falls among the steps.
            const auto index = static_cast<std::size_t>(seg.index - 1);
            // A load change is named P1, P2...: it has no step measures, and
            // its own go beside the change.
            const QString n = seg.load ? Words::tr("P%1").arg(seg.index) : QString::number(seg.index);
            // The results may be shorter than the segments or hold unset entries; both give a grey
            // row with what was planned, so the table still lists the whole schedule.
            if (i >= r.steps.size() || !r.steps[i]) {
                const QString change =
                    seg.load ? Words::tr("carga %1 % a %2 s")
                                   .arg(Q(FormatF1(ex.loads[index].load)), Q(FormatFixed(ex.loads[index].timeS, 1, 2)))
                             : Words::tr("%1 % a %2 s")
                                       .arg(Q(FormatF1(ex.steps[index].setpoint)),
                                            Q(FormatFixed(ex.steps[index].timeS, 1, 2))) +
                                   ModeNote(ex.steps[index]);
                flow.Row({n, change, Words::tr("sin datos")}, cols, table, QColor(100, 100, 100));
                continue;
            }
            const analysis::SegmentMetrics& m = *r.steps[i];
            if (seg.load) {
                const QString change = Words::tr("carga %1 %\nmáx. %2 · %3")
                                           .arg(Q(FormatF1(ex.loads[index].load)),
                                                Q(texts::ValueText(exercise::Metric::MaxDev, m.maxDev)),
                                                Q(texts::ValueText(exercise::Metric::RecoveryMs, m.recoveryMs)));
                flow.Row({n, change, Number1(m.riseMs), Number1(m.peakMs), Number1(m.overshootPct),
                          Number1(m.settlingMs), Q(FormatF3(m.iae)), Q(FormatF3(m.ise)), Q(FormatF3(m.itae))},
                         cols, table);
                continue;
            }
            // Two lines: the column is sized for numbers.
            QString peak = Number1(m.peakMs);
            // Compares the wording, not the numbers, so the choice stays with PeakText(); both
            // functions must keep returning the same text for this to match.
            if (texts::PeakText(m) == texts::NoOvershootText()) {
                peak = Words::tr("sin\nsobrepaso");
            }
            // A step in manual mode: its figures would measure a controller.
            const auto controlled = [&m](const QString& figure) {
                // Covers only the four response figures; IAE, ISE and ITAE are printed in manual
                // mode too.
                return m.manual ? Q(std::string(texts::kManual)) : figure;
            };
            flow.Row({n, Q(texts::StepText(m)) + ModeNote(ex.steps[index]), controlled(Number1(m.riseMs)),
                      controlled(peak), controlled(Number1(m.overshootPct)), controlled(Number1(m.settlingMs)),
                      Q(FormatF3(m.iae)), Q(FormatF3(m.ise)), Q(FormatF3(m.itae))},
                     cols, table);
        }
        flow.Space(4);

        flow.Text(Words::tr("Objetivos"), Font(11, true));
        flow.Space(1);
        if (r.checks.empty()) flow.Text(Words::tr("Sin objetivos."), body);
        for (const GoalCheck& c : r.checks) {
            flow.Text(Q(texts::GoalText(c) + ": " + texts::VerdictText(c)), body,
                      ExercisePanel::StateColor(c.state), Mm(2));
        }
        flow.Space(2);
        flow.Text(r.summary, bold);

        // NewPage() signs only the page it leaves, so the last page needs its foot drawn here.
        flow.Foot();
        if (pages != nullptr) *pages = flow.Pages();
        // end() has to run before the size is tested, since it is what completes the document in
        // the buffer.
        if (!painter.end() || bytes.isEmpty()) return fail(Words::tr("no se pudo componer el PDF"));
    }
    return SaveWholeFile(path, bytes);
}

}  // namespace corvelan::ui
