/*
 * Lets the operator start a relay experiment on the station's loop, shows how it goes and passes
 * its Ku and Pu on to the calculator. A start must get past the run flag, the control mode, the
 * two boxes and the range checks before the loop receives it; a bad box or a refused swing ends in
 * a message box instead. What the labels and buttons show comes from a new snapshot at each
 * refresh, so a click, a form signal or a show event can ask for one at any time. The run flag is
 * kept here and follows the form's start and stop signals.
 */
#include "relaypanel.h"

#include <QLineEdit>
#include <QMessageBox>
#include <cmath>

#include "control/tuning.h"
#include "core/formats.h"
#include "core/looprate.h"
#include "run/relayestimate.h"
#include "ui/station/mainform.h"
#include "ui/platform/messagebox.h"
#include "texts/relaytexts.h"

namespace corvelan::ui {

namespace {

const QString kDash = QStringLiteral("—");

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A pixel size, unlike a point size, does not grow with the screen's DPI, so the text keeps to the
// fixed pixel rectangles of this panel.
void SetFontPx(QWidget* w, int px, bool bold) {
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(bold);
    w->setFont(f);
}

}  // namespace

RelayPanel::RelayPanel(TMainForm* form)
    : FloatingPanel(form, "RelayPanel", tr("Autoajuste por relé"), QSize(320, 186)), form_(form) {
    // The boxes in the calculator's look: a big bold name, the box, the unit.
    auto box = [this](const char* name, const char* caption, int x, double value) {
        // Offsets from x: caption at x, box from x + 18 to x + 68, unit from x + 72 to x + 86.
        // With x = 12 the group ends at 98, clear of the second one at 112.
        TLabel* l = AddLabel((std::string(name) + "Caption").c_str(), QRect(x, kBodyTop + 9, 14, 19),
                             QString::fromLatin1(caption));
        SetFontPx(l, 16, true);
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x + 18, kBodyTop + 8, 50, 21);
        e->setText(Q(FormatF5(value)));
        AddLabel((std::string(name) + "Unit").c_str(), QRect(x + 72, kBodyTop + 12, 14, 13), QStringLiteral("%"));
        return e;
    };
    d_ = box("RelayDEdit", "d", 12, 20.0);
    d_->setToolTip(tr("Salto de la salida del relé alrededor del Set Point, en %"));
    h_ = box("RelayHEdit", "h", 112, 0.5);
    h_->setToolTip(tr("Histéresis del relé sobre el error, en %"));

    auto button = [this](const char* name, QRect place, const QString& text) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setText(text);
        return b;
    };
    start_ = button("RelayStartBt", QRect(230, kBodyTop + 8, 80, 22), tr("Iniciar"));
    start_->setToolTip(tr("Con el circuito activo y el control automático"));
    cancel_ = button("RelayCancelBt", QRect(230, kBodyTop + 34, 80, 22), tr("Cancelar"));
    AddLabel("RelayStateCaption", QRect(10, kBodyTop + 38, 45, 13), tr("Ensayo:"));
    state_ = AddLabel("RelayStateLabel", QRect(58, kBodyTop + 38, 160, 13));
    SetFontPx(state_, 11, true);

    status_ = AddLabel("RelayStatusLabel", QRect(10, kBodyTop + 62, 300, 13));
    message_ = AddLabel("RelayMessageLabel", QRect(10, kBodyTop + 80, 300, 28));
    message_->setWordWrap(true);

    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("RelayResultBevel"));
    bevel->place(1, kBodyTop + 114, width() - 2, 2);
    result_ = AddLabel("RelayResultLabel", QRect(10, kBodyTop + 128, 165, 13));
    use_ = button("RelayUseBt", QRect(180, kBodyTop + 124, 130, 22), tr("Usar en calculadora"));
    use_->setToolTip(tr("Lleva Ku y Pu a la calculadora de sensibilidad límite"));

    connect(start_, &QToolButton::clicked, this, [this] { StartClick(); });
    connect(cancel_, &QToolButton::clicked, this, [this] {
        form_->Loop.CancelRelay();
        Refresh();
    });
    connect(use_, &QToolButton::clicked, this, [this] { UseClick(); });

    // "Iniciar" follows the run and the control mode. The run flag of the
    // loop is set only after runStarting, so the panel keeps its own.
    runActive_ = form_->Loop.Running.load();
    connect(form_, &TMainForm::runStarting, this, [this] {
        runActive_ = true;
        Refresh();
    });
    connect(form_, &TMainForm::runStopped, this, [this] {
        runActive_ = false;
        // A stop of the timer does not end the experiment by itself; left
        // pending, it would take over the plant at the next run's first tick.
        form_->Loop.CancelRelay();
        Refresh();
    });
    connect(form_, &TMainForm::modeChanged, this, [this] { Refresh(); });
    connect(form_, &TMainForm::displayUpdated, this, [this] {
        // A hidden panel skips the display-rate work; showEvent brings it up to date.
        if (isVisible()) Refresh();
    });
    // Must stay last: it writes to the labels and buttons created above.
    Refresh();
}

