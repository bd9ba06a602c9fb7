// Graph export: the PNG and the SVG open, carry the traces where their values
// say, the axes with the locale's numbers, the legend and the caption; the
// switches and the span act as on the graph; a whole hour's run stays small;
// a file that cannot be written gives the reason in Spanish.
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "formfixture.h"
#include "tinydisk.h"
#include "ui/graph/graphexport.h"
#include "ui/graph/trendgraph.h"

using corvelan::ui::ExportGraph;
using corvelan::ui::testing::TinyDisk;
using corvelan::ui::GraphPlot;
using corvelan::ui::PlotOfGraph;
using corvelan::ui::PlotOfRun;
using corvelan::ui::RunRecording;
using corvelan::ui::TraceSwitches;
using corvelan::ui::TrendGraph;
using corvelan::ui::testing::DecimalSeparatorScope;

namespace {

const QStringList kCaption{QStringLiteral("16/12/2026 10:31:05"),
                           QStringLiteral("Kp 8,0 · Ki 20,0 · Kd 0,8 · TI 400 ms · TD 100 ms")};

bool Near(QRgb p, QRgb c, int tolerance) {
    return std::abs(qRed(p) - qRed(c)) <= tolerance && std::abs(qGreen(p) - qGreen(c)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(c)) <= tolerance;
}

// The rows of column x whose pixel is the colour, top to bottom.
QList<int> RowsOf(const QImage& img, int x, QRgb colour) {
    QList<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (Near(img.pixel(x, y), colour, 40)) rows.append(y);
    return rows;
}

double Middle(const QList<int>& rows) { return rows.isEmpty() ? -1 : (rows.front() + rows.back()) / 2.0; }

// A graph with 400 samples at constant values, at the 15 s span.
std::unique_ptr<TrendGraph> ConstantGraph(double sp, double in, double ou) {
    auto g = std::make_unique<TrendGraph>(nullptr);
    g->DrawGraphBackground(15, true);
    for (int i = 0; i < 400; ++i) g->Append(sp, in, ou);
    return g;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class GraphExportTest : public QObject {
    Q_OBJECT

private slots:
    void pngShowsTracesOnItsAxes() {
        QTemporaryDir dir;
        auto g = ConstantGraph(50, 30, 80);
        const QString path = dir.filePath(QStringLiteral("graph.png"));
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {true, true, true, false}, 40.0, kCaption)), QString());
        QImage img;
        QVERIFY(img.load(path));
        QCOMPARE(img.size(), QSize(1600, 900));

        // At the middle column each trace is one line; their heights are
        // linear in the value.
        const double sp = Middle(RowsOf(img, 800, TrendGraph::SetPointColor));
        const double in = Middle(RowsOf(img, 800, TrendGraph::InputColor));
        const double ou = Middle(RowsOf(img, 800, TrendGraph::OutputColor));
        QVERIFY2(ou > 0 && ou < sp && sp < in, qPrintable(QStringLiteral("%1 %2 %3").arg(ou).arg(sp).arg(in)));
        QVERIFY(std::abs((in - sp) / (sp - ou) - 20.0 / 30.0) < 0.03);
        const double perPercent = (in - sp) / 20.0;  // pixels
        QVERIFY(perPercent > 5);

