/*
 * Edits the PID options of the form's loop. The loop holds the values in force: ShowLoopOptions
 * copies them into the widgets, and what the operator changes stays in the widgets until
 * ApplyClick validates it through ReadOptions and writes it back. The panel reloads when it is
 * shown, after an apply and when its lock changes, and each reload discards edits not yet applied.
 * While locked, the editing controls are disabled and ApplyClick returns at once.
 */
#include "controllerpanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <cstdint>
#include <string>

#include "core/formats.h"
#include "ui/platform/led.h"
#include "ui/station/mainform.h"
#include "ui/platform/messagebox.h"
#include "texts/controltexts.h"

namespace corvelan::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString BoxError(const QString& why, const QString& box) {
    return ControllerPanel::tr("%1\n\nCasilla %2").arg(why, box);
}

// A whole number of milliseconds from 0 to MaxPidTimeMs, or the message.
std::optional<QString> ReadMs(const QLineEdit* edit, const QString& box, std::uint32_t& out) {
    const QString text = edit->text().trimmed();
    // Parsed as signed so that a minus sign is caught as out of range. The test for v < 0 must
    // come before the cast, which would turn -1 into 4294967295. out is written only on success.
    std::int32_t v = 0;
    if (!ParseInt32(text.toStdString(), v)) {
        return BoxError(ControllerPanel::tr("'%1' no es un número entero de milisegundos.").arg(text), box);
    }
    if (v < 0 || static_cast<std::uint32_t>(v) > MaxPidTimeMs) {
        return BoxError(ControllerPanel::tr("Escriba de 0 a %1 ms.").arg(MaxPidTimeMs), box);
    }
    out = static_cast<std::uint32_t>(v);
    return std::nullopt;
}

}  // namespace

ControllerPanel::ControllerPanel(TMainForm* form)
    : FloatingPanel(form, "ControllerPanel", tr("Controlador"), QSize(300, 278)), form_(form) {
    auto radio = [this](const char* name, QRect place, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        r->setGeometry(place);
        return r;
    };
    auto edit = [this](const char* name, QRect place) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(place);
        return e;
    };
    // y is the top of the current row; each block moves it down before placing its widgets, so a
    // change to one step shifts everything below.
    int y = kBodyTop + 6;
    AddLabel("ControllerDCaption", QRect(10, y + 3, 95, 13), tr("Derivada sobre:"));
    dError_ = radio("ControllerDErrorRadio", QRect(110, y, 70, 20), tr("Error"));
    dPv_ = radio("ControllerDPvRadio", QRect(185, y, 80, 20), tr("Medida"));
    // Radio buttons with the same parent exclude one another by default. The two groups keep the
    // choice of derivative apart from the choice of anti-windup.
    auto* dGroup = new QButtonGroup(this);
    dGroup->addButton(dError_);
    dGroup->addButton(dPv_);

    y += 26;
    AddLabel("ControllerFilterCaption", QRect(10, y + 4, 150, 13), tr("Filtro de la derivada:"));
    filter_ = edit("ControllerFilterEdit", QRect(165, y, 70, 21));
    filter_->setToolTip(tr("Constante de tiempo Tf del filtro de la derivada; 0 sin filtro"));
    AddLabel("ControllerFilterUnit", QRect(240, y + 4, 30, 13), QStringLiteral("ms"));

    y += 26;
    AddLabel("ControllerWeightCaption", QRect(10, y + 4, 150, 13), tr("Peso del Set Point (b):"));
    weight_ = edit("ControllerWeightEdit", QRect(165, y, 70, 21));
    weight_->setToolTip(tr("El término P actúa sobre b · Set Point − Entrada; de 0 a 1"));

    y += 28;
    AddLabel("ControllerWindupCaption", QRect(10, y + 3, 95, 13), tr("Anti-windup:"));
    windupNone_ = radio("ControllerWindupNoneRadio", QRect(110, y, 180, 20), tr("Ninguno"));
    windupConditional_ =
        radio("ControllerWindupCondRadio", QRect(110, y + 20, 180, 20), tr("Integración condicional"));
    windupBack_ = radio("ControllerWindupBackRadio", QRect(110, y + 40, 100, 20), tr("Retrocálculo"));
    auto* wGroup = new QButtonGroup(this);
    wGroup->addButton(windupNone_);
    wGroup->addButton(windupConditional_);
    wGroup->addButton(windupBack_);
    AddLabel("ControllerTrackingCaption", QRect(212, y + 43, 32, 13), tr("Tseg"));
    tracking_ = edit("ControllerTrackingEdit", QRect(244, y + 40, 46, 21));
    tracking_->setToolTip(tr("Tiempo de seguimiento del retrocálculo, en ms; 0 toma Kp / Ki"));

    y += 66;
    bumpless_ = new QCheckBox(tr("Cambios sin salto"), this);
    bumpless_->setObjectName(QStringLiteral("ControllerBumplessCheck"));
    bumpless_->setGeometry(10, y, 160, 20);
    bumpless_->setToolTip(
        tr("Al pasar de manual a automático y al pulsar Aplicar, la salida continúa sin salto"));
    apply_ = new TSpeedButton(this);
    apply_->setObjectName(QStringLiteral("ControllerApplyBt"));
    apply_->setGeometry(210, y - 1, 80, 22);
    apply_->setText(tr("Aplicar"));

    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("ControllerLampBevel"));
    bevel->place(1, y + 26, width() - 2, 2);
    y += 34;
    saturated_ = new TLed(this);
    saturated_->setObjectName(QStringLiteral("ControllerSaturatedLed"));
    saturated_->setLampSize(QSize(20, 10));
    saturated_->move(10, y + 1);
    AddLabel("ControllerSaturatedCaption", QRect(38, y, 120, 13), tr("Salida saturada"));
    // Two lines: every option on makes a long description.
    formText_ = AddLabel("ControllerFormLabel", QRect(10, y + 18, 280, 28));
    formText_->setWordWrap(true);
    formText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(apply_, &QToolButton::clicked, this, [this] { ApplyClick(); });
    // A change of choice toggles two buttons, so this runs twice; UpdateEnabled only derives
    // states, so the repeat does no harm.
    connect(wGroup, &QButtonGroup::buttonToggled, this, [this] { UpdateEnabled(); });
    // Last, as it fills widgets created throughout the constructor.
    ShowLoopOptions();
}

