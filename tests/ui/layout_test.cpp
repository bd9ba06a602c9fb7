// The main window as built by its layout: every control's name, parent,
// place and size, texts, colours, fonts and initial state, the tab and
// stacking order, and where mouse presses on the floating panels go.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <memory>
#include <vector>

#include "ui/panels/metricspanel.h"
#include "ui/platform/led.h"
#include "ui/platform/progresscyl.h"
#include "ui/platform/style.h"
#include "ui/station/mainform.h"

using namespace corvelan::ui;

namespace {

// Sets how much of a row's rectangle geometry() compares: the whole of it, its top left corner, or
// its right edge and top. A label that grows with its text has a width that depends on the font,
// so the table can't fix that width.
enum Fit { Exact, LeftEdge, RightEdge };  // fitted labels: only their anchored edge and top are fixed

// Bands of rows that hold dark (text) pixels inside the widget's face.
int TextLineCount(QWidget* w) {
    // Renders the widget into an image, which works although the shared form is never shown.
    const QImage img = w->grab().toImage();
    int bands = 0;
    bool inBand = false;
    // The margins, three rows at top and bottom and four columns at each side, keep a button's
    // border from being taken for text.
    for (int y = 3; y < img.height() - 3; ++y) {
        bool dark = false;
        // The scan of a row ends at its first dark pixel, since one is enough to mark the row.
        // Dark means a grey level under 80, so the light face of the button doesn't count.
        for (int x = 4; x < img.width() - 4 && !dark; ++x) dark = qGray(img.pixel(x, y)) < 80;
        // A band is counted at the step from a light row to a dark one. Rows that go dark, dark,
        // light, dark give 2, and a band that runs to the last row has already been counted at its
        // first.
        if (dark && !inBand) ++bands;
        inBand = dark;
    }
    return bands;
}

}  // namespace

// Most tests read one shared form in the state its constructor leaves it, so they must not change
// it. Tests that click, type, move focus or show panels build a TMainForm of their own. The
// functions ending in _data feed rows to the test of the same name, mostly with an object name as
// the row's tag.
class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form_;

    // Searches the form's whole tree, not just its direct children, and gives null when no child
    // has both the name and the type T. Callers check the result before they use it.
    template <class T = QWidget>
    T* Find(const QString& name) const {
        return form_->findChild<T*>(name);
    }

