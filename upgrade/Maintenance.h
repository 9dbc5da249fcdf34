#pragma once

#include <QString>

namespace abd {

/// The databases that this program shut down for maintenance and has not brought online yet: a UTF-8 file in
/// the records' folder, one database a line ("server<TAB>database"). A run that could not bring its database
/// online (the server lost, the program killed) leaves its line there, and the next run on that database
/// knows the shutdown is its own to lift; a shutdown without a line is somebody else's.
class MaintenanceRecord {
public:
    /// The file in the records' folder.
    static QString DefaultFile();

    explicit MaintenanceRecord(QString fileName = DefaultFile()) : file_(std::move(fileName)) {}

    bool Holds(const QString& server, const QString& database) const;
    /// False when the file could not be written.
    bool Add(const QString& server, const QString& database);
    bool Remove(const QString& server, const QString& database);

private:
    QString file_;
};

} // namespace abd