// Period and amplitude mean something only after a complete cycle, so with Cycles = 0 both read as
// dashes, without their units.
QString RelayPanel::StatusText(const RelaySnapshot& s) {
    const bool cycle = s.Cycles > 0;
    return tr("Ciclos: %1   Período: %2   Amplitud: %3")
        .arg(QString::number(s.Cycles), cycle ? PuText(s.PeriodMs) + QStringLiteral(" ms") : kDash,
             cycle ? Q(FormatF2(s.Amplitude)) + QStringLiteral(" %") : kDash);
}

// Idle alone does not say whether there was an experiment, so it leaves the switch and Outcome
// decides: None reads "sin ensayo", any other outcome "cancelado".
QString RelayPanel::StateText(const RelaySnapshot& s) {
    switch (s.State) {
        case RelayState::Running:
            return tr("en curso");
        case RelayState::Done:
            return tr("terminado");
        case RelayState::GaveUp:
            return tr("abandonado");
        case RelayState::Idle:
            break;
    }
    return s.Outcome != RelayOutcome::None ? tr("cancelado") : tr("sin ensayo");
}

QString RelayPanel::KuText(double ku) { return Q(FormatF5(ku)); }

// Rounds to the nearest millisecond, halves away from zero: 760.5 gives "761".
QString RelayPanel::PuText(double puMs) { return QString::number(std::llround(puMs)); }

// ParseGainText returns something true when it refuses the text, so its error is handled first and
// value is looked at only after a good parse. The limits differ at both ends: a swing of 0 is
// refused and 100 taken, a hysteresis of 0 is taken and 100 refused.
std::optional<QString> RelayPanel::ReadBox(QLineEdit* edit, const QString& box, bool isSwing, double& value) const {
    const QString text = edit->text();
    if (ParseGainText(text.toStdString(), value)) {
        return tr("'%1' no es un número válido.\n\nCasilla %2").arg(text, box);
    }
    // Written as a negated range so that a NaN, which fails both comparisons, would be refused
    // too.
    if (isSwing && !(value > 0 && value <= 100)) {
        return tr("El salto d debe ser mayor que 0 y no pasar de 100 %.\n\nCasilla %1").arg(box);
    }
    if (!isSwing && !(value >= 0 && value < 100)) {
        return tr("La histéresis h debe ser al menos 0 y menor que 100 %.\n\nCasilla %1").arg(box);
    }
    return std::nullopt;
}