private slots:
    // Qt Test runs this once before the other tests and their data functions, so Rows() can rely
    // on form_ being set.
    void initTestCase() {
        // QSignalSpy records a signal's arguments as variants, so a pointer type it has to store
        // must be known to the meta-type system first. The spies on mousePressed are made much
        // later, in floatingPanelPresses().
        qRegisterMetaType<QMouseEvent*>();
        // The look goes on before the form is built, so that the controls are created under it.
        // The cast result is dereferenced at once, which needs a QApplication and not a plain core
        // application; QTEST_MAIN makes one when the widgets module is in use.
        ApplyClassicLook(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        form_ = std::make_unique<TMainForm>();
    }
    // The shared form goes here, while the application object still exists, as widgets need.
    void cleanupTestCase() { form_.reset(); }

private:
    // One expected control. It holds both the form's field and the object name, which often differ
    // (TuningHeader is "Label25"), so a field pointing at the wrong control is caught.
    struct Row {
        QWidget* member;
        // Also serves as the row's tag in geometry_data(), from which geometry() reads the name
        // back.
        const char* name;
        const char* parent;
        Fit fit;
        QRect place;  // for a right-edge label, x + w is its right edge
    };

    // Every control of the window.
    std::vector<Row> Rows() const {
        TMainForm& f = *form_;
        // The table is built afresh from the form's pointers on each call, so it needs a live
        // form_. A width of 0 stands in rows with LeftEdge, where the width isn't compared: for
        // ThauLabel just the corner (254, 217) counts. A new control in the window needs a row
        // here, or everyControlNamedAndListed() fails.
        return {
            {f.AboutBt, "AboutBt", "MainForm", Exact, {169, 25, 23, 23}},
            {f.StartPanel, "StartPanel", "MainForm", Exact, {8, 8, 150, 55}},
            {f.ControlPanel, "ControlPanel", "MainForm", Exact, {204, 8, 230, 285}},
            {f.TuningPanel, "TuningPanel", "MainForm", Exact, {8, 69, 190, 224}},
            {f.GraphPanel, "GraphPanel", "MainForm", Exact, {8, 301, 763, 346}},
            {f.VariablesPanel, "VariablesPanel", "MainForm", Exact, {441, 8, 330, 285}},
            {f.PeriodPanel, "PeriodPanel", "MainForm", Exact, {649, 331, 113, 40}},
            {f.ErrorPanel, "ErrorPanel", "MainForm", Exact, {550, 305, 90, 65}},
            {f.ZnPanel, "ZnPanel", "MainForm", Exact, {237, 243, 300, 170}},
            {f.AboutPanel, "AboutPanel", "MainForm", Exact, {197, 203, 380, 250}},

            {f.StartLed, "StartLed", "StartPanel", Exact, {16, 19, 32, 17}},
            {f.StartBt, "StartBt", "StartPanel", Exact, {54, 17, 80, 22}},

            {f.TuningHeader, "Label25", "TuningPanel", Exact, {3, 3, 184, 24}},
            {f.ZnShowBt, "ZnShowBt", "TuningPanel", Exact, {158, 36, 23, 22}},
            {f.KpCaption, "Label3", "TuningPanel", LeftEdge, {32, 43, 21, 19}},
            {f.KpValEdit, "KpValEdit", "TuningPanel", Exact, {70, 42, 60, 21}},
            {f.KiCaption, "Label8", "TuningPanel", LeftEdge, {32, 70, 16, 19}},
            {f.KiValEdit, "KiValEdit", "TuningPanel", Exact, {70, 69, 60, 21}},
            {f.AutoKCheck, "AutoKCheck", "TuningPanel", Exact, {136, 85, 45, 17}},
            {f.KdCaption, "Label11", "TuningPanel", LeftEdge, {32, 97, 21, 19}},
            {f.KdValEdit, "KdValEdit", "TuningPanel", Exact, {70, 96, 60, 21}},
            {f.TICaption, "Label2", "TuningPanel", LeftEdge, {32, 124, 18, 19}},
            {f.TIValEdit, "TIValEdit", "TuningPanel", Exact, {70, 123, 60, 21}},
            {f.TIUnitLabel, "Label10", "TuningPanel", LeftEdge, {140, 126, 21, 13}},
            {f.TDCaption, "Label5", "TuningPanel", LeftEdge, {32, 151, 23, 19}},
            {f.TDValEdit, "TDValEdit", "TuningPanel", Exact, {70, 150, 60, 21}},
            {f.TDUnitLabel, "Label12", "TuningPanel", LeftEdge, {140, 153, 21, 13}},
            {f.SetTuningBt, "SetTuningBt", "TuningPanel", Exact, {55, 187, 80, 22}},

            {f.ControlHeader, "Label22", "ControlPanel", Exact, {3, 3, 224, 24}},
            {f.SpGaugeCaption, "Label6", "ControlPanel", Exact, {9, 36, 50, 13}},
            {f.InGaugeCaption, "Label7", "ControlPanel", Exact, {70, 36, 50, 13}},
            {f.OuGaugeCaption, "Label9", "ControlPanel", Exact, {131, 36, 50, 13}},
            {f.SpValBar, "SpValBar", "ControlPanel", Exact, {14, 55, 40, 200}},
            {f.InValBar, "InValBar", "ControlPanel", Exact, {75, 55, 40, 200}},
            {f.OuValBar, "OuValBar", "ControlPanel", Exact, {136, 55, 40, 200}},
            {f.UpLed, "UpLed", "ControlPanel", Exact, {186, 125, 32, 17}},
            {f.ZrLed, "ZrLed", "ControlPanel", Exact, {186, 148, 32, 17}},
            {f.DwLed, "DwLed", "ControlPanel", Exact, {186, 171, 32, 17}},
            {f.SpValLabel, "SpValLabel", "ControlPanel", Exact, {9, 261, 50, 16}},
            {f.InValLabel, "InValLabel", "ControlPanel", Exact, {70, 261, 50, 16}},
            {f.OuValLabel, "OuValLabel", "ControlPanel", Exact, {131, 261, 50, 16}},

            {f.VariablesHeader, "Label1", "VariablesPanel", Exact, {3, 3, 324, 24}},
            {f.SpSliderCaption, "Label14", "VariablesPanel", Exact, {21, 31, 50, 13}},
            {f.NoiseSliderCaption, "Label4", "VariablesPanel", Exact, {117, 31, 50, 13}},
            {f.SliderDivider, "Bevel1", "VariablesPanel", Exact, {101, 31, 2, 245}},
            {f.CommandsDivider, "Bevel3", "VariablesPanel", Exact, {182, 31, 2, 245}},
            {f.SPTrack, "SPTrack", "VariablesPanel", Exact, {26, 45, 40, 220}},
            {f.NoiseTrack, "NoiseTrack", "VariablesPanel", Exact, {122, 45, 40, 220}},
            {f.SpJump20UpBt, "SpeedButton3", "VariablesPanel", Exact, {69, 54, 18, 32}},
            {f.SpJump10UpBt, "SpeedButton1", "VariablesPanel", Exact, {69, 88, 18, 32}},
            {f.SpJumpUpBt, "SpJumpUpBt", "VariablesPanel", Exact, {69, 122, 18, 32}},
            {f.SpJumpDwBt, "SpJumpDwBt", "VariablesPanel", Exact, {69, 156, 18, 32}},
            {f.SpJump10DwBt, "SpeedButton2", "VariablesPanel", Exact, {69, 190, 18, 32}},
            {f.SpJump20DwBt, "SpeedButton4", "VariablesPanel", Exact, {69, 224, 18, 32}},
            {f.AutoBt, "AutoBt", "VariablesPanel", Exact, {207, 46, 70, 40}},
            {f.AutoLed, "AutoLed", "VariablesPanel", Exact, {283, 46, 24, 40}},
            {f.PeriodBt, "PeriodBt", "VariablesPanel", Exact, {207, 100, 100, 22}},
            {f.ErrorBt, "ErrorBt", "VariablesPanel", Exact, {207, 128, 100, 22}},
            {f.ThauUpBt, "ThauUpBt", "VariablesPanel", Exact, {239, 161, 23, 22}},
            {f.ThauDwBt, "ThauDwBt", "VariablesPanel", Exact, {239, 189, 23, 22}},
            {f.ThauCaption, "Label16", "VariablesPanel", RightEdge, {220, 217, 28, 13}},
            {f.ThauLabel, "ThauLabel", "VariablesPanel", LeftEdge, {254, 217, 0, 13}},
            {f.RateCaption, "Label23", "VariablesPanel", RightEdge, {205, 243, 56, 13}},
            {f.FrecUpdateLabel, "FrecUpdateLabel", "VariablesPanel", LeftEdge, {267, 243, 0, 13}},
            {f.SpVal2Label, "SpVal2Label", "VariablesPanel", Exact, {21, 262, 50, 16}},
            {f.NoiseLabel, "NoiseLabel", "VariablesPanel", Exact, {117, 262, 50, 16}},
            {f.LoopTimeCaption, "Label21", "VariablesPanel", RightEdge, {201, 262, 60, 13}},
            {f.ProcTimeLabel, "ProcTimeLabel", "VariablesPanel", LeftEdge, {267, 262, 0, 13}},
            {f.SetPointThauCheck, "SetPointThauCheck", "VariablesPanel", Exact, {83, 263, 17, 17}},

            {f.GraphHeader, "Label24", "GraphPanel", Exact, {3, 3, 757, 24}},
            {f.SetPointCheck, "SetPointCheck", "GraphPanel", Exact, {9, 40, 17, 17}},
            {f.SetPointCurveLabel, "Label31", "GraphPanel", LeftEdge, {26, 42, 51, 13}},
            {f.InputCheck, "InputCheck", "GraphPanel", Exact, {90, 40, 17, 17}},
            {f.InputCurveLabel, "Label29", "GraphPanel", LeftEdge, {107, 42, 44, 13}},
            {f.OutputCheck, "OutputCheck", "GraphPanel", Exact, {166, 40, 17, 17}},
            {f.OutputCurveLabel, "Label15", "GraphPanel", LeftEdge, {183, 42, 34, 13}},
            {f.ErrorCheck, "ErrorCheck", "GraphPanel", Exact, {232, 40, 17, 17}},
            {f.ErrorCurveLabel, "Label32", "GraphPanel", LeftEdge, {249, 42, 45, 13}},
            {f.PauseBt, "PauseBt", "GraphPanel", Exact, {343, 38, 100, 22}},
            {f.SaveBt, "SaveBt", "GraphPanel", Exact, {482, 38, 50, 22}},
            {f.GraphFrame, "Bevel2", "GraphPanel", Exact, {5, 72, 752, 252}},
            {f.GraphPaint32, "GraphPaint32", "GraphPanel", Exact, {6, 73, 750, 250}},
            {f.SpeedLabel, "SpeedLabel", "GraphPanel", RightEdge, {683, 326, 71, 13}},

            {f.PeriodLabel, "PeriodLabel", "PeriodPanel", LeftEdge, {6, 6, 40, 13}},
            {f.FreqLabel, "FreqLabel", "PeriodPanel", LeftEdge, {6, 21, 56, 13}},

            {f.ErrProCaption, "Label13", "ErrorPanel", RightEdge, {8, 7, 16, 13}},
            {f.ErrProLabel, "ErrProLabel", "ErrorPanel", LeftEdge, {30, 7, 0, 13}},
            {f.ErrIntCaption, "Label27", "ErrorPanel", RightEdge, {10, 26, 14, 13}},
            {f.ErrIntLabel, "ErrIntLabel", "ErrorPanel", LeftEdge, {30, 26, 0, 13}},
            {f.ErrDerCaption, "Label28", "ErrorPanel", RightEdge, {7, 45, 17, 13}},
            {f.ErrDerLabel, "ErrDerLabel", "ErrorPanel", LeftEdge, {30, 45, 0, 13}},

            {f.ZnCloseBt, "ZnCloseBt", "ZnPanel", Exact, {275, 2, 23, 22}},
            {f.ZnLabel, "ZnLabel", "ZnPanel", LeftEdge, {10, 8, 219, 13}},
            {f.ZnHeaderLine, "Bevel6", "ZnPanel", Exact, {1, 27, 298, 2}},
            {f.ZnPRadio, "ZnPRadio", "ZnPanel", Exact, {84, 40, 40, 17}},
            {f.ZnPiRadio, "ZnPiRadio", "ZnPanel", Exact, {130, 40, 40, 17}},
            {f.ZnPidRadio, "ZnPidRadio", "ZnPanel", Exact, {176, 40, 40, 17}},
            {f.ZnKpCaption, "Label37", "ZnPanel", RightEdge, {190, 73, 23, 13}},
            {f.ZnKpLabel, "ZnKpLabel", "ZnPanel", LeftEdge, {219, 73, 0, 13}},
            {f.ZnKuEdit, "ZnKuEdit", "ZnPanel", Exact, {56, 75, 60, 21}},
            {f.ZnKuCaption, "Label33", "ZnPanel", LeftEdge, {29, 76, 21, 19}},
            {f.ZnTiCaption, "Label40", "ZnPanel", RightEdge, {192, 92, 21, 13}},
            {f.ZnTiLabel, "ZnTiLabel", "ZnPanel", LeftEdge, {219, 92, 0, 13}},
            {f.ZnPuEdit, "ZnPuEdit", "ZnPanel", Exact, {56, 101, 60, 21}},
            {f.ZnPuCaption, "Label34", "ZnPanel", LeftEdge, {29, 102, 21, 19}},
            {f.ZnPuUnitLabel, "Label35", "ZnPanel", LeftEdge, {122, 104, 21, 13}},
            {f.ZnTdCaption, "Label42", "ZnPanel", RightEdge, {189, 111, 24, 13}},
            {f.ZnTdLabel, "ZnTdLabel", "ZnPanel", LeftEdge, {219, 111, 0, 13}},
            {f.ZnCalculateBt, "ZnCalculateBt", "ZnPanel", Exact, {110, 138, 80, 22}},
            {f.ZnUseCheck, "ZnUseCheck", "ZnPanel", Exact, {196, 141, 60, 17}},

            {f.AboutCloseBt, "AboutCloseBt", "AboutPanel", Exact, {355, 2, 23, 22}},
            {f.AboutFrame, "Bevel7", "AboutPanel", Exact, {27, 21, 326, 126}},
            {f.AboutImage, "Image1", "AboutPanel", Exact, {39, 31, 300, 107}},
            {f.AboutTitle, "Label19", "AboutPanel", Exact, {27, 160, 326, 19}},
            {f.AboutSubtitle, "Label20", "AboutPanel", Exact, {27, 185, 326, 19}},
            {f.AboutPlantLabel, "Label26", "AboutPanel", Exact, {27, 210, 326, 19}},
        };
    }

private slots:
    // Turns the table into one test row per control, so a misplaced control fails under its own
    // name and the others are still checked.
    void geometry_data() {
        QTest::addColumn<QWidget*>("member");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QRect>("place");
        for (const Row& r : Rows()) {
            // The values must go in with exactly the column types declared above and in that
            // order. Fit is therefore passed as an int, and the name travels as the tag instead of
            // a column.
            QTest::newRow(r.name) << r.member << QString::fromLatin1(r.parent) << int(r.fit) << r.place;
        }
    }

    // Each control is the window's field of that name, found under its name
    // in its parent, at its place and size.
    void geometry() {
        QFETCH(QWidget*, member);
        QFETCH(QString, parent);
        QFETCH(int, fit);
        QFETCH(QRect, place);
        // The tag is the object name that geometry_data() gave the row.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // A failed check leaves the function, so a null field is reported here and never reaches
        // the dereference on the next line.
        QVERIFY2(member, "field not set");
        QCOMPARE(member->objectName(), name);
        // The search by name must lead back to the same widget. This catches a second control with
        // the same name that the search would find first.
        QCOMPARE(Find(name), member);
        QVERIFY(member->parentWidget());
        QCOMPARE(member->parentWidget()->objectName(), parent);
        const QRect g = member->geometry();
        // The fit arrives as an int, and the unscoped enumerators convert to it in the case
        // labels.
        switch (fit) {
        case Exact:
            QCOMPARE(g, place);
            break;
        case LeftEdge:
            QCOMPARE(g.topLeft(), place.topLeft());
            break;
        case RightEdge:
            // Position and width are compared as a sum, so the label may grow to the left. Label16
            // is listed with x 220 and width 28, a right edge at 248; a label 30 wide still passes
            // at x 218.
            QCOMPARE(g.x() + g.width(), place.x() + place.width());
            QCOMPARE(g.y(), place.y());
            break;
        }
    }

    // No control is left out of the table above and none lacks a name.
    void everyControlNamedAndListed() {
        // Checks the reverse of geometry(): that one goes from the table to the window, this one
        // from the window to the table.
        QStringList named;
        // Takes in nested controls at every depth but not the form itself, which is why "MainForm"
        // has no row in the table.
        for (QWidget* w : form_->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(QLatin1String("qt_"))) continue;  // Qt's own parts of a control
            // The graph's value cursor: a hidden overlay that only the mouse shows.
            if (w->objectName() == QLatin1String("GraphCursor") && w->isHidden()) continue;
            // An empty name is reported here with the control's class and parent, since in the
            // list comparison below it would show up as a blank entry with no hint of where it
            // came from.
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(QStringLiteral("unnamed %1 in %2")
                                                                .arg(QLatin1String(w->metaObject()->className()),
                                                                     w->parentWidget()->objectName())));
            named << w->objectName();
        }
        QStringList listed;
        for (const Row& r : Rows()) listed << QString::fromLatin1(r.name);
        // The tree's order and the table's order differ, and list comparison depends on order, so
        // both are sorted. Duplicates are kept: a name used twice in the window and listed once
        // still fails.
        named.sort();
        listed.sort();
        QCOMPARE(named, listed);
    }

    void window() {
        QCOMPARE(form_->objectName(), QStringLiteral("MainForm"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Corvelan - Circuito RC"));
        QCOMPARE(form_->size(), QSize(775, 655));
        // Equal minimum, maximum and actual sizes mean that the window can't be resized, which is
        // why the maximize button must be missing below.
        QCOMPARE(form_->minimumSize(), QSize(775, 655));
        QCOMPARE(form_->maximumSize(), QSize(775, 655));
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(form_->palette().color(QPalette::Window), QColor(174, 174, 174));
        QCOMPARE(form_->font().pixelSize(), 11);
        QCOMPARE(form_->font().family(), QStringLiteral("Tahoma"));
        QVERIFY(!form_->font().bold());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centres are whole pixels and the window's width and height are odd, so rounding may
        // shift the result. The sum of both offsets may be 2, for instance one pixel on each axis.
        QVERIFY((form_->geometry().center() - screen.center()).manhattanLength() <= 2);
    }

    void panels() {
        TMainForm& f = *form_;
        for (TPanel* p : {f.StartPanel, f.ControlPanel, f.TuningPanel, f.GraphPanel, f.VariablesPanel}) {
            // The shared form is never shown, so isVisible() would be false for every panel.
            // isVisibleTo() asks instead whether the panel would appear once the form does.
            QVERIFY2(p->isVisibleTo(&f), qPrintable(p->objectName()));
            QCOMPARE(p->palette().color(QPalette::Window), QColor(220, 220, 220));
            QVERIFY(p->autoFillBackground());
        }
        for (TPanel* p : {f.PeriodPanel, f.ErrorPanel, f.ZnPanel, f.AboutPanel}) {
            // The floating panels start hidden and have a darker grey than the fixed ones above.
            QVERIFY2(!p->isVisibleTo(&f), qPrintable(p->objectName()));
            QCOMPARE(p->palette().color(QPalette::Window), QColor(205, 205, 205));
        }
        QCOMPARE(f.StartPanel->frameShadow(), QFrame::Sunken);
        QCOMPARE(f.ControlPanel->frameShadow(), QFrame::Raised);
    }

    // Later children cover earlier ones: fixed panels, then period, error,
    // calculator and about.
    void stackingOrder() {
        TMainForm& f = *form_;
        // Qt paints sibling widgets in the order of this list, the last one on top, so positions
        // in it stand for the stacking order.
        const QObjectList kids = f.children();
        QList<QObject*> order = {f.AboutBt, f.StartPanel, f.ControlPanel, f.TuningPanel, f.GraphPanel,
                                 f.VariablesPanel, f.PeriodPanel, f.ErrorPanel, f.ZnPanel, f.AboutPanel};
        // Comparing neighbours is enough, because the order carries over from pair to pair. Other
        // children may stand in between without failing the test.
        for (int i = 1; i < order.size(); ++i) {
            QVERIFY2(kids.indexOf(order[i - 1]) < kids.indexOf(order[i]), qPrintable(order[i]->objectName()));
        }
    }

    // The tags are the object names of the header labels, and headers() looks the labels up by
    // them.
    void headers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Label25") << "S I N T O N I Z A C I O N" << QColor(237, 196, 166);
        QTest::newRow("Label22") << "C O N T R O L" << QColor(166, 213, 237);
        QTest::newRow("Label1") << "V A R I A B L E S" << QColor(166, 237, 172);
        QTest::newRow("Label24") << "G R A F I C O" << QColor(219, 237, 165);
    }
    void headers() {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        auto* l = Find<TLabel>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(l);
        QCOMPARE(l->text(), text);
        QVERIFY(l->autoFillBackground());
        QCOMPARE(l->palette().color(QPalette::Window), colour);
        // The mask leaves out other alignment bits the label may carry, so only the centring in
        // both directions is tested.
        QCOMPARE(l->alignment() & (Qt::AlignHCenter | Qt::AlignVCenter), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(l->font().pixelSize(), 13);
        QVERIFY(l->font().bold());
        // A header must keep its listed width across the panel, 184 pixels for Label25, and not
        // shrink to its text.
        QVERIFY(!l->autoSize());
    }

    void texts_data() {
        QTest::addColumn<QString>("text");
        // Pairs of object name and expected text. An empty text is a real expectation, not a gap
        // in the table.
        const char* rows[][2] = {
            {"StartBt", "Activar"},
            {"ZnShowBt", "SL"},
            {"Label3", "Kp"},
            {"Label8", "Ki"},
            {"AutoKCheck", "Auto"},
            {"Label11", "Kd"},
            {"Label2", "TI"},
            {"Label10", "[ms]"},
            {"Label5", "TD"},
            {"Label12", "[ms]"},
            {"SetTuningBt", "Aplicar"},
            {"Label6", "Set Point"},
            {"Label7", "Entrada"},
            {"Label9", "Salida"},
            {"Label14", "Set Point"},
            {"Label4", "Ruido"},
            {"SpeedButton3", "+"},
            {"SpeedButton1", "+"},
            {"SpJumpUpBt", "+"},
            {"SpJumpDwBt", "-"},
            {"SpeedButton2", "-"},
            {"SpeedButton4", "-"},
            {"AutoBt", "ACTIVAR\nCONTROL"},
            {"PeriodBt", "Medición período"},
            {"ErrorBt", "Errores"},
            {"ThauUpBt", "+"},
            {"ThauDwBt", "-"},
            {"Label16", "Thau:"},
            {"Label23", "Frecuencia:"},
            {"Label21", "Tiempo lazo:"},
            {"SetPointThauCheck", ""},
            {"SetPointCheck", ""},
            {"Label31", "Set Point"},
            {"InputCheck", ""},
            {"Label29", "Entrada"},
            {"OutputCheck", ""},
            {"Label15", "Salida"},
            {"ErrorCheck", ""},
            {"Label32", "Error x4"},
            {"PauseBt", "Pausa"},
            {"SaveBt", "Guardar"},
            {"SpeedLabel", "15 segundos"},
            {"PeriodLabel", "Período:"},
            {"FreqLabel", "Frecuencia:"},
            {"Label13", "eP:"},
            {"Label27", "eI:"},
            {"Label28", "eD:"},
            {"ZnLabel", "Método de Sensibilidad Límite (Ziegler-Nichols)"},
            {"ZnPRadio", "P"},
            {"ZnPiRadio", "PI"},
            {"ZnPidRadio", "PID"},
            {"Label37", "Kp ="},
            {"Label33", "Ku"},
            {"Label40", "TI ="},
            {"Label34", "Pu"},
            {"Label35", "[ms]"},
            {"Label42", "TD ="},
            {"ZnCalculateBt", "Calcular"},
            {"ZnUseCheck", "Utilizar"},
            {"Label19", "Corvelan RC"},
            {"Label20", "Simulador de lazo de control PID"},
            {"Label26", "Circuito RC de primer orden"},
            // Empty until start-up or the first display update fills them.
            {"SpValLabel", ""},
            {"InValLabel", ""},
            {"OuValLabel", ""},
            {"ThauLabel", ""},
            {"FrecUpdateLabel", ""},
            {"SpVal2Label", ""},
            {"NoiseLabel", ""},
            {"ProcTimeLabel", ""},
            {"ErrProLabel", ""},
            {"ErrIntLabel", ""},
            {"ErrDerLabel", ""},
            {"ZnKpLabel", ""},
            {"ZnTiLabel", ""},
            {"ZnTdLabel", ""},
            {"KpValEdit", ""},
            {"KiValEdit", ""},
            {"KdValEdit", ""},
            {"TIValEdit", ""},
            {"TDValEdit", ""},
            {"ZnKuEdit", ""},
            {"ZnPuEdit", ""},
            {"AboutBt", ""},
            {"ZnCloseBt", ""},
            {"AboutCloseBt", ""},
        };
        // The accented letters take more than one byte in these literals, so the text is decoded
        // as UTF-8. The names are plain ASCII and serve as tags unchanged.
        for (const auto& r : rows) QTest::newRow(r[0]) << QString::fromUtf8(r[1]);
    }
    void texts() {
        QFETCH(QString, text);
        QWidget* w = Find(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(w);
        // Reading the property by name lets one test cover labels, buttons, check boxes and edits
        // without casting to each type.
        QVariant v = w->property("text");
        // An invalid variant means that the control has no text property at all. Without this
        // check it would turn into an empty string and pass for the rows that expect one.
        QVERIFY2(v.isValid(), "control without a text");
        QCOMPARE(v.toString(), text);
    }

    // Own-colour labels keep their colour; the others take the theme's.
    void labelLooks_data() {
        QTest::addColumn<QColor>("colour");  // invalid: theme colour
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("hAlign");
        // A default QColor is invalid, and that marks "use the theme's colour". Black is a valid
        // colour, so Label16 is tested against black itself even if the theme's text colour
        // changes.
        const QColor theme;
        const QColor blue(0, 0, 255), green(0, 128, 0), red(255, 0, 0), grey(128, 128, 128), black(0, 0, 0);
        // Kept as int because the alignment column is declared as int, and the pushed type has to
        // match it.
        const int left = Qt::AlignLeft, centre = Qt::AlignHCenter, right = Qt::AlignRight;
        struct Look {
            const char* name;
            QColor colour;
            int px;
            bool bold;
            int align;
        };
        const Look rows[] = {
            {"Label3", theme, 16, true, left},       {"Label8", theme, 16, true, left},
            {"Label11", theme, 16, true, left},      {"Label2", theme, 16, true, left},
            {"Label5", theme, 16, true, left},       {"Label10", theme, 11, false, left},
            {"Label12", theme, 11, false, left},     {"Label6", blue, 11, false, centre},
            {"Label7", green, 11, false, centre},    {"Label9", red, 11, false, centre},
            {"SpValLabel", theme, 13, false, centre}, {"InValLabel", theme, 13, false, centre},
            {"OuValLabel", theme, 13, false, centre}, {"Label14", blue, 11, false, centre},
            {"Label4", QColor(128, 64, 0), 11, false, centre},
            {"Label16", black, 11, false, right},    {"ThauLabel", black, 11, false, left},
            {"Label23", grey, 11, false, right},     {"FrecUpdateLabel", grey, 11, false, left},
            {"SpVal2Label", theme, 13, false, centre}, {"NoiseLabel", theme, 13, false, centre},
            {"Label21", grey, 11, false, right},     {"ProcTimeLabel", grey, 11, false, left},
            {"Label31", blue, 11, true, left},       {"Label29", green, 11, true, left},
            {"Label15", red, 11, true, left},        {"Label32", grey, 11, true, left},
            {"SpeedLabel", grey, 11, true, right},   {"PeriodLabel", theme, 11, false, left},
            {"FreqLabel", theme, 11, false, left},   {"Label13", theme, 11, false, right},
            {"Label27", theme, 11, false, right},    {"Label28", theme, 11, false, right},
            {"ZnLabel", theme, 11, false, left},     {"Label37", theme, 11, false, right},
            {"Label33", theme, 16, true, left},      {"Label40", theme, 11, false, right},
            {"Label34", theme, 16, true, left},      {"Label35", theme, 11, false, left},
            {"Label42", theme, 11, false, right},    {"Label19", QColor(0, 64, 128), 16, false, centre},
            {"Label20", QColor(0, 64, 128), 16, false, centre},
            {"Label26", QColor(0, 64, 128), 16, false, centre},
        };
        for (const Look& r : rows) QTest::newRow(r.name) << r.colour << r.px << r.bold << r.align;
    }
    void labelLooks() {
        QFETCH(QColor, colour);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(int, hAlign);
        auto* l = Find<TLabel>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(l);
        const QColor themeText = QApplication::palette().color(QPalette::WindowText);
        // An invalid colour in the row is replaced by the application's current text colour, so
        // the table needn't repeat the theme.
        QCOMPARE(l->palette().color(QPalette::WindowText), colour.isValid() ? colour : themeText);
        QCOMPARE(l->font().pixelSize(), pixelSize);
        QCOMPARE(l->font().bold(), bold);
        // Drops the vertical bits, which the table doesn't list, before the comparison.
        QCOMPARE(int(l->alignment() & Qt::AlignHorizontal_Mask), hAlign);
        // These labels let the panel show through, unlike the header labels, which fill their own
        // background.
        QVERIFY(!l->autoFillBackground());
    }

    // Reads the form as constructed. A test that changed the shared form before this one would
    // break it.
    void initialStates() {
        TMainForm& f = *form_;
        for (QCheckBox* c : {f.AutoKCheck, f.SetPointThauCheck, f.SetPointCheck, f.InputCheck, f.OutputCheck}) {
            QVERIFY2(c->isChecked(), qPrintable(c->objectName()));
        }
        QVERIFY(!f.ErrorCheck->isChecked());
        QVERIFY(!f.ZnUseCheck->isChecked());
        QVERIFY(f.ZnPidRadio->isChecked());
        QVERIFY(!f.ZnPRadio->isChecked());
        QVERIFY(!f.ZnPiRadio->isChecked());

        // The three controls that start disabled. The loop after this one demands that all the
        // other widgets are enabled, so a further control that starts disabled must be added in
        // both places.
        for (QWidget* w : QList<QWidget*>{f.SetTuningBt, f.KiValEdit, f.KdValEdit}) {
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
        // A child of a disabled parent reports itself disabled too, so this also covers the panels
        // that hold the controls.
        for (QWidget* w : form_->findChildren<QWidget*>()) {
            if (w == f.SetTuningBt || w == f.KiValEdit || w == f.KdValEdit) continue;
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        }
        QCOMPARE(f.SetTuningBt->Tag, 0);

        // Sticky buttons start up; the others are not sticky.
        for (TSpeedButton* b : form_->findChildren<TSpeedButton*>()) {
            // Checked in both directions: these three must be checkable and no other speed button
            // may be. Even the sticky ones start unpressed.
            const bool sticky = b == f.AutoBt || b == f.PauseBt || b == f.SaveBt;
            QCOMPARE(b->isCheckable(), sticky);
            QVERIFY(!b->isChecked());
        }
        QCOMPARE(f.AutoBt->font().pixelSize(), 11);
        QVERIFY(f.AutoBt->font().bold());

        // Every lamp starts dark and, below, every gauge starts at 0 on a scale of 0 to 200, the
        // same range as the sliders.
        for (TLed* l : form_->findChildren<TLed*>()) QVERIFY2(!l->ledOn(), qPrintable(l->objectName()));
        for (TProgressCyl* g : form_->findChildren<TProgressCyl*>()) {
            QCOMPARE(g->min(), 0);
            QCOMPARE(g->max(), 200);
            QCOMPARE(g->position(), 0);
        }
    }

    // A set point button's tag is twice the number in its hint: 40 goes with "+20" and -10 with
    // "-5", on a slider that runs from 0 to 200. The Thau pair has its signs the other way round,
    // -1 for up and 1 for down, so the sign can't be derived from the button's direction.
    void tags() {
        TMainForm& f = *form_;
        const QList<QPair<TSpeedButton*, int>> rows = {
            {f.SpJump20UpBt, 40}, {f.SpJump10UpBt, 20}, {f.SpJumpUpBt, 10}, {f.SpJumpDwBt, -10},
            {f.SpJump10DwBt, -20}, {f.SpJump20DwBt, -40}, {f.ThauUpBt, -1}, {f.ThauDwBt, 1},
        };
        for (const auto& [button, tag] : rows) QCOMPARE(button->Tag, tag);
    }

    void gaugesAndLamps() {
        TMainForm& f = *form_;
        QCOMPARE(f.SpValBar->foreColor(), QColor(51, 148, 255));
        QCOMPARE(f.SpValBar->foreLineColor(), QColor(0, 0, 255));
        QCOMPARE(f.InValBar->foreColor(), QColor(121, 255, 64));
        QCOMPARE(f.InValBar->foreLineColor(), QColor(0, 111, 0));
        QCOMPARE(f.OuValBar->foreColor(), QColor(255, 62, 67));
        QCOMPARE(f.OuValBar->foreLineColor(), QColor(128, 0, 0));
        // Each row gives a lamp, its colour and the size of its lit part without the border.
        const QList<std::tuple<TLed*, QColor, QSize>> lamps = {
            {f.StartLed, QColor(0, 255, 255), QSize(30, 15)}, {f.UpLed, QColor(255, 255, 0), QSize(30, 15)},
            {f.ZrLed, QColor(0, 255, 0), QSize(30, 15)},      {f.DwLed, QColor(255, 255, 0), QSize(30, 15)},
            {f.AutoLed, QColor(255, 51, 40), QSize(22, 38)},
        };
        for (const auto& [lamp, colour, size] : lamps) {
            QCOMPARE(lamp->plasticColor(), colour);
            QCOMPARE(lamp->lampSize(), size);
            // The widget is the lit part plus two pixels in each direction: 30 by 15 gives the 32
            // by 17 listed for StartLed in Rows(), and 22 by 38 gives AutoLed's 24 by 40.
            QCOMPARE(lamp->size(), size + QSize(2, 2));
            QCOMPARE(lamp->Tag, 0);
        }
    }

    void hints() {
        TMainForm& f = *form_;
        const QList<QPair<QWidget*, QString>> shown = {
            {f.AboutBt, QStringLiteral("Acerca de...")},
            {f.ZnCloseBt, QStringLiteral("Cerrar")},
            {f.AboutCloseBt, QStringLiteral("Cerrar")},
            {f.SetPointThauCheck, QStringLiteral("Limitar velocidad de Set Point")},
            {f.PeriodLabel, QStringLiteral("Período de la señal de error [ms]")},
        };
        for (const auto& [w, hint] : shown) QCOMPARE(w->toolTip(), hint);
        // These buttons carry their hint in a property and must show no tooltip. Both halves are
        // tested, so moving the text into the tooltip fails as well.
        const QList<QPair<QWidget*, QString>> silent = {
            {f.SpJump20UpBt, QStringLiteral("+20")}, {f.SpJump10UpBt, QStringLiteral("+10")},
            {f.SpJumpUpBt, QStringLiteral("+5")},    {f.SpJumpDwBt, QStringLiteral("-5")},
            {f.SpJump10DwBt, QStringLiteral("-10")}, {f.SpJump20DwBt, QStringLiteral("-20")},
        };
        for (const auto& [w, hint] : silent) {
            QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
            QCOMPARE(w->property("hint").toString(), hint);
        }
    }

    void cursors() {
        TMainForm& f = *form_;
        // Starts with the controls that are named one by one; the check boxes and radio buttons
        // are then gathered by type, so a new one is held to the same rule.
        QList<QWidget*> hands = {f.AboutBt, f.ZnCloseBt, f.AboutCloseBt, f.SpeedLabel};
        for (QCheckBox* c : form_->findChildren<QCheckBox*>()) hands << c;
        for (QRadioButton* r : form_->findChildren<QRadioButton*>()) hands << r;
        // Four named controls, seven check boxes and three radio buttons, 14 in all. The count
        // fails if the searches by type find fewer than they should, which the loop alone wouldn't
        // notice.
        QCOMPARE(hands.size(), 4 + 7 + 3);
        for (QWidget* w : hands) QVERIFY2(w->cursor().shape() == Qt::PointingHandCursor, qPrintable(w->objectName()));
        // An ordinary button as the counterexample: the hand must not spread to everything
        // clickable.
        QCOMPARE(f.StartBt->cursor().shape(), Qt::ArrowCursor);
    }

    // The about picture's title lies whole inside its place (x 162..296,
    // y 8..38): the place's outer columns show the sky alone, and the title's
    // dark blue is there between them.
    void aboutTitleIsWhole() {
        const QImage img = form_->AboutImage->pixmap().toImage();
        // The red channel alone tells the two apart, because a dark blue has little red and the
        // light sky has a lot.
        const auto dark = [](QColor c) { return c.red() < 150; };  // the sky is lighter than 200
        int inside = 0;
        for (int y = 8; y < 38; ++y) {
            // Two columns at each side must stay light in all 30 rows. Dark pixels there would
            // mean that the title runs up to its limits and may be cut off.
            for (int x : {162, 163, 294, 295}) QVERIFY2(!dark(img.pixelColor(x, y)), qPrintable(QString("%1,%2").arg(x).arg(y)));
            // Counts dark pixels in the 130 columns between the two borders.
            for (int x = 164; x < 294; ++x) inside += dark(img.pixelColor(x, y)) ? 1 : 0;
        }
        // Light borders alone would also pass on a picture with no title. Over 100 dark pixels out
        // of the 3900 looked at show that there is one.
        QVERIFY(inside > 100);
    }

    // The analysis panel's history caption, in the station's look, shows the
    // accent of its capital: "Últimos" does not look like "Ultimos".
    void metricsHistoryCaptionKeepsItsAccent() {
        // The panel lives on the stack and is gone when the test ends, so it isn't there for later
        // tests that walk the shared form's children.
        MetricsPanel panel(form_.get());
        panel.show();
        auto* caption = panel.findChild<TLabel*>(QStringLiteral("MetricsHistoryCaption"));
        QVERIFY(caption->text().startsWith(QStringLiteral("Últimos ")));
        const QImage accented = caption->grab().toImage();
        // Only the first letter is swapped and the rest of the text is kept, so the accent is the
        // one thing that can make the two pictures differ.
        caption->setCaption(QStringLiteral("U") + caption->text().mid(1));
        QVERIFY(caption->grab().toImage() != accented);
    }

    // The longest line "Últimos" shows (a load change late in a long run,
    // with its deviation and its recovery) is shown whole, not cut with "…".
    void metricsHistoryLinesAreWhole() {
        MetricsPanel panel(form_.get());
        panel.show();
        // The snapshot is filled by hand, as no run is needed to get the widest values into the
        // line.
        corvelan::run::LiveStepMetrics::Snapshot s;
        s.hasSegment = true;
        corvelan::analysis::SegmentMetrics& load = s.last[0];
        load.kind = corvelan::analysis::SegmentKind::Load;
        // A seven digit time makes the line long. The check below looks only at its first four
        // digits, so it doesn't depend on how the rest is written.
        load.tMs = 1234567;
        load.from = load.to = 100;
        load.maxDev = 100;
        load.recoveryMs = 165440;
        // Tells the panel that one entry of the history is filled, the one at index 0 set above.
        s.lastCount = 1;
        // Show() with a capital letter takes the snapshot's values; the show() above only makes
        // the panel visible.
        panel.Show(s);
        auto* line = panel.findChild<TLabel*>(QStringLiteral("MetricsHistory0"));
        // The full caption is checked at both ends first, which proves that the line holds the
        // load change through to its final unit. Otherwise an empty line would pass the comparison
        // that follows.
        QVERIFY(line->caption().startsWith(QStringLiteral("carga a 1234")));
        QVERIFY(line->caption().endsWith(QStringLiteral(" ms")));
        // caption() gives the full text and text() what the label displays. They are equal only if
        // nothing was cut.
        QCOMPARE(line->text(), line->caption());
    }

    void autoButtonShowsTwoLines() {
        // The form hasn't been shown, so the style is applied to the button explicitly before it
        // is drawn.
        form_->AutoBt->ensurePolished();
        // The caption has a line break, and both halves must be visible on the button. PeriodBt,
        // with a caption of one line, shows that the count tells the two cases apart.
        QCOMPARE(TextLineCount(form_->AutoBt), 2);
        QCOMPARE(TextLineCount(form_->PeriodBt), 1);
    }

    void speedButtonsTakeNoFocus() {
        const auto buttons = form_->findChildren<TSpeedButton*>();
        // Fails when a button is added or removed, and keeps the loop from passing on an empty
        // list.
        QCOMPARE(buttons.size(), 20);
        // Clicking such a button leaves the keyboard focus where it was, for example in an edit.
        // It also keeps the buttons out of the chain that tabOrder() expects.
        for (TSpeedButton* b : buttons) QVERIFY2(b->focusPolicy() == Qt::NoFocus, qPrintable(b->objectName()));
    }

    void sliders() {
        for (QSlider* s : {form_->SPTrack, form_->NoiseTrack}) {
            QCOMPARE(s->orientation(), Qt::Vertical);
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->maximum(), 200);
            // The sliders start at their maximum, which is the lower end, as sliderMinimumAtTop()
            // shows.
            QCOMPARE(s->value(), 200);
            QCOMPARE(s->tickInterval(), 10);
            QCOMPARE(s->tickPosition(), QSlider::TicksBothSides);
        }
    }

    // Minimum at the top: a click that sets the slider where it lands gives
    // a small value near the top and a large one near the bottom; the arrow
    // keys move the thumb the way they point.
    void sliderMinimumAtTop() {
        // A window of its own, because the clicks need a shown form and they change the slider
        // values that sliders() expects untouched in the shared one.
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Asks the style which mouse buttons make a slider jump to the click instead of moving by
        // a page. The clicks below use the middle button, so that one has to be among them.
        const auto absolute = Qt::MouseButtons(form.style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons));
        QVERIFY(absolute & Qt::MiddleButton);
        for (QSlider* s : {form.SPTrack, form.NoiseTrack}) {
            // Twelve pixels from the end, not at the very edge. The thumb has a length of its own,
            // so the resulting value is only bounded, under 20 here and over 180 at the other end.
            QTest::mouseClick(s, Qt::MiddleButton, {}, QPoint(s->width() / 2, 12));
            QVERIFY2(s->value() < 20, qPrintable(QString::number(s->value())));
            QTest::mouseClick(s, Qt::MiddleButton, {}, QPoint(s->width() / 2, s->height() - 12));
            QVERIFY2(s->value() > 180, qPrintable(QString::number(s->value())));
            // Starts the arrow keys from the middle of the range, where neither end can stop a
            // step.
            s->setValue(100);
            s->setFocus();
            QTest::keyClick(s, Qt::Key_Up);
            // Up lowers the value by one, since smaller values lie higher; Down then brings it
            // back to 100.
            QCOMPARE(s->value(), 99);
            QTest::keyClick(s, Qt::Key_Down);
            QCOMPARE(s->value(), 100);
        }
    }

    // The chain of tab stops: start panel, tuning, control (none),
    // calculator, period, error and about (none), graph, variables.
    void tabOrder() {
        TMainForm& f = *form_;
        // The stops in order, 21 of them. Disabled edits such as KiValEdit and radio buttons on
        // the hidden calculator belong here too, because the walk looks at the focus policy and
        // not at whether a control can take focus now.
        const QList<QWidget*> expected = {
            f.StartPanel,    f.KpValEdit,   f.KiValEdit,   f.KdValEdit,  f.AutoKCheck,
            f.TIValEdit,     f.TDValEdit,   f.ZnPRadio,    f.ZnPiRadio,  f.ZnPidRadio,
            f.ZnKuEdit,      f.ZnPuEdit,    f.ZnUseCheck,  f.SetPointCheck, f.InputCheck,
            f.OutputCheck,   f.ErrorCheck,  f.GraphPaint32, f.SPTrack,   f.SetPointThauCheck,
            f.NoiseTrack,
        };
        QList<QWidget*> chain;
        QWidget* w = f.StartPanel;
        // Follows Qt's focus chain, which is a ring, once round from the start panel. It also ends
        // when one stop more than expected has been gathered, the 22nd, which is enough to make
        // the comparison fail.
        do {
            // The chain holds every widget of the window, so those that Tab doesn't reach are
            // passed over.
            if ((w->focusPolicy() & Qt::TabFocus) && f.isAncestorOf(w)) chain << w;
            w = w->nextInFocusChain();
        } while (w != f.StartPanel && chain.size() <= expected.size());
        // Names are compared instead of pointers, so that a failure tells which control is out of
        // place.
        QStringList got, want;
        for (QWidget* x : chain) got << x->objectName();
        for (QWidget* x : expected) want << x->objectName();
        QCOMPARE(got, want);
    }

    void startPanelHoldsFocusAtStart() {
        TMainForm form;
        form.show();
        // An application has no focus widget until one of its windows is active, so the test
        // activates the form and waits for that before it asks.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.StartPanel);
    }

    // Presses on a floating panel's free area and on its listed labels reach
    // the drag handlers; presses on its other controls and pictures stay with
    // them.
    void floatingPanelPresses() {
        // Own form again: the test shows the floating panels, which panels() expects hidden in the
        // shared one.
        TMainForm form;
        for (TPanel* p : {form.PeriodPanel, form.ErrorPanel, form.ZnPanel, form.AboutPanel}) p->show();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.AboutPanel->hide();  // it covers parts of the others

        // Both spies stay in place for the whole calculator part, and their counts add up, so each
        // later check also proves that the other presses didn't arrive.
        QSignalSpy znPanel(form.ZnPanel, &TPanel::mousePressed);
        QSignalSpy znLabel(form.ZnLabel, &TLabel::mousePressed);
        // The point (150, 64) is free: the radio buttons end at y 57, the next row starts at y 73
        // and ZnKuEdit ends at x 116. If controls move, this point may need to move as well.
        QTest::mousePress(form.ZnPanel, Qt::RightButton, {}, QPoint(150, 64));
        QTest::mouseRelease(form.ZnPanel, Qt::RightButton, {}, QPoint(150, 64));
        QCOMPARE(znPanel.count(), 1);
        QTest::mousePress(form.ZnLabel, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(form.ZnLabel, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(znLabel.count(), 1);
        // The press on the label is reported by the label alone. If it also reached the panel, a
        // single press would be handled twice.
        QCOMPARE(znPanel.count(), 1);
        // Captions, a value and the header line that aren't meant for dragging. The panel's count
        // must stay at the 1 from the first press.
        for (QWidget* w : QList<QWidget*>{form.ZnKuCaption, form.ZnKpCaption, form.ZnKpLabel, form.ZnHeaderLine}) {
            QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 1));
            QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1, 1));
            QVERIFY2(znPanel.count() == 1, qPrintable(w->objectName()));
        }

        QSignalSpy errorLabel(form.ErrDerLabel, &TLabel::mousePressed);
        // The label has no text yet and its width follows the text, so the press goes to its left
        // edge, the one x position that is certain.
        QTest::mousePress(form.ErrDerLabel, Qt::LeftButton, {}, QPoint(0, 1));
        QTest::mouseRelease(form.ErrDerLabel, Qt::LeftButton, {}, QPoint(0, 1));
        QCOMPARE(errorLabel.count(), 1);

        // The about panel was hidden for the presses above and has to be visible again for its
        // own.
        form.AboutPanel->show();
        QSignalSpy aboutPanel(form.AboutPanel, &TPanel::mousePressed);
        QTest::mousePress(form.AboutImage, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(form.AboutImage, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mousePress(form.AboutFrame, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(form.AboutFrame, Qt::LeftButton, {}, QPoint(3, 3));
        // Neither the picture nor its frame may pass the press on. The count is taken before the
        // free area is pressed, so the two cases stay apart.
        QCOMPARE(aboutPanel.count(), 0);
        // A free corner: the frame and the labels start at x 27 and the last label ends at y 229,
        // in a panel 250 high.
        QTest::mousePress(form.AboutPanel, Qt::LeftButton, {}, QPoint(5, 240));
        QTest::mouseRelease(form.AboutPanel, Qt::LeftButton, {}, QPoint(5, 240));
        QCOMPARE(aboutPanel.count(), 1);
    }

    void speedLabelClicks() {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy clicked(form.SpeedLabel, &TLabel::clicked);
        // A left click is a press and a release in the label and must give exactly one signal.
        QTest::mouseClick(form.SpeedLabel, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QTest::mouseClick(form.SpeedLabel, Qt::RightButton, {}, QPoint(5, 5));
        // Still 1: the right button must not count as a click on this label.
        QCOMPARE(clicked.count(), 1);
    }
};

// Supplies main(), with the application object that initTestCase() casts to QApplication. The
// include after it brings in the meta-object code, needed because the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
