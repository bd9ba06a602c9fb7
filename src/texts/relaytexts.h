#pragma once
// The words for the relay experiment: how it ended (with the figures of a
// give-up for slow cycles) and why it cannot start. Numbers follow the
// process-wide FormatSettings. Any thread.
#include <string>

#include "control/relay.h"

namespace corvelan::texts {

// "" while the experiment runs or before it ever ran.
std::string RelayMessageText(const RelaySnapshot& s);

// With what to change.
std::string RelayRefusalText(const RelayRefusal& r);

}  // namespace corvelan::texts
