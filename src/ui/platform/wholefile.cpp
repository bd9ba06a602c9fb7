#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include "core/fileerrors.h"

namespace corvelan::ui {

namespace {
// This file's words, translated in i18n/corvelan_en.ts.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(WholeFile)
};
}  // namespace

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The system's reason for the call that just failed; Qt's own text only when
// the system set none.
QString LastReason(const QFileDevice& file, int err) {
    if (err != 0) return Q(SystemErrorReason(err));
    return Words::tr("error del sistema: %1").arg(file.errorString());
}

}  // namespace

QString CannotSaveText(const QString& path, const QString& why) {
    return Words::tr("No se puede guardar «%1»: %2")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), why);
}

QString TargetFault(const QString& path) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty()) return Words::tr("falta el nombre del archivo");
    if (info.isDir()) return Words::tr("es una carpeta");
    const QFileInfo folder(info.absolutePath());
    if (folder.exists() && !folder.isDir()) return Words::tr("«%1» no es una carpeta").arg(folder.fileName());
    if (!folder.isDir()) return Words::tr("la carpeta no existe");
    return {};
}

QString SaveWholeFile(const QString& path, const QByteArray& bytes) {
    if (const QString fault = TargetFault(path); !fault.isEmpty()) return CannotSaveText(path, fault);
    // Unbuffered: every write reaches the system at once, so a full disk is
    // seen by the write that hits it, not lost in a final flush.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return CannotSaveText(path, LastReason(file, errno));
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = LastReason(file, errno);
            file.cancelWriting();
            return CannotSaveText(path, why);
        }
        done += n;
    }
    errno = 0;
    if (!file.flush() || file.size() != bytes.size()) {
        const QString why = file.size() != bytes.size() ? Words::tr("el archivo quedó incompleto")
                                                         : LastReason(file, errno);
        file.cancelWriting();
        return CannotSaveText(path, why);
    }
    errno = 0;
    if (!file.commit()) return CannotSaveText(path, LastReason(file, errno));
    return {};
}

}  // namespace corvelan::ui
