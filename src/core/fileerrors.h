#pragma once
// The operator's words for what the system says went wrong with a file.
#include <cstdint>
#include <string>
#include <system_error>

namespace corvelan {

// A Spanish reason for a system error number (errno): "no queda espacio en
// el disco", "el disco es de solo lectura", ... The system's own text only
// for the rare ones. Any thread.
std::string SystemErrorReason(int err);

// The same words for a Windows system error code (GetLastError): the codes
// that mean the same as an errno above share its reason, and Windows' own
// (a file another program holds, a drive not ready, a reserved name) get
// theirs. Any thread, on any system.
std::string WindowsErrorReason(std::uint32_t code);

// The reason for an error the standard library reports: a Windows code
// where the system's category holds them, an errno otherwise.
std::string ErrorCodeReason(const std::error_code& ec);

}  // namespace corvelan