        // The frame left of the traces, with the percent labels left of it:
        // the label of 50 % is dark text on the set point's row.
        int frame = 800;
        while (frame > 0 && !(qRed(img.pixel(frame, qRound(sp) + 3)) < 160 &&
                              qRed(img.pixel(frame, qRound(sp) + 3)) == qBlue(img.pixel(frame, qRound(sp) + 3))))
            --frame;
        QVERIFY(frame > 20 && frame < 200);
        int text = 0;
        for (int x = 0; x < frame - 8; ++x)
            for (int y = qRound(sp) - 8; y <= qRound(sp) + 8; ++y) text += qRed(img.pixel(x, y)) < 100;
        QVERIFY(text > 10);
        // The frame spans 0 to 100 %: 50 % either side of the set point.
        auto frameRow = [&](int step) {
            for (int y = qRound(sp); y >= 0 && y < img.height(); y += step) {
                const QRgb p = img.pixel(800, y);
                if (qRed(p) < 200 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) return y;
            }
            return -1;
        };
        const int top = frameRow(-1), bottom = frameRow(1);
        QVERIFY2(std::abs(top - (sp - 50 * perPercent)) <= 2 && std::abs(bottom - (sp + 50 * perPercent)) <= 2,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(top).arg(bottom).arg(sp).arg(perPercent)));
        // The time axis' labels under the frame.
        int below = 0;
        for (int y = bottom + 8; y < bottom + 30; ++y)
            for (int x = 100; x < 1500; ++x) below += qRed(img.pixel(x, y)) < 100;
        QVERIFY(below > 100);
    }

    void pngFollowsTheSwitchesAndTheSpan() {
        QTemporaryDir dir;
        auto g = ConstantGraph(50, 30, 80);
        const QString path = dir.filePath(QStringLiteral("graph.png"));
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {false, true, false, true}, 40.0)), QString());
        QImage img(path);
        QVERIFY(RowsOf(img, 800, TrendGraph::SetPointColor).isEmpty());
        QVERIFY(RowsOf(img, 800, TrendGraph::OutputColor).isEmpty());
        QVERIFY(!RowsOf(img, 800, TrendGraph::InputColor).isEmpty());
        // The band: 20 % of error four times over, grey from 50 % up to 130 %,
        // clipped at the frame's top.
        int grey = 0;
        for (int y = 0; y < 900; ++y) grey += Near(img.pixel(800, y), 0xFFDADADA, 6);
        QVERIFY(grey > 200);

        // 400 samples over the 15 s span (376 shown) fill it; at 30 s they
        // fill the right part only.
        QVERIFY(!RowsOf(img, 200, TrendGraph::InputColor).isEmpty());
        g->GraphSpeed = 1;
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {false, true, false, false}, 40.0)), QString());
        QVERIFY(img.load(path));
        QVERIFY(RowsOf(img, 200, TrendGraph::InputColor).isEmpty());
        QVERIFY(!RowsOf(img, 1400, TrendGraph::InputColor).isEmpty());
    }

    void svgIsValidAndLabelled_data() {
        QTest::addColumn<QString>("separator");
        QTest::newRow("point") << QStringLiteral(".");
        QTest::newRow("comma") << QStringLiteral(",");
    }
    void svgIsValidAndLabelled() {
        QFETCH(QString, separator);
        DecimalSeparatorScope scope(separator);
        QTemporaryDir dir;
        // A run of 2 s: time ticks every 0.2 s.
        TrendGraph g(nullptr);
        g.BeginRunRecording();
        for (int i = 0; i < 50; ++i) g.Append(50, 40 + i * 0.2, 60);
        g.EndRunRecording();
        const QString path = dir.filePath(QStringLiteral("run.SVG"));
        QCOMPARE(ExportGraph(path, PlotOfRun(g.PreviousRun(), {true, true, true, true}, 40.0, kCaption)), QString());
        QSvgRenderer svg(path);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBoxF(), QRectF(0, 0, 1600, 900));
        const QString text = QString::fromUtf8(ReadAll(path));
        for (const QString& label :
             {QStringLiteral("Tiempo [s]"), QStringLiteral(">%<"), QStringLiteral("Set Point"), QStringLiteral("Entrada"),
              QStringLiteral("Salida"), QStringLiteral("Error"), QStringLiteral(">50<"), QStringLiteral(">100<"),
              QStringLiteral(">0<"), QStringLiteral(">1") + separator + QStringLiteral("2<"),
              QStringLiteral(">\u221210<"), kCaption[0], kCaption[1]})
            QVERIFY2(text.contains(label), qPrintable(label));
        const QString other = separator == QStringLiteral(".") ? QStringLiteral(",") : QStringLiteral(".");
        QVERIFY(!text.contains(QStringLiteral(">1") + other + QStringLiteral("2<")));
        // Drawn, it shows the set point's blue.
        QImage img(800, 450, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        svg.render(&p);
        p.end();
        QVERIFY(!RowsOf(img, 400, TrendGraph::SetPointColor).isEmpty());
    }

    // An hour at 25 samples a second keeps a few points per pixel column.
    void wholeHourStaysSmall() {
        QTemporaryDir dir;
        RunRecording run;
        for (int i = 0; i < run.Capacity(); ++i) run.Append(500, (i % 2) * 1000, 300 + (i % 400));
        const GraphPlot plot = PlotOfRun(run, {true, true, true, true}, 40.0);
        QCOMPARE(plot.lastTime_s, 3599.96);
        const QString path = dir.filePath(QStringLiteral("hour.svg"));
        QCOMPARE(ExportGraph(path, plot), QString());
        QVERIFY(QSvgRenderer(path).isValid());
        QVERIFY2(QFileInfo(path).size() < 1500 * 1000, qPrintable(QString::number(QFileInfo(path).size())));
        QVERIFY(QString::fromUtf8(ReadAll(path)).contains(QStringLiteral(">3000<")));
    }

    void unwritableFilesSayWhy_data() {
        QTest::addColumn<QString>("name");  // under a fresh folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown extension") << "graph.txt" << "el nombre debe terminar en .png o .svg";
        QTest::newRow("no extension") << "graph" << "el nombre debe terminar en .png o .svg";
        QTest::newRow("missing folder") << "nada/graph.png" << "la carpeta no existe";
        QTest::newRow("a folder") << "carpeta.png" << "es una carpeta";
        QTest::newRow("under a file") << "file.png/graph.svg" << "«file.png» no es una carpeta";
    }
    void unwritableFilesSayWhy() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.png")));
        QFile file(dir.filePath(QStringLiteral("file.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = dir.filePath(name);
        auto g = ConstantGraph(50, 30, 80);
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {}, 40.0)),
                 QStringLiteral("No se puede guardar «%1»: %2").arg(QDir::toNativeSeparators(path), reason));
    }

    // The previous run, when the graph shows it, is in the picture too,
    // beneath the samples of the same index in the run, with its own legend
    // entry; mode switches are marked where they happened.
    void ghostAndModesAreExported() {
        TrendGraph g(nullptr);
        g.DrawGraphBackground(15, true);
        g.BeginRunRecording();
        for (int i = 0; i < 3; ++i) g.Append(10.0 * (i + 1), 5.0 * (i + 1), 1.0 * (i + 1));
        g.EndRunRecording();
        g.ClearHistory();  // as "Detener" does
        g.BeginRunRecording();
        for (int i = 0; i < 5; ++i) g.Append(60, 50, 40);
        GraphPlot plot = PlotOfGraph(g, {true, true, true, false}, 40.0);
        QVERIFY(plot.ghostInput.empty());
        g.SetGhostVisible(true);
        plot = PlotOfGraph(g, {true, true, true, false}, 40.0);
        // Oldest first: the run's samples 0..4, of which the previous run had 0..2.
        const std::int32_t none = corvelan::ui::kNoSample;
        QCOMPARE(plot.ghostSetPoint, (std::vector<std::int32_t>{100, 200, 300, none, none}));
        QCOMPARE(plot.ghostInput, (std::vector<std::int32_t>{50, 100, 150, none, none}));
        QCOMPARE(plot.ghostOutput, (std::vector<std::int32_t>{10, 20, 30, none, none}));

        plot.modes = {{-0.1, false}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ghost.svg"));
        QCOMPARE(ExportGraph(path, plot), QString());
        const QString svg = QString::fromUtf8(ReadAll(path));
        QVERIFY(svg.contains(QStringLiteral(">Corrida anterior<")));
        QVERIFY(svg.contains(QStringLiteral(">manual<")));
    }

    // A full or read-only disk: the earlier file stays whole, nothing else
    // is left behind, and the message says why in Spanish.
    void aFailedWriteKeepsTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("png, full disk") << "keep.png" << false << "no queda espacio en el disco";
        QTest::newRow("svg, full disk") << "keep.svg" << false << "no queda espacio en el disco";
        QTest::newRow("png, read-only disk") << "keep.png" << true << "el disco es de solo lectura";
    }
    void aFailedWriteKeepsTheOldFile() {
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        TinyDisk disk(256);
        if (!disk.Ok()) QSKIP("mounting a tmpfs needs root");
        const QString path = disk.FilePath(name);
        auto g = ConstantGraph(50, 30, 80);
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {}, 40.0)), QString());
        const QByteArray old = ReadAll(path);
        QVERIFY(!old.isEmpty());
        QVERIFY(readOnly ? disk.MakeReadOnly() : disk.Fill());
        const QStringList before = disk.Files();

        auto other = ConstantGraph(10, 90, 40);
        QCOMPARE(ExportGraph(path, PlotOfGraph(*other, {}, 40.0)),
                 QStringLiteral("No se puede guardar «%1»: %2").arg(path, reason));
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(disk.Files(), before);
    }

    void aNameTooLongIsSaid() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QString(300, QLatin1Char('n')) + QStringLiteral(".png"));
        auto g = ConstantGraph(50, 30, 80);
        QCOMPARE(ExportGraph(path, PlotOfGraph(*g, {}, 40.0)),
                 QStringLiteral("No se puede guardar «%1»: el nombre es demasiado largo").arg(path));
    }

    // A folder where no file can be made: the system's reason, in the same
    // Spanish frame, and nothing left behind.
    void systemRefusalIsReported() {
        const QString path = QStringLiteral("/proc/graph.png");
        auto g = ConstantGraph(50, 30, 80);
        const QString error = ExportGraph(path, PlotOfGraph(*g, {}, 40.0));
        QVERIFY2(error.startsWith(QStringLiteral("No se puede guardar «/proc/graph.png»: ")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(GraphExportTest)
#include "graphexport_test.moc"
