#include "fileerrors.h"

#include <cerrno>
#include <cstring>

namespace corvelan {

std::string SystemErrorReason(int err) {
    switch (err) {
        case ENOSPC: return "no queda espacio en el disco";
#ifdef EDQUOT
        case EDQUOT: return "se ha agotado la cuota de disco";
#endif
        case EROFS: return "el disco es de solo lectura";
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
    return std::string("error del sistema: ") + std::strerror(err);
}

}  // namespace corvelan
