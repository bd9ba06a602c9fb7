#include "sim_output.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/fileerrors.h"
#include "texts/language.h"

namespace corvelan::sim {
namespace {

bool wrote = false;  // anything handed to stdout, even in vain
int failure = 0;     // errno of the first failed write, flush or close; -1 without one

void Remember(int err) noexcept {
    if (failure == 0) failure = err != 0 ? err : -1;
}

std::string Reason(int err) {
    switch (err) {
        case EBADF: return texts::Tx("la salida estándar está cerrada");
        case EPIPE: return texts::Tx("quien leía la salida la cerró antes del final");
        case -1: return texts::Tx("error de escritura");
        default: return SystemErrorReason(err);
    }
}

}  // namespace

bool WriteOut(std::string_view text) noexcept {
    if (text.empty()) return failure == 0;
    wrote = true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember(errno);
    return failure == 0;
}

bool FlushOut() noexcept {
    errno = 0;
    if (std::fflush(stdout) != 0) Remember(errno);
    return failure == 0;
}

int FinishOutput(int status) noexcept {
    if (wrote) {
        FlushOut();
        if (std::ferror(stdout)) Remember(0);
        // Closing is the last chance to learn that buffered rows never reached
        // the file (some file systems report a full disk only then).
        errno = 0;
        if (std::fclose(stdout) != 0) Remember(errno);
    }
    if (failure == 0) return status;
    try {
        std::fprintf(stderr, "corvelan-sim: %s: %s\n", texts::Tx("no se pudo escribir la salida"), Reason(failure).c_str());
    } catch (...) {
        std::fprintf(stderr, "corvelan-sim: %s\n", texts::Tx("no se pudo escribir la salida"));
    }
    return kExitNoOutput;
}

}  // namespace corvelan::sim
