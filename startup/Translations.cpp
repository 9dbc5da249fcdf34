/*
 * Loads Qt's Brazilian Portuguese base translation from Qt's translations folder, owned by the
 * application; when loading fails it is deleted and nothing is installed.
 */
#include "startup/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace abd {

void InstallQtTranslations(QCoreApplication& app) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

} // namespace abd
