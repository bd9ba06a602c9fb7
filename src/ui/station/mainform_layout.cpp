// The main window's fixed layout: every panel and control with its name,
// place, size, texts, colours, initial state, tab and stacking order, and the
// binding of each control to its handler. Places are pixels in the parent's
// client area and are not scaled.
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>
#include <initializer_list>

#include "ui/platform/led.h"
#include "ui/platform/progresscyl.h"
#include "ui/station/mainform.h"

namespace corvelan::ui {

namespace {

const QColor kWindowColour(174, 174, 174);
const QColor kPanelColour(220, 220, 220);     // P
const QColor kFloatingColour(205, 205, 205);  // F
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);
const QColor kAqua(0, 255, 255);
const QColor kBrown(128, 64, 0);
const QColor kAboutText(0, 64, 128);

// The parent given to the constructor owns the widget and deletes it with itself, so nobody else
// frees it. T needs a constructor that takes just the parent. The name becomes the Qt object name,
// by which findChild can find the control.
template <class T>
T* Make(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Starts from the widget's present font, so the family stays the one set for the window. Size and
// weight are both written: a call without the last argument also turns bold off.
void SetFontPx(QWidget* w, int px, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(bold);
    w->setFont(f);
}

// A label with its own font colour; the others take the theme's text colour.
void SetTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, colour);
    w->setPalette(pal);
}

// Every hint text is kept in the "hint" property; only hints meant to be
// shown become tooltips.
void SetHint(QWidget* w, const QString& hint, bool shown) {
    w->setProperty("hint", hint);
    if (shown) w->setToolTip(hint);
}

// Fixed keeps the rectangle given. Text lets the label take its size from its text, so the width
// in the rectangle is only a start; value labels that begin empty are placed with width 0.
enum class Fit { Fixed, Text };

// Fitted labels are placed at their nominal rectangle first, so that a
// right-aligned one keeps its right edge when it fits its text.
TLabel* AddLabel(QWidget* parent, const char* name, QRect place, const QString& text, Fit fit,
                 Qt::Alignment align = Qt::AlignLeft) {
    // Callers give the horizontal alignment only, as the text sits at the top here. AddHeader sets
    // the alignment again afterwards to centre it vertically too.
    auto* l = Make<TLabel>(parent, name);
    l->setAlignment(align | Qt::AlignTop);
    l->setText(text);
    l->setGeometry(place);
    if (fit == Fit::Text) l->setAutoSize(true);
    return l;
}

// Header label of a panel: fixed, centred both ways, opaque in its own colour.
TLabel* AddHeader(TPanel* panel, const char* name, const QString& text, const QColor& colour) {
    // The width is taken from the panel, which must have its geometry by now; AddPanel sets it
    // before returning. A panel 230 wide gets a header 224 wide, leaving 3 pixels free on each
    // side.
    auto* l = AddLabel(panel, name, QRect(3, 3, panel->width() - 6, 24), text, Fit::Fixed, Qt::AlignHCenter);
    l->setAlignment(Qt::AlignCenter);
    SetFontPx(l, 13, true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colour);
    l->setPalette(pal);
    // Without this the label would not paint its background and the colour set above would not be
    // seen.
    l->setAutoFillBackground(true);
    AnchorTo(l, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    return l;
}

TPanel* AddPanel(QWidget* parent, const char* name, QRect place, const QColor& colour) {
    auto* p = Make<TPanel>(parent, name);
    p->setColor(colour);
    p->setGeometry(place);
    return p;
}

TSpeedButton* AddButton(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = Make<TSpeedButton>(parent, name);
    b->setText(text);
    b->setGeometry(place);
    return b;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, QRect place) {
    auto* e = Make<QLineEdit>(parent, name);
    e->setGeometry(place);
    return e;
}

QCheckBox* AddCheck(QWidget* parent, const char* name, QRect place, const QString& text, bool checked) {
    auto* c = Make<QCheckBox>(parent, name);
    c->setText(text);
    // Set while nothing is connected yet, so the initial state runs no handler.
    c->setChecked(checked);
    c->setCursor(Qt::PointingHandCursor);
    c->setGeometry(place);
    return c;
}

QRadioButton* AddRadio(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* r = Make<QRadioButton>(parent, name);
    r->setText(text);
    r->setCursor(Qt::PointingHandCursor);
    r->setGeometry(place);
    return r;
}

TBevel* AddBevel(QWidget* parent, const char* name, QRect place) {
    auto* b = Make<TBevel>(parent, name);
    b->place(place.x(), place.y(), place.width(), place.height());
    return b;
}

// Takes a point, not a rectangle: the lamp size is given separately and the outer size is left to
// the control.
TLed* AddLed(QWidget* parent, const char* name, QPoint at, const QColor& plastic, QSize lamp) {
    auto* l = Make<TLed>(parent, name);
    l->setPlasticColor(plastic);
    l->setLampSize(lamp);
    l->move(at);
    return l;
}

TProgressCyl* AddGauge(QWidget* parent, const char* name, QRect place, const QColor& fore, const QColor& line) {
    auto* g = Make<TProgressCyl>(parent, name);
    // The same 200 steps as the sliders. BuildLayout makes each gauge 200 pixels high, one pixel
    // of height for each step.
    g->setMin(0);
    g->setMax(200);
    g->setPosition(0);
    g->setForeColor(fore);
    g->setForeLineColor(line);
    g->setGeometry(place);
    return g;
}

// Vertical slider 0..200 with its minimum at the top, starting at the bottom.
// The arrow keys and the wheel move the thumb the way they point.
QSlider* AddSlider(QWidget* parent, const char* name, QRect place) {
    // The position counts downwards from the top, so the quantity shown is the maximum minus the
    // position. For the set point two steps make one unit: position 200 is 0, position 120 is (200
    // - 120) / 2 = 40 and position 0 is 100. For the noise 20 steps make one unit, so position 100
    // is 5. Code that turns positions into values relies on this range and direction.
    auto* s = Make<QSlider>(parent, name);
    s->setOrientation(Qt::Vertical);
    // The range must come before the value: a new slider ends at 99, and setValue(200) would be
    // cut to that.
    s->setRange(0, 200);
    // On the set point slider an arrow key moves by 0.5, a page key by 1, and the ticks stand 5
    // apart.
    s->setSingleStep(1);
    s->setPageStep(2);
    s->setTickInterval(10);
    s->setTickPosition(QSlider::TicksBothSides);
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    s->setValue(200);
    s->setGeometry(place);
    // A plain groove: a track bar does not fill the part on one side of its thumb.
    QPalette pal = s->palette();
    pal.setColor(QPalette::Highlight, QColor(200, 200, 200));
    s->setPalette(pal);
    return s;
}

// Information sign: a small screen with a blue disc bearing a white "i".
QPixmap InfoGlyph() {
    // Needs a running QGuiApplication, as any pixmap does.
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(200, 210, 225));
    // The half-pixel offsets put the one-pixel outline on whole pixels, which keeps it sharp with
    // antialiasing on.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 12), 1.5, 1.5);
    p.fillRect(QRect(6, 13, 4, 2), QColor(96, 96, 96));
    p.fillRect(QRect(4, 15, 8, 1), QColor(64, 64, 64));
    p.setPen(QPen(QColor(0, 40, 140), 1));
    // The bright centre lies up and left of the disc's own centre at (8, 6), which makes the disc
    // look lit from that side.
    QRadialGradient disc(QPointF(6.5, 4.5), 6);
    disc.setColorAt(0, QColor(90, 150, 255));
    disc.setColorAt(1, QColor(0, 60, 200));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
    p.setRenderHint(QPainter::Antialiasing, false);
    // The dot takes row 3 and the stem rows 5 to 8, both in columns 7 and 8, so the sign is
    // centred on the disc.
    p.fillRect(QRect(7, 3, 2, 1), Qt::white);
    p.fillRect(QRect(7, 5, 2, 4), Qt::white);
    return pm;
}

