#pragma once
// The station's tuning boxes (Kp, Ki, Kd, TI, TD), "Auto" and "Aplicar": the
// one place that reads their texts, words their errors and keeps the
// "typed but not applied" flag (the Tag of "Aplicar").
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

namespace corvelan::ui {

class TSpeedButton;

// A tuning set as the loop takes it.
struct TuningValues {
    double kp = 0, ki = 0, kd = 0;      // Ki in 1/s, Kd in s
    std::uint32_t tiMs = 0, tdMs = 0;
};

// The keys a tool may lock, one bit each, in the order an exercise's fijos
// names them.
enum TuningKeyBit : unsigned { kKeyKp = 1u, kKeyTi = 2u, kKeyTd = 4u, kKeyKi = 8u, kKeyKd = 16u, kAllKeys = 31u };

class TuningBoxes {
public:
    TuningBoxes(QLineEdit* kp, QLineEdit* ki, QLineEdit* kd, QLineEdit* ti, QLineEdit* td, QCheckBox* autoGains,
                TSpeedButton* apply);

    // Every box read as "Aplicar" reads it: Kp, TI and TD, then Ki and Kd
    // (derived from them while "Auto" is checked), and the gains' check.
    // Nothing is written. On a fault: the platform's message and the box's
    // name ("Kp", "TI"…).
    struct Reading {
        std::optional<TuningValues> values;
        std::string error;
        QString box;
    };
    Reading Read() const;
    // As Read with "Auto" checked, whatever the box shows.
    Reading ReadDerived() const;

    // The texts "Aplicar" writes: gains with five decimals in the operator's
    // separator, times in whole ms.
    void Show(const TuningValues& v);
    // Ki and Kd only, as "Auto" shows what it derived.
    void ShowDerived(double ki, double kd);

    // Typed since the last "Aplicar" (the described Tag of "Aplicar").
    bool Pending() const noexcept;
    void SetPending(bool pending) noexcept;

    // The boxes of the keys in locked (TuningKeyBit) are disabled; Ki and Kd
    // also while "Auto" is checked.
    void Lock(unsigned locked);

private:
    Reading ReadWith(bool derive) const;

    QLineEdit *kp_, *ki_, *kd_, *ti_, *td_;
    QCheckBox* auto_;
    TSpeedButton* apply_;
};

}  // namespace corvelan::ui
