// The keys of the settings file: each one the program reads is declared
// once, read by its own name with its default, and listed in the README.
#include "TestSupport.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

struct AppFolder {
  TempDir dir;
  AppFolder() { SetApplicationFolder(dir.path()); }
  ~AppFolder() { SetApplicationFolder(QString()); }
};

QString Fallback(const QString& name) {
  for (const settings::Key& k : settings::Keys())
    if (k.name == name) return k.fallback;
  return QStringLiteral("<not declared>");
}

// Each reader as text, next to the name of the key it must read.
struct Reader {
  const char* name;
  std::function<QString()> read;
  const char* stored;  // a value other than the default
};

QString Num(int n) { return QString::number(n); }

const Reader kReaders[] = {
    {"CONNSTR", [] { return settings::ConnStr(); }, "Data Source=db,5432"},
    {"USERCODE", [] { return settings::UserCode(); }, "KASA"},
    {"PATHDATA", [] { return settings::PathData(); }, "/veri/data"},
    {"PATHMESAJ", [] { return settings::PathMesaj(); }, "/veri/mesaj"},
    {"PATHHAREKET", [] { return settings::PathHareket(); }, "/veri/hareket"},
    {"HRTIME", [] { return Num(settings::HrTime()); }, "7"},
    {"IADEHR", [] { return Num(settings::IadeHr()); }, "1"},
    {"AYARLAR", [] { return settings::SettingsOnly() ? QStringLiteral("1") : QString(); }, "1"},
    {"YMKKREDINO", [] { return Num(settings::YmkKrediNo()); }, "3"},
    {"OTURUMKODU", [] { return Num(settings::OturumKoduNumber(settings::OturumKodu())); }, "12"},
    {"KASIYERSIFRE", [] { return settings::KasiyerSifre(); }, "11111"},
    {"EFATHOST", [] { return settings::EfatHost(); }, "efatura.example"},
    {"EFATPORT", [] { return Num(settings::EfatPort()); }, "8080"},
    {"EFATKULLANICI", [] { return settings::EfatKullanici(); }, "KASA"},
    {"EFATSIFRE", [] { return settings::EfatSifre(); }, "gizli"},
};

}  // namespace

TEST(SettingsKeys, EachIsDeclaredOnceAndReadByItsNameWithItsDefault) {
  QSet<QString> declared;
  for (const settings::Key& k : settings::Keys()) {
    EXPECT_FALSE(declared.contains(k.name.toUpper())) << qPrintable(k.name) << " declared twice";
    declared.insert(k.name.toUpper());
  }
  QSet<QString> tested;
  for (const Reader& r : kReaders) tested.insert(r.name);
  EXPECT_EQ(declared, tested) << "a key is read without a declaration, or declared and never read";

  AppFolder app;
  // A file without the keys: each reader gives the declared default.
  WriteIniValue("DB", "OTHER", "x");
  for (const Reader& r : kReaders) EXPECT_EQ(r.read().toStdString(), Fallback(r.name).toStdString()) << r.name;
  // Each key set on its own: its reader, and only its reader, sees it.
  for (const Reader& set : kReaders) {
    WriteIniValue("DB", set.name, set.stored);
    for (const Reader& r : kReaders)
      EXPECT_EQ(r.read().toStdString(), (&r == &set ? QString(set.stored) : Fallback(r.name)).toStdString()) << set.name << " set, " << r.name << " read";
    WriteIniValue("DB", set.name, "");
  }
}

// The README's tables of section [DB] list the keys the program reads, with
// their defaults where the table gives one as a value.
TEST(SettingsKeys, TheReadmeListsEveryKeyWithItsDefault) {
  QFile f(QStringLiteral(SELVO_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString readme = QString::fromUtf8(f.readAll());
  const qsizetype from = readme.indexOf("\n## Settings");
  ASSERT_GE(from, 0);
  const QString section = readme.mid(from, readme.indexOf("\n## ", from + 1) - from);
  static const QRegularExpression row(R"(^\| `([A-Z]+)` \|.*\|([^|]*)\|$)",
                                      QRegularExpression::MultilineOption);
  QSet<QString> listed;
  for (auto it = row.globalMatch(section); it.hasNext();) {
    const auto m = it.next();
    const QString name = m.captured(1);
    listed.insert(name);
    QString given = m.captured(2).trimmed();
    if (given == "empty") given.clear();
    given.remove(u'`');
    if (given.contains(u' ')) continue;  // told in words
    EXPECT_EQ(given.toStdString(), Fallback(name).toStdString()) << qPrintable(name);
  }
  QSet<QString> declared;
  for (const settings::Key& k : settings::Keys()) declared.insert(k.name);
  EXPECT_EQ(listed, declared);
}
