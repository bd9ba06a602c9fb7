#pragma once
// A tiny disk of its own for a test (a tmpfs mounted on a temporary folder),
// to fill up or to make read-only. Mounting needs root, as CI runs; elsewhere
// Ok() is false and the test skips.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>

namespace corvelan::ui::testing {

class TinyDisk {
public:
    explicit TinyDisk(int kib) {
        const QByteArray where = QFile::encodeName(dir_.path());
        const QByteArray size = "size=" + QByteArray::number(kib) + "k";
        mounted_ = dir_.isValid() && ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, size.constData()) == 0;
    }
    ~TinyDisk() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool Ok() const { return mounted_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // Takes every free byte into a file of its own.
    bool Fill() const {
        QFile filler(FilePath(QStringLiteral("relleno")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray chunk(4096, 'x');
        while (filler.write(chunk) == chunk.size()) {
        }
        return true;
    }
    bool MakeReadOnly() const {
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace corvelan::ui::testing
