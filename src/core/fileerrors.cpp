/*
 * Translates error numbers into short Spanish reasons that can be put in a message for the
 * operator. There is one table for errno values and one for Windows codes, and ErrorCodeReason
 * picks between them by the error's category. Numbers in neither list still give a text, built
 * from the system's description or from the code itself.
 */
#include "fileerrors.h"

#include <cerrno>
#include <cstring>

namespace corvelan {

std::string SystemErrorReason(int err) {
    switch (err) {
        case ENOSPC: return "no queda espacio en el disco";
#ifdef EDQUOT
        // Guarded because not every platform defines this macro.
        case EDQUOT: return "se ha agotado la cuota de disco";
#endif
        case EROFS: return "el disco es de solo lectura";
        // Both refusals share one reason, since the operator sees the same obstacle either way.
        case EACCES:
        case EPERM: return "no hay permiso";
        case ENOTDIR: return "una parte de la ruta no es una carpeta";
        case ENAMETOOLONG: return "el nombre es demasiado largo";
        case ENOENT: return "no existe";
        case ELOOP: return "los enlaces de la ruta forman un bucle";
        case EISDIR: return "es una carpeta";
        case EIO: return "error de entrada/salida del disco";
        case EMFILE:
        case ENFILE: return "hay demasiados archivos abiertos";
        default: break;
    }
    // The description is copied into the returned string at once, so the result does not depend on
    // strerror's own buffer.
    return std::string("error del sistema: ") + std::strerror(err);
}

// Reasons shared with SystemErrorReason are repeated as literals: code 112 and ENOSPC both say
// that no disk space is left. A change of wording has to be made in both tables to keep them
// alike.
std::string WindowsErrorReason(std::uint32_t code) {
    // The values of winerror.h, spelt out so the table is one on every system.
    switch (code) {
        case 2:     // ERROR_FILE_NOT_FOUND
        case 3:     // ERROR_PATH_NOT_FOUND
            return "no existe";
        case 15:    // ERROR_INVALID_DRIVE
            return "la unidad no existe";
        case 4:     // ERROR_TOO_MANY_OPEN_FILES
            return "hay demasiados archivos abiertos";
        case 5:     // ERROR_ACCESS_DENIED
        case 1314:  // ERROR_PRIVILEGE_NOT_HELD
            return "no hay permiso";
        case 8:     // ERROR_NOT_ENOUGH_MEMORY
        case 14:    // ERROR_OUTOFMEMORY
            return "no hay memoria";
        case 19:    // ERROR_WRITE_PROTECT
            return "el disco es de solo lectura";
        case 21:    // ERROR_NOT_READY
            return "la unidad no está lista";
        // Read, write, checksum and general device failures are merged, as the operator is told
        // only that the disk failed.
        case 23:    // ERROR_CRC
        case 29:    // ERROR_WRITE_FAULT
        case 30:    // ERROR_READ_FAULT
        case 31:    // ERROR_GEN_FAILURE
        case 1117:  // ERROR_IO_DEVICE
            return "error de entrada/salida del disco";
        case 32:    // ERROR_SHARING_VIOLATION
        case 33:    // ERROR_LOCK_VIOLATION
            return "otro programa tiene el archivo abierto";
        case 39:    // ERROR_HANDLE_DISK_FULL
        case 112:   // ERROR_DISK_FULL
            return "no queda espacio en el disco";
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
            return "se ha agotado la cuota de disco";
        case 53:    // ERROR_BAD_NETPATH
        case 67:    // ERROR_BAD_NET_NAME
            return "no se encuentra la ruta de red";
        case 80:    // ERROR_FILE_EXISTS
        case 183:   // ERROR_ALREADY_EXISTS
            return "ya existe";
        case 123:   // ERROR_INVALID_NAME
        case 161:   // ERROR_BAD_PATHNAME
            return "el nombre no es válido en Windows";
        case 206:   // ERROR_FILENAME_EXCED_RANGE
            return "el nombre es demasiado largo";
        case 267:   // ERROR_DIRECTORY
            return "una parte de la ruta no es una carpeta";
        case 1921:  // ERROR_CANT_RESOLVE_FILENAME
            return "los enlaces de la ruta forman un bucle";
        case 55:    // ERROR_DEV_NOT_EXIST
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return "el dispositivo no está conectado";
        default: break;
    }
    // Keeping the number lets an unlisted code be looked up; code 9999 ends in "código de Windows
    // 9999".
    return "error del sistema: código de Windows " + std::to_string(code);
}

std::string ErrorCodeReason(const std::error_code& ec) {
#ifdef _WIN32
    // The category must be checked because the same number means different things: 5 is a denied
    // access among Windows codes but EIO as an errno. On Windows the system category holds the
    // former, while the generic category holds errno values.
    if (ec.category() == std::system_category()) return WindowsErrorReason(static_cast<std::uint32_t>(ec.value()));
#endif
    return SystemErrorReason(ec.value());
}

}  // namespace corvelan
