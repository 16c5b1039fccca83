/*
 * Installs Qt's Turkish catalogue at most once. The application owns the translator. A failed load
 * or install deletes it and leaves the pointer empty, so a later call tries again.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallTurkishQtTexts() {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_tr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(t)) {
    delete t;
    return false;
  }
  installed = t;
  return true;
}
