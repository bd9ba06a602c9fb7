/*
 * Turns the texts of the five tuning boxes into one checked set of values, and writes such a set
 * back as text. Read and ReadDerived share ReadWith and differ only in whether Ki and Kd must be
 * derived. The pending flag is kept in the button's Tag and changes only through SetPending, so
 * reading or showing values leaves it as it was.
 */
#include "tuningboxes.h"

#include <QCheckBox>
#include <QLineEdit>

#include "control/tuning.h"
#include "core/formats.h"
#include "ui/platform/widgets.h"

namespace corvelan::ui {
namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

// Only the pointers are kept, and they are used without a null check, so the widgets must outlive
// this object.
TuningBoxes::TuningBoxes(QLineEdit* kp, QLineEdit* ki, QLineEdit* kd, QLineEdit* ti, QLineEdit* td,
                         QCheckBox* autoGains, TSpeedButton* apply)
    : kp_(kp), ki_(ki), kd_(kd), ti_(ti), td_(td), auto_(autoGains), apply_(apply) {}

TuningBoxes::Reading TuningBoxes::Read() const { return ReadWith(auto_->isChecked()); }

TuningBoxes::Reading TuningBoxes::ReadDerived() const { return ReadWith(true); }

TuningBoxes::Reading TuningBoxes::ReadWith(bool derive) const {
    Reading r;
    TuningValues v;
    std::optional<std::string> error;
    // Once error is set, both lambdas do nothing, so the first bad box in reading order is the one
    // reported: with Kp and TI both malformed, box is "Kp".
    const auto gain = [&](QLineEdit* edit, const char* name, double& out) {
        if (!error && (error = ParseGainText(S(edit->text()), out))) r.box = QLatin1String(name);
    };
    const auto time = [&](QLineEdit* edit, const char* name, std::uint32_t& out) {
        if (!error && (error = ParseTimeText(S(edit->text()), out))) r.box = QLatin1String(name);
    };
    gain(kp_, "Kp", v.kp);
    time(ti_, "TI", v.tiMs);
    time(td_, "TD", v.tdMs);
    if (!error) {
        // Deriving needs Kp, TI and TD parsed first. The Ki and Kd texts are then not read, so a
        // malformed one causes no error.
        if (derive) {
            const DerivedGains g = DeriveGains(v.kp, v.tiMs, v.tdMs);
            v.ki = g.Ki;
            v.kd = g.Kd;
        } else {
            gain(ki_, "Ki", v.ki);
            gain(kd_, "Kd", v.kd);
        }
    }
    // An overflowing derivation would put an infinite gain, and then NaN,
    // into the loop; a gain whose text would not read back would fail the
    // next "Aplicar" on the program's own text.
    if (!error) {
        if (const auto fault = FindGainFault(v.kp, v.ki, v.kd)) {
            // value_or keeps error engaged even if CheckGainSet returns no message, so a faulty
            // set never reaches r.values.
            error = CheckGainSet(v.kp, v.ki, v.kd).value_or(std::string());
            r.box = QLatin1String(fault->gain);
        }
    }
    if (error) {
        r.error = *error;
    } else {
        r.values = v;
    }
    return r;
}

void TuningBoxes::Show(const TuningValues& v) {
    kp_->setText(Q(FormatF5(v.kp)));
    ShowDerived(v.ki, v.kd);
    ti_->setText(QString::number(v.tiMs));
    td_->setText(QString::number(v.tdMs));
}

void TuningBoxes::ShowDerived(double ki, double kd) {
    ki_->setText(Q(FormatF5(ki)));
    kd_->setText(Q(FormatF5(kd)));
}

bool TuningBoxes::Pending() const noexcept { return apply_->Tag == 1; }

void TuningBoxes::SetPending(bool pending) noexcept { apply_->Tag = pending ? 1 : 0; }

// Each call sets all five boxes both ways: locked = 5 disables Kp and TD and enables TI. "Auto" is
// sampled only here, so call again after it changes.
void TuningBoxes::Lock(unsigned locked) {
    const bool derived = auto_->isChecked();
    kp_->setEnabled((locked & kKeyKp) == 0);
    ti_->setEnabled((locked & kKeyTi) == 0);
    td_->setEnabled((locked & kKeyTd) == 0);
    ki_->setEnabled((locked & kKeyKi) == 0 && !derived);
    kd_->setEnabled((locked & kKeyKd) == 0 && !derived);
}

}  // namespace corvelan::ui
