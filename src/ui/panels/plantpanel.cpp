/*
 * Shows and edits the plant of the form's control loop. Dead time and stage count take effect as
 * soon as their boxes accept a value, while gain, noise and load wait for a button or Enter.
 * Values travel back through Refresh, which runs on display updates, on changes of K and when the
 * panel is shown, and which leaves a focused box alone. SetHidden covers the plant's figures for
 * an exercise and stops Refresh until they may be seen again. The plant pointer can be null, so it
 * is fetched and tested at each use.
 */
#include "plantpanel.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <functional>
#include <optional>

#include "control/plant.h"
#include "core/formats.h"
#include "ui/station/mainform.h"
#include "ui/platform/messagebox.h"

namespace corvelan::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A number in the operator's format within [lo, hi], or the message naming
// the box.
std::optional<QString> ReadNumber(const QLineEdit* edit, const QString& box, double lo, double hi,
                                  const QString& range, double& out) {
    const QString text = edit->text().trimmed();
    double v = 0;
    if (!ParseFloat(text.toStdString(), v)) {
        return PlantPanel::tr("'%1' no es un número válido.\n\nCasilla %2").arg(text, box);
    }
    // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused
    // too. Both ends count as valid: with 0 to 5, a value of 5 passes and 5.1 does not.
    if (!(v >= lo && v <= hi)) return PlantPanel::tr("Escriba de %1.\n\nCasilla %2").arg(range, box);
    // Written on success only; after a message the caller's variable still holds what it had.
    out = v;
    return std::nullopt;
}

// A whole-number box that lets a number past its maximum be typed, and on
// Enter or on leaving refuses it (refused gets the box's message) and keeps
// the value it had; QSpinBox alone drops the last keystroke, so 99999 would
// quietly become 999.
class RangeSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // May be left empty, in which case the old value comes back without a message.
    std::function<void()> refused;

protected:
    // Intermediate lets the text stand in the box without accepting it as a value. With a maximum
    // of 5000, 99999 can be typed in full, and QSpinBox then calls fixup on Enter or when the
    // focus leaves. Other texts follow QSpinBox's own rules.
    QValidator::State validate(QString& text, int& pos) const override {
        if (TypedPastMaximum(text)) return QValidator::Intermediate;
        return QSpinBox::validate(text, pos);
    }
    void fixup(QString& input) const override {
        if (TypedPastMaximum(input)) {
            if (refused) {
                // After the box has settled: a message box opened here would
                // take the focus while the box is still handling its loss.
                QMetaObject::invokeMethod(
                    const_cast<RangeSpinBox*>(this), [this] { refused(); }, Qt::QueuedConnection);
            }
            // value() is still the last accepted number, because the refused text was never taken
            // as one. It is put back in the box's own format, suffix included, so that it passes
            // validation.
            input = prefix() + textFromValue(value()) + suffix();
            return;
        }
        QSpinBox::fixup(input);
    }

private:
    // The digits typed, when they are a number above the maximum.
    std::optional<long long> TypedPastMaximum(const QString& text) const {
        // The text arrives with the suffix still on it, so that comes off before the digits are
        // tested. With a maximum of 5000 and the suffix " ms", "99999 ms" yields 99999, while
        // "5000 ms" yields nothing because the maximum itself is allowed.
        QString digits = text;
        if (!suffix().isEmpty() && digits.endsWith(suffix())) digits.chop(suffix().size());
        digits = digits.trimmed();
        // Twelve digits fit easily in a long long, so the conversion cannot overflow; longer texts
        // are left to QSpinBox.
        if (digits.isEmpty() || digits.size() > 12) return std::nullopt;
        for (QChar c : digits) {
            if (!c.isDigit()) return std::nullopt;
        }
        const long long v = digits.toLongLong();
        if (v <= maximum()) return std::nullopt;
        return v;
    }
};

}  // namespace

