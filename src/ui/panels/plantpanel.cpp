#include "plantpanel.h"

#include <QSignalBlocker>
#include <QSpinBox>

#include "core/formats.h"
#include "ui/station/mainform.h"

namespace corvelan::ui {

PlantPanel::PlantPanel(TMainForm* form)
    : FloatingPanel(form, "PlantPanel", QStringLiteral("Planta"), QSize(230, 112)), form_(form) {
    AddLabel("PlantDeadTimeCaption", QRect(10, kBodyTop + 12, 100, 13), QStringLiteral("Tiempo muerto:"));
    deadTime_ = new QSpinBox(this);
    deadTime_->setObjectName(QStringLiteral("DeadTimeSpin"));
    deadTime_->setGeometry(120, kBodyTop + 8, 90, 21);
    deadTime_->setRange(0, static_cast<int>(MaxDeadTimeMs));
    deadTime_->setSingleStep(10);
    deadTime_->setSuffix(QStringLiteral(" ms"));
    // Only whole milliseconds: no decimal mark, and no thousands mark to
    // trip over when the operator types "1500".
    deadTime_->setGroupSeparatorShown(false);
    // Typing "200" would otherwise set 2, 20 and 200 ms in turn, each one
    // refilling the delay line; the value counts on Enter, on leaving the
    // box and on each arrow step.
    deadTime_->setKeyboardTracking(false);
    deadTime_->setToolTip(QStringLiteral("Retardo de transporte de la planta, de 0 a 5000 ms"));
    connect(deadTime_, &QSpinBox::valueChanged, this,
            [this](int ms) { form_->Loop.SetDeadTimeMs(static_cast<std::uint32_t>(ms)); });

    AddLabel("PlantThauCaption", QRect(10, kBodyTop + 40, 110, 13), QStringLiteral("Constante de tiempo:"));
    thau_ = AddLabel("PlantThauLabel", QRect(120, kBodyTop + 40, 100, 13));
    AddLabel("PlantKCaption", QRect(10, kBodyTop + 58, 110, 13), QStringLiteral("K:"));
    k_ = AddLabel("PlantKLabel", QRect(120, kBodyTop + 58, 100, 13));

    // The time-constant buttons change K at any time; their own handler runs
    // first (connected earlier), so the panel reads the new value.
    for (TSpeedButton* b : {form_->ThauUpBt, form_->ThauDwBt}) {
        connect(b, &QToolButton::clicked, this, [this] {
            if (isVisible()) Refresh();
        });
    }
    connect(form_, &TMainForm::displayUpdated, this, [this] {
        if (isVisible()) Refresh();
    });
}

void PlantPanel::Refresh() {
    if (hidden_) return;
    // The box is the operator's while it has the focus: a half-typed value
    // must not be overwritten. Elsewhere (an exercise) the loop may have
    // changed it.
    if (!deadTime_->hasFocus()) {
        const QSignalBlocker quiet(deadTime_);
        deadTime_->setValue(static_cast<int>(form_->Loop.GetDeadTimeMs()));
    }
    const TPlant* plant = form_->Loop.Plant();
    if (plant == nullptr) {
        thau_->setCaption(QStringLiteral("—"));
        k_->setCaption(QStringLiteral("—"));
        shownK_ = -1;
        return;
    }
    // As the station's Thau label and its hint show them.
    const double k = plant->GetK();
    if (k == shownK_) return;
    shownK_ = k;
    thau_->setCaption(QString::number(plant->MeasureThau()) + QStringLiteral(" ms"));
    k_->setCaption(QString::fromStdString(FormatF3(k)));
}

void PlantPanel::SetHidden(bool hidden) {
    if (deadTimeHidden_ == nullptr) {
        deadTimeHidden_ = AddLabel("PlantDeadTimeHiddenLabel", QRect(120, kBodyTop + 12, 100, 13));
        deadTimeHidden_->setCaption(QStringLiteral("oculta"));
    }
    hidden_ = hidden;
    deadTime_->setEnabled(!hidden);
    deadTime_->setVisible(!hidden);
    deadTimeHidden_->setVisible(hidden);
    if (hidden) {
        thau_->setCaption(QStringLiteral("oculta"));
        k_->setCaption(QStringLiteral("oculta"));
    }
    shownK_ = -1;  // shown again from the plant when no longer hidden
    Refresh();
}

void PlantPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    Refresh();
}

}  // namespace corvelan::ui
