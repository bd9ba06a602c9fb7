#pragma once
// Files the program produces (pictures, reports) are written whole or not at
// all: the bytes are made in memory first, then written beside the target
// and put in its place only once every byte is on disk. A failure leaves any
// earlier file as it was and no partial file behind, and says why in
// Spanish, with the whole path. Window thread.
#include <QByteArray>
#include <QString>

namespace corvelan::ui {

// "No se puede guardar «/ruta/completa/x.png»: <why>".
QString CannotSaveText(const QString& path, const QString& why);

// Why path cannot take a new file before anything is made: not a name the
// user can mean as given, a folder, a missing folder. "" when it may.
QString TargetFault(const QString& path);

// Writes bytes to path whole or not at all. Returns "" or the message.
QString SaveWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace corvelan::ui