PlantPanel::PlantPanel(TMainForm* form)
    : FloatingPanel(form, "PlantPanel", tr("Planta"), QSize(290, 268)), form_(form) {
    // Both spin boxes must be made here: the code below casts them to RangeSpinBox to set refused,
    // and that cast holds only for this type.
    const auto spin = [this](const char* name, QRect place) {
        auto* s = new RangeSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(place);
        // Only whole numbers: no thousands mark to trip over.
        s->setGroupSeparatorShown(false);
        // Typing "200" would otherwise set 2, 20 and 200 in turn; the value
        // counts on Enter, on leaving the box and on each arrow step.
        s->setKeyboardTracking(false);
        return s;
    };
    const auto edit = [this](const char* name, QRect place, const QString& tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(place);
        e->setToolTip(tip);
        return e;
    };
    const auto button = [this](const char* name, QRect place, const QString& text) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setText(text);
        return b;
    };

    int y = kBodyTop + 8;
    AddLabel("PlantDeadTimeCaption", QRect(10, y + 4, 100, 13), tr("Tiempo muerto:"));
    deadTime_ = spin("DeadTimeSpin", QRect(150, y, 90, 21));
    deadTime_->setRange(0, static_cast<int>(MaxDeadTimeMs));
    deadTime_->setSingleStep(10);
    deadTime_->setSuffix(tr(" ms"));
    deadTime_->setToolTip(tr("Retardo de transporte de la planta, de 0 a 5000 ms"));
    static_cast<RangeSpinBox*>(deadTime_)->refused = [this] {
        ShowError(tr("Escriba de 0 a %1 ms.\n\nCasilla Tiempo muerto").arg(MaxDeadTimeMs));
    };
    // Each accepted value goes straight to the loop, with no "Aplicar" between. Refresh has to
    // block this signal when it writes the box itself.
    connect(deadTime_, &QSpinBox::valueChanged, this,
            [this](int ms) { form_->Loop.SetDeadTimeMs(static_cast<std::uint32_t>(ms)); });

    y += 26;
    AddLabel("PlantStagesCaption", QRect(10, y + 4, 130, 13), tr("Etapas RC en serie:"));
    stages_ = spin("PlantStagesSpin", QRect(150, y, 90, 21));
    stages_->setRange(1, TPlant::MaxStages);
    stages_->setToolTip(tr("Etapas RC iguales en serie, de 1 a 4; la última es la que se mide"));
    static_cast<RangeSpinBox*>(stages_)->refused = [this] {
        ShowError(tr("Escriba de 1 a %1.\n\nCasilla Etapas RC en serie").arg(TPlant::MaxStages));
    };
    // Connected after setRange on purpose: raising the minimum to 1 moves a new box from 0 to 1
    // and emits valueChanged, which would set the plant to one stage just by building the panel.
    // Refresh then brings the total time up to date for the new count.
    connect(stages_, &QSpinBox::valueChanged, this, [this](int n) {
        if (TPlant* plant = form_->Loop.Plant()) plant->SetStages(n);
        Refresh();
    });

    y += 26;
    AddLabel("PlantGainCaption", QRect(10, y + 4, 130, 13), tr("Ganancia del proceso:"));
    gain_ = edit("PlantGainEdit", QRect(150, y, 60, 21),
                 tr("Ganancia estática g de la planta, de 0,1 a 10: en régimen, Entrada = g × Salida"));
    y += 26;
    AddLabel("PlantMeasNoiseCaption", QRect(10, y + 4, 130, 13), tr("Ruido de medida:"));
    measNoise_ = edit("PlantMeasNoiseEdit", QRect(150, y, 60, 21),
                      tr("Desviación típica del ruido que se suma a la medida, de 0 a 5 %"));
    AddLabel("PlantMeasNoiseUnit", QRect(214, y + 4, 12, 13), QStringLiteral("%"));
    // One button serves the two rows above and beside it: y is now the noise row, so starting 27
    // px higher with a height of 48 spans the gain box as well.
    TSpeedButton* apply = button("PlantApplyBt", QRect(228, y - 27, 52, 48), tr("Aplicar"));
    for (QLineEdit* e : {gain_, measNoise_}) connect(e, &QLineEdit::returnPressed, this, [this] { ApplyClick(); });
    connect(apply, &QToolButton::clicked, this, [this] { ApplyClick(); });

    y += 30;
    AddLabel("PlantLoadCaption", QRect(10, y + 4, 50, 13), tr("Carga:"));
    load_ = edit("PlantLoadEdit", QRect(60, y, 50, 21),
                 tr("Se suma a la salida del controlador donde entra en la planta, de -100 a 100 %"));
    AddLabel("PlantLoadUnit", QRect(114, y + 4, 12, 13), QStringLiteral("%"));
    TSpeedButton* applyLoad = button("PlantApplyLoadBt", QRect(130, y - 1, 90, 22), tr("Aplicar carga"));
    TSpeedButton* removeLoad = button("PlantRemoveLoadBt", QRect(224, y - 1, 56, 22), tr("Quitar"));
    connect(load_, &QLineEdit::returnPressed, this, [this] { ApplyLoadClick(); });
    connect(applyLoad, &QToolButton::clicked, this, [this] { ApplyLoadClick(); });
    // Takes the load off the plant but leaves the number in the box, so the same load can be
    // applied again with one click.
    connect(removeLoad, &QToolButton::clicked, this, [this] {
        if (TPlant* plant = form_->Loop.Plant()) plant->SetLoad(0);
        ShowLoad(0);
    });
    y += 24;
    AddLabel("PlantLoadNowCaption", QRect(10, y + 2, 110, 13), tr("Carga aplicada:"));
    loadNow_ = AddLabel("PlantLoadNowLabel", QRect(150, y + 2, 100, 13));

    y += 22;
    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("PlantReadOnlyBevel"));
    bevel->place(1, y, width() - 2, 2);
    y += 8;
    AddLabel("PlantThauCaption", QRect(10, y, 140, 13), tr("Thau de una etapa:"));
    thau_ = AddLabel("PlantThauLabel", QRect(150, y, 100, 13));
    y += 18;
    AddLabel("PlantKCaption", QRect(10, y, 140, 13), tr("K de una etapa:"));
    k_ = AddLabel("PlantKLabel", QRect(150, y, 100, 13));
    y += 18;
    AddLabel("PlantTotalThauCaption", QRect(10, y, 140, 13), tr("Tiempo total (n × Thau):"));
    totalThau_ = AddLabel("PlantTotalThauLabel", QRect(150, y, 100, 13));

    // The time-constant buttons change K at any time.
    connect(form_, &TMainForm::plantKChanged, this, [this] {
        if (isVisible()) Refresh();
    });
    // Updates are skipped while the panel is out of sight; showEvent makes up for them.
    connect(form_, &TMainForm::displayUpdated, this, [this] {
        if (isVisible()) Refresh();
    });
}