void RelayPanel::StartClick() {
    const TCapac* limiter = form_->Loop.SetpointLimiter();
    // The button is disabled without a run or automatic mode, but this method is public and checks
    // again. The limiter is also needed below, where its requested level is the centre of the
    // swing.
    if (!runActive_ || !form_->AutomaticMode() || limiter == nullptr) return;
    // Both boxes are read before anything starts: a bad one changes nothing.
    double d = 0, h = 0;
    std::optional<QString> error = ReadBox(d_, QStringLiteral("d"), true, d);
    // Read only when d was good, so the operator gets one message, about the first bad box.
    if (!error) error = ReadBox(h_, QStringLiteral("h"), false, h);
    // The bias the tick will take: the limiter's requested level. A swing
    // that cannot cycle around it would pulse once and give up after 60 s.
    if (!error) {
        if (const std::optional<RelayRefusal> why = RelayStartRefusal(d, h, limiter->GetRequestedLevel())) {
            error = Q(texts::RelayRefusalText(*why));
        } else if (const TPlant* plant = form_->Loop.Plant()) {
            // The relay moves its centre for a plant of another gain, but no
            // output of 0 to 100 % may carry the level past the band.
            if (const std::optional<RelayRefusal> reach =
                    RelayReachRefusal(plant->GetGain(), plant->GetLoad(), d, h, limiter->GetRequestedLevel())) {
                error = Q(texts::RelayRefusalText(*reach));
            }
        }
    }
    if (error) {
        OpenMessageBox(this, QMessageBox::Critical, *error, "RelayErrorBox");
        return;
    }
    // Reached only with both values in range and no refusal, so the loop never gets a half-checked
    // pair from here.
    form_->Loop.StartRelay(d, h);
    Refresh();
}

// The experiment's figures, with the ladder's Ku and Pu on a plant of more
// than one stage.
RelaySnapshot RelayPanel::ReadEstimate() const { return run::RelayEstimate(form_->Loop.ReadRelay(), LoopInterval); }

void RelayPanel::UseClick() {
    // A new snapshot, not the one last shown: the experiment may have been cancelled or started
    // again since the last refresh.
    const RelaySnapshot s = ReadEstimate();
    if (s.State != RelayState::Done) return;
    // Passes the same texts as the result label shows, so the calculator gets the rounded figures
    // the operator has read.
    form_->OpenCalculator(KuText(s.Ku), PuText(s.PuMs));
}

void RelayPanel::UpdateButtons(const RelaySnapshot& s) {
    const bool running = s.State == RelayState::Running;
    start_->setEnabled(runActive_ && form_->AutomaticMode() && !running);
    cancel_->setEnabled(running);
    // Done is not enough: a Ku or Pu that is not finite, or a Pu of zero or less, would be useless
    // in the calculator.
    use_->setEnabled(s.State == RelayState::Done && std::isfinite(s.Ku) && std::isfinite(s.PuMs) && s.PuMs > 0);
}

void RelayPanel::Refresh() {
    // One snapshot feeds the buttons and every label, so they agree with each other even if the
    // experiment moves on meanwhile.
    const RelaySnapshot s = ReadEstimate();
    UpdateButtons(s);
    state_->setCaption(StateText(s));
    status_->setCaption(StatusText(s));
    QString message = Q(texts::RelayMessageText(s));
    // While running, the notice that the relay drives the plant replaces the experiment's own
    // text. The hint for an idle panel appears only when that text is empty, so the reason for a
    // cancelled experiment is not covered.
    if (s.State == RelayState::Running) {
        message = tr("El relé conduce la planta en lugar del PID.");
    } else if (s.State == RelayState::Idle && message.isEmpty()) {
        message = tr("Active el circuito en control automático y pulse Iniciar.");
    }
    message_->setCaption(message);
    if (s.State == RelayState::Done) {
        result_->setCaption(QStringLiteral("Ku = ") + KuText(s.Ku) + QStringLiteral("   Pu = ") + PuText(s.PuMs) +
                            QStringLiteral(" ms"));
        // The model behind the figures, for the curious.
        result_->setToolTip(s.TauMs > 0 ? tr("Modelo identificado: constante de tiempo %1 ms, tiempo muerto %2 ms. "
                                             "Ku por función descriptiva: %3")
                                              .arg(PuText(s.TauMs), PuText(s.DelayMs), Q(FormatF3(s.KuDf)))
                                        : QString());
    } else {
        // Clears the figures of the previous experiment once a new one starts.
        result_->setCaption(kDash);
        result_->setToolTip(QString());
    }
}

void RelayPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    // Display updates were skipped while the panel was hidden, so the labels may be old.
    Refresh();
}

}  // namespace corvelan::ui
