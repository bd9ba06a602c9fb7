/*
 * Turns controller options and step-test errors into words for the operator. The form compares the
 * options one by one with their defaults and joins those that differ, in a fixed order; each error
 * has its own sentence. Both follow the language in force when they are called.
 */
#include "texts/controltexts.h"

#include "core/formats.h"
#include "texts/language.h"

namespace corvelan::texts {

std::string DescribeControllerForm(const PidOptions& o, std::string_view decimalSeparator) {
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (o.DOn == DerivativeOn::Measurement) add(Tx("derivada sobre la medida"));
    if (o.FilterMs != 0) add("Tf " + std::to_string(o.FilterMs) + " ms");
    // A weight of 1 is the default and goes unmentioned.
    if (o.SpWeight != 1) add("b " + FormatFixed(o.SpWeight, 1, 5, decimalSeparator));
    if (o.Windup == AntiWindup::Conditional) add(Tx("integración condicional"));
    if (o.Windup == AntiWindup::BackCalculation) {
        // TrackingMs 0 does not read as a time of zero: the caption then gives Tseg as the ratio
        // Kp/Ki.
        add(o.TrackingMs != 0 ? Fill(Tx("retrocálculo Tseg %1 ms"), {std::to_string(o.TrackingMs)})
                              : std::string(Tx("retrocálculo Tseg = Kp/Ki")));
    }
    if (o.Bumpless) add(Tx("sin salto"));
    return text;
}

std::string DescribeControllerForm(const PidOptions& options) {
    return DescribeControllerForm(options, GetFormatSettings().DecimalSeparator);
}

const char* IdentifyErrorText(analysis::IdentifyError error) noexcept {
    using analysis::IdentifyError;
    // There is no default label, so a compiler can warn of an enumerator left out; a value outside
    // the enum ends at the empty string below.
    switch (error) {
        case IdentifyError::None:
            return "";
        case IdentifyError::BadRecord:
            return Tx("el registro no sirve: la salida y la medida deben tener las mismas muestras, al menos 3, y finitas");
        case IdentifyError::NoStep:
            return Tx("la salida termina donde empezó: no hay escalón que identificar");
        case IdentifyError::NoResponse:
            return Tx("la medida no se movió: menos del 1 % del escalón de la salida");
        case IdentifyError::NoResponseYet:
            return Tx("la medida aún no se movió cuando acaba el registro: el tiempo muerto puede llegar a 5000 ms, y "
                   "tras el escalón hacen falta el tiempo muerto y 3 constantes de tiempo");
        case IdentifyError::TooShort:
            return Tx("el registro es demasiado corto: tras el escalón hacen falta el tiempo muerto y 3 constantes de "
                   "tiempo");
    }
    return "";
}

}  // namespace corvelan::texts