void PlantPanel::ShowError(const QString& text) {
    OpenMessageBox(this, QMessageBox::Critical, text, "PlantErrorBox");
}

// Both boxes are read before either value is set, so a good gain beside a bad noise figure changes
// nothing. The first bad box is the one reported.
void PlantPanel::ApplyClick() {
    TPlant* plant = form_->Loop.Plant();
    if (plant == nullptr) return;
    double gain = 0, sigma = 0;
    if (auto e = ReadNumber(gain_, tr("Ganancia del proceso"), TPlant::MinGain, TPlant::MaxGain,
                            tr("%1 a %2").arg(Q(FormatF1(TPlant::MinGain)), Q(FormatFixed(TPlant::MaxGain, 0, 1))),
                            gain)) {
        ShowError(*e);
        return;
    }
    if (auto e = ReadNumber(measNoise_, tr("Ruido de medida"), 0, TPlant::MaxMeasNoise,
                            tr("0 a 5 %"), sigma)) {
        ShowError(*e);
        return;
    }
    plant->SetGain(gain);
    plant->SetMeasNoise(sigma);
    // The focus has to go before Refresh, since ShowValue skips a focused box; this way the boxes
    // are rewritten with what the plant now holds, in the panel's format.
    gain_->clearFocus();
    measNoise_->clearFocus();
    Refresh();
}

void PlantPanel::ApplyLoadClick() {
    TPlant* plant = form_->Loop.Plant();
    if (plant == nullptr) return;
    double load = 0;
    if (auto e = ReadNumber(load_, tr("Carga"), -TPlant::MaxLoad, TPlant::MaxLoad,
                            tr("-100 a 100 %"), load)) {
        ShowError(*e);
        return;
    }
    plant->SetLoad(load);
    // The label is written directly because Refresh does nothing while the plant is hidden, and
    // the load can still be changed then.
    ShowLoad(load);
}

void PlantPanel::ShowLoad(double load) { loadNow_->setCaption(Q(FormatF1(load)) + QStringLiteral(" %")); }

void PlantPanel::ShowValue(QLineEdit* box, const QString& text) {
    // The box is the operator's while it has the focus.
    if (!box->hasFocus() && box->text() != text) box->setText(text);
}

