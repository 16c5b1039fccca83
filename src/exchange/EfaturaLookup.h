#pragma once
// The e-invoice user lookup: logs in at the e-invoice web service, asks it
// for the users of every tax number of EFATVNO.DAT, rewrites the file with
// one fixed-width record per user (code page 1254) and has the database
// import it with file type 274.
#include "exchange/ImportTriggers.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

class HttpSession;

namespace db {
class Connection;
}

namespace exchange {

struct EfaturaService {
  QString host = settings::kEfatHostDefault;
  int port = settings::kEfatPortDefault;
  QString kod = settings::kEfatKullaniciDefault;
  QString sifre = settings::kEfatSifreDefault;
  int timeoutSec = 60;  // each request
  // The whole lookup of one file, login included: past it, and after the
  // first request that timed out or took more than a quarter of timeoutSec
  // (the login too), the remaining tax numbers are given up, so a stalled
  // or slow service holds the other imports for about a minute and a
  // quarter at most.
  std::chrono::milliseconds lookupDeadline = std::chrono::minutes(10);
  // The most one lookup may write (records of 532 bytes: about 500,000
  // users, far more than the customers of any shop); past it the lookup
  // ends, the delivered list stays and nothing is imported.
  qint64 maxFileBytes = qint64(256) * 1024 * 1024;

  QString LoginUrl() const;
  QString UserQueryUrl(const QString& vergiNo) const;
  // {"kod": "...", "sifre": "..."}, the values written as JSON strings.
  QString LoginBody() const;
  // Texts never shown in an error text: the password, as typed and as the
  // login body carries it.
  QStringList Secrets() const;
};
// The service as the settings file says, each missing key at its default.
EfaturaService EfaturaServiceFromSettings();

class TEfaturaUser {
 public:
  TEfaturaUser(const QString& aAlias, const QString& aIdentifer, const QString& aTitle)
      : FTitle(aTitle), FIdentifer(aIdentifer), FAlias(aAlias) {}
  const QString& Alias() const { return FAlias; }
  const QString& Identifer() const { return FIdentifer; }
  const QString& Title() const { return FTitle; }

 private:
  QString FTitle;      // Turkish letters repaired
  QString FIdentifer;  // the tax number the service gives
  QString FAlias;      // e-invoice mailbox label
};

// A user-query reply that is not shaped as the service promises.
struct EfaturaReplyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bearer token, or "Hata : " and the reason. A refused login is told by
// its status code and a text of this program's own, never by the reply's
// body (a service may echo the login there). Requests go through the
// session when given.
QString GetEfaturaToken(const EfaturaService& service, HttpSession* session = nullptr);
inline const QString kLoginRefused = QStringLiteral("Efatura Girişi Reddedildi. Durum Kodu : ");

struct EfaturaQuery {
  std::vector<TEfaturaUser> users;
  bool requested = false;  // false for a tax number under 10 characters
  QString error;           // the request's error text; empty when it answered
};
// The users of one tax number. Throws EfaturaReplyError for a reply of the
// wrong shape.
EfaturaQuery QueryEfaturaUsers(const EfaturaService& service, const QString& vergiNo, const QString& token,
                               HttpSession* session = nullptr);

// One record of the rewritten file: tax number (20), title (255) and alias
// (255); control characters inside a field become blanks.
QString EfaturaRecord(const TEfaturaUser& user);

inline const QString kEfaturaMissing = QStringLiteral("EFatura Dosyası Bulunamadı.");
inline const QString kEfaturaQuerying = QStringLiteral("Efatura Kullanıcıları Sorgulanıyor...");
inline const QString kEfaturaProgress = QStringLiteral("EFatura Bilgileri Aktarılıyor...");
inline const QString kEfaturaAllFailed =
    QStringLiteral("Hata : Efatura Kullanıcı Sorgularının Hiçbiri Cevaplanmadı. Son Hata : ");
// Why the rest of a list was given up after a request that took more than a
// quarter of its time-out.
inline const QString kEfaturaSlowServiceText = QStringLiteral("Efatura Servisi Çok Yavaş Cevap Veriyor.");
// The lookup wrote more than maxBytes: "Hata : ..." naming the limit in MB.
// Each line's first 20 characters (where the tax number stands) of the tax
// number file, in order, read piece by piece in flat memory with the data
// files' rules (DataFileReader): a byte-order mark chooses UTF-8 or UTF-16,
// else 1254; lines end at CR LF, a lone CR or a lone LF, and a final line
// end gives no extra empty line. Returns the number of lines; throws
// DataFileError.
qint64 ForEachTaxNumberLine(const QString& path, const std::function<void(const QString&)>& take);

QString EfaturaRecordsTooLargeText(qint64 maxBytes);
// The result of a lookup that imported what it got while `unasked` of its
// `total` tax numbers were given up or failed: "Uyarı : ...".
QString EfaturaUnaskedText(qint64 unasked, qint64 total);

// The whole pass, over one HTTP session (one keep-alive connection); returns
// the result text (empty on success). The list is read line by line and the
// records are written to the new file as they come (memory does not grow
// with either). When the login fails, every user query failed (given-up
// ones too), a reply is of the wrong shape, the records pass
// maxFileBytes or the list was delivered again meanwhile, the delivered
// file stays and nothing is imported. When some tax numbers were answered
// and others failed or were given up, what came is imported and the result
// says how many could not be asked (EfaturaUnaskedText).
QString ImportEfaturaFile(const ImportCall& import, const QString& dataFolder,
                          const std::function<void(const QString&)>& status, const EfaturaService& service);

// The pass as the data timer runs it: the import through the connection.
// The service is read from the settings file where the pass is started.
QString EfaturaKullaniciSorgula(db::Connection& conn, const QString& dataFolder,
                                const std::function<void(const QString&)>& status, const EfaturaService& service);

}  // namespace exchange
