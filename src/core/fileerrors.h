#pragma once
// The operator's words for what the system says went wrong with a file.
#include <string>

namespace corvelan {

// A Spanish reason for a system error number (errno): "no queda espacio en
// el disco", "el disco es de solo lectura", ... The system's own text only
// for the rare ones. Any thread.
std::string SystemErrorReason(int err);

}  // namespace corvelan