std::optional<QString> ControllerPanel::ReadOptions(PidOptions& out) const {
    // Options gather in a local copy, and out is assigned only once all of them are valid, so a
    // failed read leaves the caller's value untouched. The first bad box ends the reading, so one
    // message appears at a time.
    PidOptions o;
    o.DOn = dPv_->isChecked() ? DerivativeOn::Measurement : DerivativeOn::Error;
    if (auto e = ReadMs(filter_, tr("Filtro de la derivada"), o.FilterMs)) return e;
    const QString weight = weight_->text().trimmed();
    if (!ParseFloat(weight.toStdString(), o.SpWeight)) {
        return BoxError(tr("'%1' no es un número válido.").arg(weight),
                        tr("Peso del Set Point (b)"));
    }
    // Written as a negated range so that a NaN is refused too: every comparison with NaN is false,
    // and a plain test for below 0 or above 1 would let it through.
    if (!(o.SpWeight >= 0 && o.SpWeight <= 1)) {
        return BoxError(tr("El peso del Set Point va de 0 a 1."), tr("Peso del Set Point (b)"));
    }
    // Ninguno is the fallback, so no radio button needs to be checked for a valid result.
    o.Windup = windupBack_->isChecked()          ? AntiWindup::BackCalculation
               : windupConditional_->isChecked() ? AntiWindup::Conditional
                                                 : AntiWindup::None;
    if (o.Windup == AntiWindup::BackCalculation) {
        if (auto e = ReadMs(tracking_, tr("Tseg"), o.TrackingMs)) return e;
    } else {
        // Kept as the loop has it: the box is disabled and not in use.
        o.TrackingMs = form_->Loop.ReadControllerOptions().TrackingMs;
    }
    o.Bumpless = bumpless_->isChecked();
    out = o;
    return std::nullopt;
}

void ControllerPanel::ApplyClick() {
    if (locked_) return;
    PidOptions o;
    // On an error the loop keeps its options and the boxes keep the typed text, so the operator
    // can correct it.
    if (const std::optional<QString> error = ReadOptions(o)) {
        OpenMessageBox(this, QMessageBox::Critical, *error, "ControllerErrorBox");
        return;
    }
    form_->Loop.SetControllerOptions(o);
    // Reads back from the loop, so the boxes and the description show what it now holds, with the
    // weight in the FormatF3 format.
    ShowLoopOptions();
}

void ControllerPanel::ShowLoopOptions() {
    const PidOptions o = form_->Loop.ReadControllerOptions();
    (o.DOn == DerivativeOn::Measurement ? dPv_ : dError_)->setChecked(true);
    filter_->setText(QString::number(o.FilterMs));
    weight_->setText(Q(FormatF3(o.SpWeight)));
    (o.Windup == AntiWindup::BackCalculation ? windupBack_
     : o.Windup == AntiWindup::Conditional   ? windupConditional_
                                             : windupNone_)
        ->setChecked(true);
    tracking_->setText(QString::number(o.TrackingMs));
    bumpless_->setChecked(o.Bumpless);
    // The description comes from the loop's options, not from the widgets, so it does not follow
    // edits until they are applied. An empty one means that there is no option to name.
    const std::string form = texts::DescribeControllerForm(o);
    formText_->setCaption(form.empty() ? tr("Forma: PID paralelo sin opciones")
                                       : tr("Forma: %1").arg(Q(form)));
    // Needed even when no radio button changed: setChecked on a button already checked emits no
    // toggle, and locked_ may have changed.
    UpdateEnabled();
}

void ControllerPanel::SetLocked(bool locked) {
    locked_ = locked;
    setToolTip(locked ? tr("El ejercicio fija la forma del controlador") : QString());
    // Drops unapplied edits, so a locked panel shows the form the loop really uses; it also
    // updates the enabled states.
    ShowLoopOptions();
}

void ControllerPanel::ShowSaturated(bool saturated) { saturated_->setLedOn(saturated); }

void ControllerPanel::UpdateEnabled() {
    for (QWidget* w : std::initializer_list<QWidget*>{dError_, dPv_, filter_, weight_, windupNone_, windupConditional_,
                                                      windupBack_, bumpless_, apply_}) {
        w->setEnabled(!locked_);
    }
    // The tracking time counts only for back-calculation, so its box needs that choice as well as
    // an unlocked panel. ReadOptions follows the same rule and ignores the box otherwise.
    tracking_->setEnabled(!locked_ && windupBack_->isChecked());
}

void ControllerPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    // The loop's options can change while the panel is hidden, so they are read again on each
    // show.
    ShowLoopOptions();
}

}  // namespace corvelan::ui