void PlantPanel::Refresh() {
    // While hidden, no figure may be written back over the "oculta" texts, whichever signal asked
    // for the update.
    if (hidden_) return;
    // The boxes are the operator's while they have the focus: a half-typed
    // value must not be overwritten. Elsewhere (an exercise) the loop may
    // have changed them.
    if (!deadTime_->hasFocus()) {
        // Without the blocker, setValue would emit valueChanged and send the loop's own value back
        // to it as if the operator had typed it.
        const QSignalBlocker quiet(deadTime_);
        deadTime_->setValue(static_cast<int>(form_->Loop.GetDeadTimeMs()));
    }
    const TPlant* plant = form_->Loop.Plant();
    // With no plant the labels show a dash, and the remembered K and stage count are reset so that
    // the next plant's figures are written afresh.
    if (plant == nullptr) {
        for (TLabel* l : {thau_, k_, totalThau_, loadNow_}) l->setCaption(QStringLiteral("—"));
        shownK_ = -1;
        shownStages_ = 0;
        return;
    }
    const int stages = plant->GetStages();
    if (!stages_->hasFocus()) {
        // Here an unblocked signal would also call Refresh again from inside itself.
        const QSignalBlocker quiet(stages_);
        stages_->setValue(stages);
    }
    ShowValue(gain_, Q(FormatFixed(plant->GetGain(), 0, 3)));
    ShowValue(measNoise_, Q(FormatFixed(plant->GetMeasNoise(), 0, 3)));
    ShowLoad(plant->GetLoad());
    // As the station's Thau label and its hint show them.
    const double k = plant->GetK();
    // Refresh runs at the display rate, so Thau is measured again only when K or the stage count
    // has changed. Exact comparison of the doubles is enough, because shownK_ is a plain copy of
    // the last K read.
    if (k == shownK_ && stages == shownStages_) return;
    shownK_ = k;
    shownStages_ = stages;
    const std::uint32_t thau = plant->MeasureThau();
    thau_->setCaption(QString::number(thau) + QStringLiteral(" ms"));
    k_->setCaption(Q(FormatF3(k)));
    // Widened to 64 bits before multiplying, so that the product cannot wrap. A Thau of 250 with 3
    // stages reads "750 ms".
    totalThau_->setCaption(QString::number(static_cast<std::uint64_t>(thau) * static_cast<std::uint64_t>(stages)) +
                           QStringLiteral(" ms"));
}

void PlantPanel::SetHidden(bool hidden) {
    // The two covering labels are made on the first call and kept; they sit where the spin boxes
    // are, so one or the other is visible.
    if (deadTimeHidden_ == nullptr) {
        deadTimeHidden_ = AddLabel("PlantDeadTimeHiddenLabel", QRect(150, deadTime_->y() + 4, 100, 13));
        deadTimeHidden_->setCaption(tr("oculta"));
        stagesHidden_ = AddLabel("PlantStagesHiddenLabel", QRect(150, stages_->y() + 4, 100, 13));
        stagesHidden_->setCaption(tr("oculta"));
    }
    hidden_ = hidden;
    // Boxes the student could read the plant from, or change it with.
    for (QWidget* w : std::initializer_list<QWidget*>{deadTime_, stages_}) {
        w->setEnabled(!hidden);
        w->setVisible(!hidden);
    }
    deadTimeHidden_->setVisible(hidden);
    stagesHidden_->setVisible(hidden);
    for (QLineEdit* e : {gain_, measNoise_}) {
        e->setEnabled(!hidden);
        if (hidden) e->setText(tr("oculta"));
    }
    // The button is found by the object name given in the constructor, not through a member; if
    // the two names differed, it would silently stay enabled.
    if (QWidget* apply = findChild<QWidget*>(QStringLiteral("PlantApplyBt"))) apply->setEnabled(!hidden);
    if (hidden) {
        for (TLabel* l : {thau_, k_, totalThau_}) l->setCaption(tr("oculta"));
    }
    shownK_ = -1;  // shown again from the plant when no longer hidden
    // The word "oculta" is removed first because Refresh may not replace it: it skips a focused
    // box, and returns before the edits when there is no plant.
    if (!hidden) {
        for (QLineEdit* e : {gain_, measNoise_}) e->clear();
    }
    // Returns at once when hiding; when showing again it fills the boxes and labels from the
    // plant.
    Refresh();
}

void PlantPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    Refresh();
}

}  // namespace corvelan::ui
