#pragma once
// The words for what the control and analysis units return as values: the
// controller's form, and why a step test gives no model.
#include <string>
#include <string_view>

#include "analysis/identify.h"
#include "control/pid.h"

namespace corvelan::texts {

// The controller's form for captions, the options that differ from the
// defaults joined by ", " (e.g. "derivada sobre la medida, Tf 50 ms, b 0,5,
// retrocálculo Tseg 400 ms, sin salto"); "" for the defaults. Any thread;
// the second form follows the process-wide FormatSettings.
std::string DescribeControllerForm(const PidOptions& options, std::string_view decimalSeparator);
std::string DescribeControllerForm(const PidOptions& options);

// The operator's reason a step test gives no model; "" for None.
const char* IdentifyErrorText(analysis::IdentifyError error) noexcept;

}  // namespace corvelan::texts