// The about picture: an RC circuit fed by a source, and the program's name
// beside a charging curve.
QPixmap AboutPicture() {
    // The same size as the label it is shown in (AboutImage in BuildLayout), so the picture is
    // neither cut nor padded. Change both together. The gradient covers the whole pixmap, so no
    // clearing is needed first.
    QPixmap pm(300, 107);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 107);
    sky.setColorAt(0, QColor(250, 252, 255));
    sky.setColorAt(1, QColor(205, 220, 240));
    p.fillRect(pm.rect(), sky);

    const QPen wire(QColor(30, 30, 60), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(wire);
    p.setBrush(Qt::NoBrush);
    // Source.
    p.drawEllipse(QPointF(28, 54), 13, 13);
    // The circle of radius 13 about y = 54 ends at 41 and 67, where the two wires meet it.
    p.drawLine(QPointF(28, 41), QPointF(28, 18));
    p.drawLine(QPointF(28, 67), QPointF(28, 90));
    // Resistor.
    p.drawLine(QPointF(28, 18), QPointF(56, 18));
    QPainterPath zig;
    zig.moveTo(56, 18);
    // Six peaks, 8 pixels apart, alternate between y = 11 and y = 25: (60, 11), (68, 25) and so on
    // to (100, 25). The line after the loop returns to the wire's height at x = 104.
    for (int i = 0; i < 6; ++i) zig.lineTo(60 + i * 8, i % 2 == 0 ? 11 : 25);
    zig.lineTo(104, 18);
    p.drawPath(zig);
    p.drawLine(QPointF(104, 18), QPointF(128, 18));
    // Capacitor.
    p.drawLine(QPointF(128, 18), QPointF(128, 49));
    p.setPen(QPen(QColor(30, 30, 60), 3));
    // The plates are drawn with a thicker pen, so the wire pen is set again after them. The wires
    // stop at y = 49 and start again at y = 59, just outside the plates, which leaves the gap
    // open.
    p.drawLine(QPointF(114, 50), QPointF(142, 50));
    p.drawLine(QPointF(114, 58), QPointF(142, 58));
    p.setPen(wire);
    p.drawLine(QPointF(128, 59), QPointF(128, 90));
    p.drawLine(QPointF(28, 90), QPointF(128, 90));
    // Ground.
    p.drawLine(QPointF(70, 90), QPointF(70, 96));
    p.drawLine(QPointF(62, 97), QPointF(78, 97));
    p.drawLine(QPointF(66, 101), QPointF(74, 101));

    QFont small(QStringLiteral("Tahoma"));
    small.setPixelSize(12);
    small.setBold(true);
    p.setFont(small);
    p.drawText(QRectF(22, 47, 12, 14), Qt::AlignCenter, QStringLiteral("+"));
    p.drawText(QRectF(72, 26, 16, 14), Qt::AlignCenter, QStringLiteral("R"));
    p.drawText(QRectF(144, 46, 14, 16), Qt::AlignCenter, QStringLiteral("C"));

    // Charging curve of the capacitor.
    const QRectF plot(170, 56, 118, 40);
    p.setPen(QPen(QColor(120, 130, 150), 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    QPainterPath curve;
    curve.moveTo(plot.bottomLeft());
    // The curve is 1 - exp(-4t) with t from 0 to 1, four time constants across the plot. At i =
    // 10, t is 0.25 and the curve stands at 0.632 of the height, about 25 of 40 pixels; at i = 40
    // it reaches 0.982. The first point is the moveTo above, so the loop starts at 1.
    for (int i = 1; i <= 40; ++i) {
        const double t = i / 40.0;
        curve.lineTo(plot.left() + t * plot.width(), plot.bottom() - (1.0 - std::exp(-4.0 * t)) * plot.height());
    }
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawPath(curve);

    // The title's size is fitted to its place: a face wider than Tahoma
    // (or Tahoma's own bold at 24 px) would clip it at both sides.
    const QRectF titleRect(162, 8, 134, 30);
    const QString name = QStringLiteral("Corvelan RC");
    QFont title(QStringLiteral("Tahoma"));
    title.setBold(true);
    // Tries sizes from 24 down and stops at the first whose text is at most 128 pixels wide, the
    // place's 134 less 6 for the margins. If none fits, the font stays at 12 and the title is
    // drawn at that size.
    for (int px = 24; px >= 12; --px) {
        title.setPixelSize(px);
        if (QFontMetricsF(title).boundingRect(name).width() <= titleRect.width() - 6) break;
    }
    p.setFont(title);
    p.setPen(QColor(0, 64, 128));
    p.drawText(titleRect, Qt::AlignCenter, name);
    small.setBold(false);
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(60, 60, 80));
    // A free function has no tr of its own; this one keeps the text in the window's translation
    // context.
    p.drawText(QRectF(162, 36, 134, 16), Qt::AlignCenter, TMainForm::tr("Control PID"));
    return pm;
}

// Links each widget to the one before it: for A, B, C it sets A to B, then B to C. Qt needs the
// pairs in this order, and the widgets must already be in the same window.
void ChainTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* prev = nullptr;
    for (QWidget* w : order) {
        if (prev) QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

}  // namespace

// Creates the controls and fills the members that point to them, so it runs once and before any
// method that uses a control. The order matters: window font and palette, panels, their controls,
// then the steps that go over finished panels (stacking, mouse, cut values, focus). Handlers are
// connected last, so the initial values set on the way run none of them.
void TMainForm::BuildLayout() {
    // ---- The window ----
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(tr("Corvelan - Circuito RC"));
    // No maximize button, in keeping with the fixed size below. Changing the flags hides a window
    // that is already visible, so this belongs before the first show.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(775, 655);
    {
        // Set before the children exist, because the helpers copy a child's current font or
        // palette and change only a part of it.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kWindowColour);
        setPalette(pal);
        setAutoFillBackground(true);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(11);
        setFont(f);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out the taskbar. On an area of 1920 by 1040 at the origin the
        // centre is (959, 519), less (387, 327) gives (572, 192). Without a primary screen the
        // window system chooses the place.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // ---- Direct children, bottom of the stack first ----
    AboutBt = AddButton(this, "AboutBt", QRect(169, 25, 23, 23), QString());
    AboutBt->setAutoRaise(true);
    AboutBt->setIcon(QIcon(InfoGlyph()));
    AboutBt->setIconSize(QSize(16, 16));
    AboutBt->setCursor(Qt::PointingHandCursor);
    SetHint(AboutBt, tr("Acerca de..."), true);

    StartPanel = AddPanel(this, "StartPanel", QRect(8, 8, 150, 55), kPanelColour);
    StartPanel->setBevel(TPanel::Bevel::Lowered);
    ControlPanel = AddPanel(this, "ControlPanel", QRect(204, 8, 230, 285), kPanelColour);
    TuningPanel = AddPanel(this, "TuningPanel", QRect(8, 69, 190, 224), kPanelColour);
    GraphPanel = AddPanel(this, "GraphPanel", QRect(8, 301, 763, 346), kPanelColour);
    VariablesPanel = AddPanel(this, "VariablesPanel", QRect(441, 8, 330, 285), kPanelColour);
    // The floating panels are children of the window, not of a fixed panel, because they may lie
    // across several: the calculator covers parts of both the control and the graph panel. Their
    // places are therefore in window coordinates.
    PeriodPanel = AddPanel(this, "PeriodPanel", QRect(649, 331, 113, 40), kFloatingColour);
    ErrorPanel = AddPanel(this, "ErrorPanel", QRect(550, 305, 90, 65), kFloatingColour);
    ZnPanel = AddPanel(this, "ZnPanel", QRect(237, 243, 300, 170), kFloatingColour);
    AboutPanel = AddPanel(this, "AboutPanel", QRect(197, 203, 380, 250), kFloatingColour);

    // ---- Start panel ----
    StartLed = AddLed(StartPanel, "StartLed", QPoint(16, 19), kAqua, QSize(30, 15));
    StartBt = AddButton(StartPanel, "StartBt", QRect(54, 17, 80, 22), tr("Activar"));

    // ---- Tuning panel ----
    TuningHeader = AddHeader(TuningPanel, "Label25", tr("S I N T O N I Z A C I O N"), QColor(237, 196, 166));
    ZnShowBt = AddButton(TuningPanel, "ZnShowBt", QRect(158, 36, 23, 22), QStringLiteral("SL"));
    auto bigLabel = [](QWidget* parent, const char* name, QRect place, const QString& text) {
        TLabel* l = AddLabel(parent, name, place, text, Fit::Text);
        SetFontPx(l, 16, true);
        return l;
    };
    KpCaption = bigLabel(TuningPanel, "Label3", QRect(32, 43, 21, 19), QStringLiteral("Kp"));
    KpValEdit = AddEdit(TuningPanel, "KpValEdit", QRect(70, 42, 60, 21));
    KiCaption = bigLabel(TuningPanel, "Label8", QRect(32, 70, 16, 19), QStringLiteral("Ki"));
    KiValEdit = AddEdit(TuningPanel, "KiValEdit", QRect(70, 69, 60, 21));
    // Ki and Kd start disabled to agree with the "Auto" box, which starts checked.
    KiValEdit->setEnabled(false);
    AutoKCheck = AddCheck(TuningPanel, "AutoKCheck", QRect(136, 85, 45, 17), tr("Auto"), true);
    KdCaption = bigLabel(TuningPanel, "Label11", QRect(32, 97, 21, 19), QStringLiteral("Kd"));
    KdValEdit = AddEdit(TuningPanel, "KdValEdit", QRect(70, 96, 60, 21));
    KdValEdit->setEnabled(false);
    TICaption = bigLabel(TuningPanel, "Label2", QRect(32, 124, 18, 19), QStringLiteral("TI"));
    TIValEdit = AddEdit(TuningPanel, "TIValEdit", QRect(70, 123, 60, 21));
    TIUnitLabel = AddLabel(TuningPanel, "Label10", QRect(140, 126, 21, 13), QStringLiteral("[ms]"), Fit::Text);
    TDCaption = bigLabel(TuningPanel, "Label5", QRect(32, 151, 23, 19), QStringLiteral("TD"));
    TDValEdit = AddEdit(TuningPanel, "TDValEdit", QRect(70, 150, 60, 21));
    TDUnitLabel = AddLabel(TuningPanel, "Label12", QRect(140, 153, 21, 13), QStringLiteral("[ms]"), Fit::Text);
    SetTuningBt = AddButton(TuningPanel, "SetTuningBt", QRect(55, 187, 80, 22), tr("Aplicar"));
    SetTuningBt->setEnabled(false);
    SetTuningBt->Tag = 0;  // the pending-change flag of the tuning boxes
    // Takes the pointers of all seven controls, so it can be created only once the last of them
    // exists.
    Tuning = std::make_unique<TuningBoxes>(KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit, AutoKCheck,
                                           SetTuningBt);

    // ---- Control panel ----
    ControlHeader = AddHeader(ControlPanel, "Label22", QStringLiteral("C O N T R O L"), QColor(166, 213, 237));
    SpGaugeCaption = AddLabel(ControlPanel, "Label6", QRect(9, 36, 50, 13), tr("Set Point"), Fit::Fixed,
                      Qt::AlignHCenter);
    SetTextColour(SpGaugeCaption, kBlue);
    InGaugeCaption = AddLabel(ControlPanel, "Label7", QRect(70, 36, 50, 13), tr("Entrada"), Fit::Fixed,
                      Qt::AlignHCenter);
    SetTextColour(InGaugeCaption, kGreen);
    OuGaugeCaption = AddLabel(ControlPanel, "Label9", QRect(131, 36, 50, 13), tr("Salida"), Fit::Fixed,
                      Qt::AlignHCenter);
    SetTextColour(OuGaugeCaption, kRed);
    // Caption, gauge and value label of a column share one centre: for the set point 9 + 25 and 14
    // + 20 are both 34. The other two columns repeat this at 95 and 156, so a column has to be
    // moved as a whole.
    SpValBar = AddGauge(ControlPanel, "SpValBar", QRect(14, 55, 40, 200), QColor(51, 148, 255), kBlue);
    InValBar = AddGauge(ControlPanel, "InValBar", QRect(75, 55, 40, 200), QColor(121, 255, 64), QColor(0, 111, 0));
    OuValBar = AddGauge(ControlPanel, "OuValBar", QRect(136, 55, 40, 200), QColor(255, 62, 67), kMaroon);
    UpLed = AddLed(ControlPanel, "UpLed", QPoint(186, 125), kYellow, QSize(30, 15));
    ZrLed = AddLed(ControlPanel, "ZrLed", QPoint(186, 148), kLime, QSize(30, 15));
    DwLed = AddLed(ControlPanel, "DwLed", QPoint(186, 171), kYellow, QSize(30, 15));
    auto valueLabel = [](QWidget* parent, const char* name, QRect place) {
        TLabel* l = AddLabel(parent, name, place, QString(), Fit::Fixed, Qt::AlignHCenter);
        SetFontPx(l, 13);
        return l;
    };
    SpValLabel = valueLabel(ControlPanel, "SpValLabel", QRect(9, 261, 50, 16));
    InValLabel = valueLabel(ControlPanel, "InValLabel", QRect(70, 261, 50, 16));
    OuValLabel = valueLabel(ControlPanel, "OuValLabel", QRect(131, 261, 50, 16));

    // ---- Variables panel ----
    VariablesHeader = AddHeader(VariablesPanel, "Label1", QStringLiteral("V A R I A B L E S"), QColor(166, 237, 172));
    SliderDivider = AddBevel(VariablesPanel, "Bevel1", QRect(101, 31, 2, 245));
    CommandsDivider = AddBevel(VariablesPanel, "Bevel3", QRect(182, 31, 2, 245));
    SpSliderCaption = AddLabel(VariablesPanel, "Label14", QRect(21, 31, 50, 13), tr("Set Point"), Fit::Fixed,
                       Qt::AlignHCenter);
    SetTextColour(SpSliderCaption, kBlue);
    NoiseSliderCaption = AddLabel(VariablesPanel, "Label4", QRect(117, 31, 50, 13), tr("Ruido"), Fit::Fixed,
                      Qt::AlignHCenter);
    SetTextColour(NoiseSliderCaption, kBrown);
    SPTrack = AddSlider(VariablesPanel, "SPTrack", QRect(26, 45, 40, 220));
    NoiseTrack = AddSlider(VariablesPanel, "NoiseTrack", QRect(122, 45, 40, 220));
    // The field is a reference to the member pointer, so the loop below can store each new button
    // in its member through the table.
    struct Jump {
        TSpeedButton*& field;
        const char* name;
        int y;
        const char* text;
        int tag;
        const char* hint;
    };
    // The tag counts slider steps, two for each unit of set point, so it is twice the hint: "+20"
    // has tag 40. Its sign is that of the set point, while the slider's position runs the other
    // way. The buttons are 32 high and 34 apart.
    const Jump jumps[] = {
        {SpJump20UpBt, "SpeedButton3", 54, "+", 40, "+20"},  {SpJump10UpBt, "SpeedButton1", 88, "+", 20, "+10"},
        {SpJumpUpBt, "SpJumpUpBt", 122, "+", 10, "+5"},      {SpJumpDwBt, "SpJumpDwBt", 156, "-", -10, "-5"},
        {SpJump10DwBt, "SpeedButton2", 190, "-", -20, "-10"}, {SpJump20DwBt, "SpeedButton4", 224, "-", -40, "-20"},
    };
    for (const Jump& j : jumps) {
        j.field = AddButton(VariablesPanel, j.name, QRect(69, j.y, 18, 32), QString::fromLatin1(j.text));
        j.field->Tag = j.tag;
        // Kept in the property only, so these buttons show no tooltip.
        SetHint(j.field, QString::fromLatin1(j.hint), false);
    }
    AutoBt = AddButton(VariablesPanel, "AutoBt", QRect(207, 46, 70, 40), tr("ACTIVAR\nCONTROL"));
    // The down state is the control mode itself: ShowMode sets it and AutomaticMode reads it.
    AutoBt->setCheckable(true);
    SetFontPx(AutoBt, 11, true);
    AutoLed = AddLed(VariablesPanel, "AutoLed", QPoint(283, 46), QColor(255, 51, 40), QSize(22, 38));
    PeriodBt = AddButton(VariablesPanel, "PeriodBt", QRect(207, 100, 100, 22), tr("Medición período"));
    ErrorBt = AddButton(VariablesPanel, "ErrorBt", QRect(207, 128, 100, 22), tr("Errores"));
    ThauUpBt = AddButton(VariablesPanel, "ThauUpBt", QRect(239, 161, 23, 22), QStringLiteral("+"));
    // The tags run against the captions: "+" carries -1 and "-" carries 1, and ThauBtClick gets
    // the button itself.
    ThauUpBt->Tag = -1;
    ThauDwBt = AddButton(VariablesPanel, "ThauDwBt", QRect(239, 189, 23, 22), QStringLiteral("-"));
    ThauDwBt->Tag = 1;
    ThauCaption = AddLabel(VariablesPanel, "Label16", QRect(220, 217, 28, 13), tr("Thau:"), Fit::Text,
                       Qt::AlignRight);
    SetTextColour(ThauCaption, kBlack);
    // Its hint (the plant's K) is written at start-up and is shown.
    ThauLabel = AddLabel(VariablesPanel, "ThauLabel", QRect(254, 217, 0, 13), QString(), Fit::Text);
    SetTextColour(ThauLabel, kBlack);
    RateCaption = AddLabel(VariablesPanel, "Label23", QRect(205, 243, 56, 13), tr("Frecuencia:"), Fit::Text,
                       Qt::AlignRight);
    SetTextColour(RateCaption, kGrey);
    FrecUpdateLabel = AddLabel(VariablesPanel, "FrecUpdateLabel", QRect(267, 243, 0, 13), QString(), Fit::Text);
    SetTextColour(FrecUpdateLabel, kGrey);
    SpVal2Label = valueLabel(VariablesPanel, "SpVal2Label", QRect(21, 262, 50, 16));
    NoiseLabel = valueLabel(VariablesPanel, "NoiseLabel", QRect(117, 262, 50, 16));
    LoopTimeCaption = AddLabel(VariablesPanel, "Label21", QRect(201, 262, 60, 13), tr("Tiempo lazo:"), Fit::Text,
                       Qt::AlignRight);
    SetTextColour(LoopTimeCaption, kGrey);
    ProcTimeLabel = AddLabel(VariablesPanel, "ProcTimeLabel", QRect(267, 262, 0, 13), QString(), Fit::Text);
    SetTextColour(ProcTimeLabel, kGrey);
    SetPointThauCheck = AddCheck(VariablesPanel, "SetPointThauCheck", QRect(83, 263, 17, 17), QString(), true);
    SetHint(SetPointThauCheck, tr("Limitar velocidad de Set Point"), true);

    // ---- Graph panel ----
    GraphHeader = AddHeader(GraphPanel, "Label24", tr("G R A F I C O"), QColor(219, 237, 165));
    GraphFrame = AddBevel(GraphPanel, "Bevel2", QRect(5, 72, 752, 252));
    auto curveLabel = [](QWidget* parent, const char* name, QRect place, const QString& text, const QColor& c,
                         Qt::Alignment align = Qt::AlignLeft) {
        TLabel* l = AddLabel(parent, name, place, text, Fit::Text, align);
        SetFontPx(l, 11, true);
        SetTextColour(l, c);
        return l;
    };
    // The boxes have no text of their own; a separate label 17 pixels to the right carries it, so
    // that it can have the colour of its curve. The initial states match what ReadSwitches assumes
    // for a missing box.
    SetPointCheck = AddCheck(GraphPanel, "SetPointCheck", QRect(9, 40, 17, 17), QString(), true);
    SetPointCurveLabel = curveLabel(GraphPanel, "Label31", QRect(26, 42, 51, 13), tr("Set Point"), kBlue);
    InputCheck = AddCheck(GraphPanel, "InputCheck", QRect(90, 40, 17, 17), QString(), true);
    InputCurveLabel = curveLabel(GraphPanel, "Label29", QRect(107, 42, 44, 13), tr("Entrada"), kGreen);
    OutputCheck = AddCheck(GraphPanel, "OutputCheck", QRect(166, 40, 17, 17), QString(), true);
    OutputCurveLabel = curveLabel(GraphPanel, "Label15", QRect(183, 42, 34, 13), tr("Salida"), kRed);
    ErrorCheck = AddCheck(GraphPanel, "ErrorCheck", QRect(232, 40, 17, 17), QString(), false);
    ErrorCurveLabel = curveLabel(GraphPanel, "Label32", QRect(249, 42, 45, 13), tr("Error x4"), kGrey);
    PauseBt = AddButton(GraphPanel, "PauseBt", QRect(343, 38, 100, 22), tr("Pausa"));
    PauseBt->setCheckable(true);
    SaveBt = AddButton(GraphPanel, "SaveBt", QRect(482, 38, 50, 22), tr("Guardar"));
    // Being down means recording: LogRowStep adds rows only while this button is checked.
    SaveBt->setCheckable(true);
    GraphPaint32 = Make<TPaintBox32>(GraphPanel, "GraphPaint32");
    // One pixel inside the frame on each side: the frame is 752 by 252 at (5, 72), the drawing
    // area 750 by 250 at (6, 73). Move or resize them together.
    GraphPaint32->setGeometry(6, 73, 750, 250);
    // The caption names the 15 second grid that SetupGraphAndLog draws first. A click on it
    // switches between the two speeds.
    SpeedLabel = curveLabel(GraphPanel, "SpeedLabel", QRect(683, 326, 71, 13), tr("15 segundos"), kGrey,
                            Qt::AlignRight);
    SpeedLabel->setCursor(Qt::PointingHandCursor);
    AnchorTo(SpeedLabel, Qt::RightEdge | Qt::BottomEdge);

    // ---- Period panel (floating) ----
    PeriodLabel = AddLabel(PeriodPanel, "PeriodLabel", QRect(6, 6, 40, 13), tr("Período:"), Fit::Text);
    SetHint(PeriodLabel, tr("Período de la señal de error [ms]"), true);
    FreqLabel = AddLabel(PeriodPanel, "FreqLabel", QRect(6, 21, 56, 13), tr("Frecuencia:"), Fit::Text);

    // ---- Error panel (floating) ----
    ErrProCaption = AddLabel(ErrorPanel, "Label13", QRect(8, 7, 16, 13), QStringLiteral("eP:"), Fit::Text, Qt::AlignRight);
    ErrProLabel = AddLabel(ErrorPanel, "ErrProLabel", QRect(30, 7, 0, 13), QString(), Fit::Text);
    ErrIntCaption = AddLabel(ErrorPanel, "Label27", QRect(10, 26, 14, 13), QStringLiteral("eI:"), Fit::Text, Qt::AlignRight);
    ErrIntLabel = AddLabel(ErrorPanel, "ErrIntLabel", QRect(30, 26, 0, 13), QString(), Fit::Text);
    ErrDerCaption = AddLabel(ErrorPanel, "Label28", QRect(7, 45, 17, 13), QStringLiteral("eD:"), Fit::Text, Qt::AlignRight);
    ErrDerLabel = AddLabel(ErrorPanel, "ErrDerLabel", QRect(30, 45, 0, 13), QString(), Fit::Text);

    // ---- Calculator panel (floating) ----
    auto closeButton = [](QWidget* parent, const char* name, QRect place) {
        TSpeedButton* b = AddButton(parent, name, place, QString());
        b->setAutoRaise(true);
        b->setIcon(QIcon(CloseGlyph()));
        b->setIconSize(QSize(16, 16));
        b->setCursor(Qt::PointingHandCursor);
        SetHint(b, tr("Cerrar"), true);
        return b;
    };
    ZnHeaderLine = AddBevel(ZnPanel, "Bevel6", QRect(1, 27, 298, 2));
    ZnCloseBt = closeButton(ZnPanel, "ZnCloseBt", QRect(275, 2, 23, 22));
    ZnLabel = AddLabel(ZnPanel, "ZnLabel", QRect(10, 8, 219, 13),
                       tr("Método de Sensibilidad Límite (Ziegler-Nichols)"), Fit::Text);
    // The three buttons share a parent, so Qt keeps just one of them checked without a button
    // group. Another radio button placed directly on this panel would join the same choice.
    ZnPRadio = AddRadio(ZnPanel, "ZnPRadio", QRect(84, 40, 40, 17), QStringLiteral("P"));
    ZnPiRadio = AddRadio(ZnPanel, "ZnPiRadio", QRect(130, 40, 40, 17), QStringLiteral("PI"));
    ZnPidRadio = AddRadio(ZnPanel, "ZnPidRadio", QRect(176, 40, 40, 17), QStringLiteral("PID"));
    ZnPidRadio->setChecked(true);
    ZnKpCaption = AddLabel(ZnPanel, "Label37", QRect(190, 73, 23, 13), QStringLiteral("Kp ="), Fit::Text, Qt::AlignRight);
    ZnKpLabel = AddLabel(ZnPanel, "ZnKpLabel", QRect(219, 73, 0, 13), QString(), Fit::Text);
    ZnKuEdit = AddEdit(ZnPanel, "ZnKuEdit", QRect(56, 75, 60, 21));
    ZnKuCaption = bigLabel(ZnPanel, "Label33", QRect(29, 76, 21, 19), QStringLiteral("Ku"));
    ZnTiCaption = AddLabel(ZnPanel, "Label40", QRect(192, 92, 21, 13), QStringLiteral("TI ="), Fit::Text, Qt::AlignRight);
    ZnTiLabel = AddLabel(ZnPanel, "ZnTiLabel", QRect(219, 92, 0, 13), QString(), Fit::Text);
    ZnPuEdit = AddEdit(ZnPanel, "ZnPuEdit", QRect(56, 101, 60, 21));
    ZnPuCaption = bigLabel(ZnPanel, "Label34", QRect(29, 102, 21, 19), QStringLiteral("Pu"));
    ZnPuUnitLabel = AddLabel(ZnPanel, "Label35", QRect(122, 104, 21, 13), QStringLiteral("[ms]"), Fit::Text);
    ZnTdCaption = AddLabel(ZnPanel, "Label42", QRect(189, 111, 24, 13), QStringLiteral("TD ="), Fit::Text, Qt::AlignRight);
    ZnTdLabel = AddLabel(ZnPanel, "ZnTdLabel", QRect(219, 111, 0, 13), QString(), Fit::Text);
    ZnCalculateBt = AddButton(ZnPanel, "ZnCalculateBt", QRect(110, 138, 80, 22), tr("Calcular"));
    ZnUseCheck = AddCheck(ZnPanel, "ZnUseCheck", QRect(196, 141, 60, 17), tr("Utilizar"), false);

    // ---- About panel (floating) ----
    AboutFrame = AddBevel(AboutPanel, "Bevel7", QRect(27, 21, 326, 126));
    AboutCloseBt = closeButton(AboutPanel, "AboutCloseBt", QRect(355, 2, 23, 22));
    AboutImage = Make<QLabel>(AboutPanel, "Image1");
    AboutImage->setPixmap(AboutPicture());
    AboutImage->setGeometry(39, 31, 300, 107);
    AboutImage->setAttribute(Qt::WA_NoMousePropagation);
    auto aboutLabel = [](QWidget* parent, const char* name, int y, const QString& text) {
        TLabel* l = AddLabel(parent, name, QRect(27, y, 326, 19), text, Fit::Fixed, Qt::AlignHCenter);
        SetFontPx(l, 16);
        SetTextColour(l, kAboutText);
        return l;
    };
    AboutTitle = aboutLabel(AboutPanel, "Label19", 160, QStringLiteral("Corvelan RC"));
    AboutSubtitle = aboutLabel(AboutPanel, "Label20", 185, tr("Simulador de lazo de control PID"));
    AboutPlantLabel = aboutLabel(AboutPanel, "Label26", 210, tr("Circuito RC de primer orden"));

    // ---- Floating panels: hidden, above the fixed ones, about on top ----
    for (TPanel* p : {StartPanel, ControlPanel, TuningPanel, GraphPanel, VariablesPanel, PeriodPanel, ErrorPanel,
                      ZnPanel, AboutPanel}) {
        // Each raise puts its panel above those raised before, so the order of the list is the
        // stacking order and the last one ends on top.
        p->raise();
    }
    // Hidden explicitly, so they stay closed when the window is shown. OpenCalculator and
    // ShowAbout read this same state with isHidden to see whether a panel is open.
    for (TPanel* p : {PeriodPanel, ErrorPanel, ZnPanel, AboutPanel}) p->hide();
    // A press on a floating panel's controls or pictures is theirs, not the
    // panel's: only the free area and the listed labels start a move.
    for (TPanel* p : {PeriodPanel, ErrorPanel, ZnPanel, AboutPanel}) {
        // Goes over the children that exist now, so it has to follow the creation of all of them;
        // a control added later would let its presses through to the panel.
        for (QWidget* child : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->setAttribute(Qt::WA_NoMousePropagation);
        }
    }

    // Values in the small floating panels may outgrow them: they are cut with
    // "…" at the panel's edge and shown whole as the hint.
    for (TLabel* l : {ErrProLabel, ErrIntLabel, ErrDerLabel, ZnKpLabel, ZnTiLabel, ZnTdLabel}) {
        // The room from the label's left edge to the panel's right edge, less 3 pixels of margin:
        // 90 - 30 - 3 = 57 for the error values and 300 - 219 - 3 = 78 for the calculator's
        // results. The labels must already be in place, since x() is read here.
        l->setMaxFitWidth(l->parentWidget()->width() - l->x() - 3);
    }

    // ---- Keyboard focus ----
    // The start panel holds the focus at start so that no edit box shows a
    // caret; it can take the focus but draws no focus mark. Panels are tab
    // stops in this order: start, tuning, control, calculator, period, error,
    // about, graph, variables; the chain runs through their focusable controls.
    StartPanel->setFocusPolicy(Qt::StrongFocus);
    StartPanel->setFocus();
    // Ki and Kd are in the chain although they start disabled: Qt passes over a disabled box, and
    // it has its place as soon as it is enabled.
    ChainTabOrder({StartPanel,
                   KpValEdit, KiValEdit, KdValEdit, AutoKCheck, TIValEdit, TDValEdit,  // tuning
                   ZnPRadio, ZnPiRadio, ZnPidRadio, ZnKuEdit, ZnPuEdit, ZnUseCheck,    // calculator
                   SetPointCheck, InputCheck, OutputCheck, ErrorCheck, GraphPaint32,   // graph
                   SPTrack, SetPointThauCheck, NoiseTrack});                           // variables

    // ---- Handlers ----
    connect(StartBt, &QToolButton::clicked, this, [this] { StartBtClick(StartBt); });
    // textChanged also reports text written by code, so ShowTuning filling the boxes runs the same
    // handler as typing does. Each box is captured by value, as the loop variable is gone when the
    // signal comes.
    for (QLineEdit* e : {KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit}) {
        connect(e, &QLineEdit::textChanged, this, [this, e] { TunEditChange(e); });
    }
    // Enter in a box does what the operator reaches for next.
    for (QLineEdit* e : {KpValEdit, KiValEdit, KdValEdit, TIValEdit, TDValEdit}) {
        // Goes through the button, so Enter applies nothing while it is disabled, for instance
        // when LockTuningKeys has locked every key.
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (SetTuningBt->isEnabled()) SetTuningBt->click();
        });
    }
    for (QLineEdit* e : {ZnKuEdit, ZnPuEdit}) {
        connect(e, &QLineEdit::returnPressed, this, [this] { ZnCalculateBt->click(); });
    }
    // toggled, not clicked, so that the hint also follows a change made by code. This only
    // refreshes the button's look.
    connect(SaveBt, &QToolButton::toggled, this, [this] { ShowLogState(); });
    // clicked is not emitted by setChecked. Code that changes this box or the set point limiter's
    // therefore calls the handler itself, as ShowTuning and SetPlant do. Switching to toggled
    // would run those handlers twice when the state changes.
    connect(AutoKCheck, &QCheckBox::clicked, this, [this] { AutoKCheckClick(AutoKCheck); });
    connect(SetTuningBt, &QToolButton::clicked, this, [this] { SetTuningBtClick(SetTuningBt); });
    connect(ZnShowBt, &QToolButton::clicked, this, [this] { ZnShowBtClick(ZnShowBt); });
    connect(ZnCloseBt, &QToolButton::clicked, this, [this] { ZnCloseBtClick(ZnCloseBt); });
    connect(ZnCalculateBt, &QToolButton::clicked, this, [this] { ZnCalculateBtClick(ZnCalculateBt); });
    for (QCheckBox* c : {SetPointCheck, InputCheck, OutputCheck, ErrorCheck}) {
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckClick(c); });
    }
    connect(SpeedLabel, &TLabel::clicked, this, [this] { SpeedLabelClick(SpeedLabel); });
    // Comes with each change of value, by mouse, key or code. MoveSetpoint relies on that, while
    // ShowSetpoint blocks the signal to move only the thumb.
    connect(SPTrack, &QSlider::valueChanged, this, [this] { SPTrackChange(SPTrack); });
    for (TSpeedButton* b : {SpJump20UpBt, SpJump10UpBt, SpJumpUpBt, SpJumpDwBt, SpJump10DwBt, SpJump20DwBt}) {
        // One handler serves the six buttons and is given the one that was pressed, whose Tag
        // holds the jump.
        connect(b, &QToolButton::clicked, this, [this, b] { SpJumpBtClick(b); });
    }
    connect(SetPointThauCheck, &QCheckBox::clicked, this, [this] { SetPointThauCheckClick(SetPointThauCheck); });
    // Setting the value a slider already has emits nothing, which is why SetPlant and
    // RestartFromRest call this handler directly.
    connect(NoiseTrack, &QSlider::valueChanged, this, [this] { NoiseTrackChange(NoiseTrack); });
    for (TSpeedButton* b : {ThauUpBt, ThauDwBt}) {
        connect(b, &QToolButton::clicked, this, [this, b] { ThauBtClick(b); });
    }
    connect(AutoBt, &QToolButton::clicked, this, [this] { AutoBtClick(AutoBt); });
    connect(PeriodBt, &QToolButton::clicked, this, [this] { PeriodBtClick(PeriodBt); });
    connect(ErrorBt, &QToolButton::clicked, this, [this] { ErrorBtClick(ErrorBt); });
    connect(AboutBt, &QToolButton::clicked, this, [this] { AboutBtClick(AboutBt); });
    connect(AboutCloseBt, &QToolButton::clicked, this, [this] { AboutCloseBtClick(AboutCloseBt); });
    for (TPanel* p : {PeriodPanel, ErrorPanel, ZnPanel, AboutPanel}) {
        // Only presses on the panel's free area arrive here, since its children keep theirs.
        connect(p, &TPanel::mousePressed, this, [this, p](QMouseEvent* e) { PanelMouseDown(p, e); });
    }
    // These labels need their own connection because their presses no longer reach the panel. A
    // new label that should also move its panel has to be added to this list; the calculator's
    // result labels are not in it.
    for (TLabel* l : {PeriodLabel, FreqLabel, ErrProCaption, ErrIntCaption, ErrDerCaption, ErrProLabel, ErrIntLabel, ErrDerLabel,
                      ZnLabel, AboutTitle, AboutSubtitle, AboutPlantLabel}) {
        connect(l, &TLabel::mousePressed, this, [this, l](QMouseEvent* e) { LabelMouseDown(l, e); });
    }
}

}  // namespace corvelan::ui
