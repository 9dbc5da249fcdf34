#pragma once

#include "firebird/ConnectionSettings.h"

#include <QStringList>
#include <vector>

namespace abd {

class ScriptRunner;

/// The loopback address that the login and the stored settings use for the local server.
inline const QString kLocalServer = QStringLiteral("127.0.0.1");

/// One version step: the version it brings the database to, its script line by line, and whether its first
/// failing command stops it (the step's transaction rolled back) or each failing command is reported and
/// skipped.
struct UpgradeStep {
    int Version;
    QStringList Script;
    bool BreakOnError;
};

/// The version steps, in the order a run tries them, each one version above the one before; the first brings
/// version 1 to 2. A new version of the database is one more step at the end.
const std::vector<UpgradeStep>& UpgradeSteps();
/// The version this program brings a database to: the last step's.
int TargetVersion();
/// The script of the step that brings the database to `version`; empty where there is no such step.
QStringList UpgradeScript(int version);

/// The stored parameters of the program's connection, in their order.
ConnectionSettings StoredConnectionSettings();

/// Gives a script object its step's script and options.
void ConfigureUpgradeScript(ScriptRunner& runner, const UpgradeStep& step);

/// The columns of CONFIGURAR in the order that version 5 gives them.
QStringList ConfigurarColumnOrder();

} // namespace abd
