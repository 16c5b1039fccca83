#include "exchange/EfaturaLookup.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/JsonHelpers.h"
#include "exchange/MessageFileIo.h"
#include "exchange/MessageFiles.h"
#include "exchange/WinHttpRequestUnit.h"
#include "platform/Database.h"
#include "platform/FileLayer.h"
#include "platform/TextFile1254.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <optional>

namespace exchange {

namespace {

const QString kLoginPath = QStringLiteral("/api/User");
const QString kUserQueryPath = QStringLiteral("/api/EFatura/EFaturaUser?identifier=");
const QString kEmptyReply = QStringLiteral("Efatura Kullanıcı Sorgusunun Cevabı Boş.");
const QString kLoginReplyUnreadable = QStringLiteral("Efatura Giriş Cevabı Okunamadı.");

QString JsonString(const QString& text) {
  return QString::fromStdString(ordered_json(text.toStdString()).dump());
}

// A member's value as the lookup uses it: its text form without quotes.
QString PlainValue(const ordered_json& value) { return RemoveQuotes(JsonValueText(value)); }

// Control characters become blanks, so a field can never end a record or
// start another; a character outside the basic plane counts as one '?', as
// code page 1254 writes it, so the fixed widths hold.
QString OneLineField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.append(u'?');
      ++i;
    } else if (c.category() == QChar::Other_Control || c.isSurrogate()) {
      out.append(c.category() == QChar::Other_Control ? u' ' : u'?');
    } else {
      out.append(c);
    }
  }
  return out;
}

}  // namespace

QString EfaturaService::LoginUrl() const {
  return QStringLiteral("http://%1:%2").arg(host).arg(port) + kLoginPath;
}

QString EfaturaService::UserQueryUrl(const QString& vergiNo) const {
  // The tax number is only ever a value of the query, never part of the path.
  return QStringLiteral("http://%1:%2").arg(host).arg(port) + kUserQueryPath +
         QString::fromLatin1(QUrl::toPercentEncoding(vergiNo));
}

QString EfaturaService::LoginBody() const {
  return QStringLiteral("{\"kod\": ") + JsonString(kod) + QStringLiteral(", \"sifre\": ") + JsonString(sifre) +
         u'}';
}

QStringList EfaturaService::Secrets() const {
  QString quoted = JsonString(sifre);
  return {sifre, quoted.mid(1, quoted.size() - 2)};
}

EfaturaService EfaturaServiceFromSettings() {
  EfaturaService s;
  s.host = settings::EfatHost();
  s.port = settings::EfatPort();
  s.kod = settings::EfatKullanici();
  s.sifre = settings::EfatSifre();
  return s;
}

QString GetEfaturaToken(const EfaturaService& service, HttpSession* session) {
  QString error, response;
  int status = 0;
  const auto reply = HttpJsonRequest(service.LoginUrl(), service.LoginBody(), QStringLiteral("POST"), QString(),
                                     error, response, true, service.timeoutSec, service.Secrets(), session, &status);
  if (!error.isEmpty()) {
    // A reply's body is never shown: only that it came, and its status.
    if (status == 200) return QStringLiteral("Hata : ") + kLoginReplyUnreadable;
    if (status != 0) return QStringLiteral("Hata : ") + kLoginRefused + QString::number(status);
    return QStringLiteral("Hata : ") + error;  // no reply: time-out or connection error
  }
  // The token is the reply's third member, whatever its name.
  if (!reply || !reply->is_object() || reply->size() < 3)
    return QStringLiteral("Hata : ") + kLoginReplyUnreadable;
  const auto& members = reply->get_ref<const ordered_json::object_t&>();
  const QString token = RemoveQuotes(JsonValueText((members.begin() + 2)->second));
  // A token with a control character (a CR LF would add request headers) is
  // no token.
  if (HasControlCharacters(token)) return QStringLiteral("Hata : ") + kLoginReplyUnreadable;
  return token;
}

EfaturaQuery QueryEfaturaUsers(const EfaturaService& service, const QString& vergiNo, const QString& token,
                               HttpSession* session) {
  EfaturaQuery result;
  if (vergiNo.size() < 10) return result;
  result.requested = true;
  QString response;
  const auto reply = HttpJsonRequest(service.UserQueryUrl(vergiNo), QString(), QStringLiteral("GET"), token,
                                     result.error, response, true, service.timeoutSec, service.Secrets(), session);
  if (!result.error.isEmpty()) return result;
  // An empty reply says nothing about the tax number: a failed query, as
  // when no reply came at all.
  if (!reply && response.isEmpty()) {
    result.error = kEmptyReply;
    return result;
  }

  const QString wrongShape = QStringLiteral("Efatura Kullanıcı Cevabı Okunamadı. Vergi No : ") + vergiNo;
  if (!reply || !reply->is_object() || reply->empty()) throw EfaturaReplyError(wrongShape.toStdString());
  const ordered_json& users = reply->get_ref<const ordered_json::object_t&>().begin()->second;
  if (!users.is_array()) throw EfaturaReplyError(wrongShape.toStdString());
  for (const ordered_json& user : users) {
    const JsonMember* alias = FindPairByName(user, QStringLiteral("alias"));
    const JsonMember* identifier = FindPairByName(user, QStringLiteral("identifier"));
    const JsonMember* title = FindPairByName(user, QStringLiteral("title"));
    if (!alias || !identifier || !title) throw EfaturaReplyError(wrongShape.toStdString());
    result.users.emplace_back(PlainValue(alias->second), PlainValue(identifier->second),
                              FixTurkishText(PlainValue(title->second)));
  }
  return result;
}

QString EfaturaRecord(const TEfaturaUser& user) {
  return SpacePadRight(OneLineField(user.Identifer()), 20) +
         SpacePadRight(OneLineField(user.Title()).left(150), 255) +
         SpacePadRight(OneLineField(user.Alias()).left(150), 255);
}

namespace {

// Bytes of the tax number file read at a time.
constexpr qsizetype kTaxNumberChunkBytes = 64 * 1024;
// The least time between two progress texts.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Records encoded and written at a time (about half a megabyte).
constexpr qsizetype kRecordsPerWrite = 1000;

// Splits units (bytes or UTF-16 code units) into lines at CR LF, a lone CR
// or a lone LF, keeping each line's first 20 units.
template <typename Unit, typename Line, typename End>
class TaxNumberLines {
 public:
  explicit TaxNumberLines(End end) : end_(std::move(end)) {}
  void feed(const Unit* p, const Unit* e) {
    for (; p != e; ++p) {
      const Unit c = *p;
      if (afterCr_) {
        afterCr_ = false;
        if (c == Unit('\n')) continue;
      }
      if (c == Unit('\r') || c == Unit('\n')) {
        end_(line_);
        line_.resize(0);  // keeps the buffer
        inLine_ = false;
        afterCr_ = c == Unit('\r');
      } else {
        inLine_ = true;
        if (line_.size() < 20) line_.push_back(c);
      }
    }
  }
  // The last line, when the file does not end with a line end.
  void finish() {
    if (inLine_) end_(line_);
  }

 private:
  End end_;
  Line line_;
  bool inLine_ = false;
  bool afterCr_ = false;
};

}  // namespace

qint64 ForEachTaxNumberLine(const QString& path, const std::function<void(const QString&)>& take) {
  DataFileReader file(path);
  qint64 count = 0;
  QByteArray piece;
  bool more = file.readMore(piece, kTaxNumberChunkBytes);
  // The byte-order mark is chosen from the file's first three bytes.
  while (more && piece.size() < 3) more = file.readMore(piece, kTaxNumberChunkBytes);
  // UTF-8 or UTF-16 through a decoder (a code unit cut between two pieces
  // waits for the next), else every byte is a 1254 character, decoded only
  // where a tax number may stand.
  std::optional<QStringDecoder> decoder = textfile::decoderForMark(piece);
  const auto endBytes = [&](const QByteArray& line) {
    const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; });
    take(ascii ? QString::fromLatin1(line) : textfile::decode1254(line));
    ++count;
  };
  const auto endUnits = [&](const std::u16string& line) {
    take(QString::fromStdU16String(line));
    ++count;
  };
  TaxNumberLines<char, QByteArray, decltype(endBytes)> bytes(endBytes);
  TaxNumberLines<char16_t, std::u16string, decltype(endUnits)> units(endUnits);
  while (!piece.isEmpty()) {
    if (!decoder) {
      bytes.feed(piece.constData(), piece.constData() + piece.size());
    } else {
      const QString text = decoder->decode(piece);
      const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
      units.feed(p, p + text.size());
    }
    piece.clear();
    if (more) more = file.readMore(piece, kTaxNumberChunkBytes);
  }
  bytes.finish();
  units.finish();
  return count;
}

namespace {

bool SkippedTaxNumber(const QString& vergiNo, const QString& previous) {
  return vergiNo.isEmpty() || vergiNo == QLatin1String("11111111111") || vergiNo == QLatin1String("22222222222") ||
         vergiNo == previous;
}

struct LookupStopped {
  QString text;
};

}  // namespace

QString EfaturaRecordsTooLargeText(qint64 maxBytes) {
  return QStringLiteral("Hata : Efatura Kullanıcı Kayıtları %1 MB Sınırını Aşıyor; Liste Aktarılmadı.")
      .arg(maxBytes / (1024 * 1024));
}

QString EfaturaUnaskedText(qint64 unasked, qint64 total) {
  return QStringLiteral("Uyarı : %1 Vergi Numarasından %2 Tanesi Sorgulanamadı; Efatura Listesi Eksik Aktarıldı.")
      .arg(total)
      .arg(unasked);
}

QString ImportEfaturaFile(const ImportCall& import, const QString& dataFolder,
                          const std::function<void(const QString&)>& status, const EfaturaService& service) {
  const auto show = [&](const QString& text) {
    if (status) status(text);
  };
  const QString fileName = WithTrailingSeparator(dataFolder) + kEfaturaFile;
  switch (DataFileStateOf(fileName)) {
    case DataFileState::Missing: return kEfaturaMissing;
    case DataFileState::Refused: return NotARegularFileText(kEfaturaFile);
    case DataFileState::Regular: break;
  }

  show(kEfaturaQuerying);
  using Clock = std::chrono::steady_clock;
  // A request that took longer than this tells of a service that will not
  // answer the rest in time either.
  const auto slow = std::chrono::milliseconds((qint64(std::max(service.timeoutSec, 0)) * 1000 + 500) / 4);
  qint64 asked = 0, failed = 0, unasked = 0;
  try {
    // Begun before the list is read: a list delivered again meanwhile is
    // not overwritten.
    files::Replacement rewritten(fileName);
    const qint64 lineCount = ForEachTaxNumberLine(fileName, [](const QString&) {});
    HttpSession session;
    const auto deadline = Clock::now() + service.lookupDeadline;
    session.SetDeadline(deadline);
    auto began = Clock::now();
    const QString token = GetEfaturaToken(service, &session);
    if (token.startsWith(QLatin1String("Hata"))) {
      show(kEfaturaProgress);
      return token;  // the file stays as delivered
    }
    const QString n = QString::number(lineCount);
    show(kEfaturaQuerying + QStringLiteral(" 1 / ") + n);
    QString previous, lastError, givenUpBy;
    bool givenUp = Clock::now() - began > slow;
    if (givenUp) givenUpBy = kEfaturaSlowServiceText;
    qint64 i = 0;
    auto lastShown = Clock::now();
    ForEachTaxNumberLine(fileName, [&](const QString& line) {
      // Every fifty lines, but no more often than the window can show it:
      // a long list read in moments must not flood the status line.
      if (i++ % 50 == 0 && (i == 1 || Clock::now() - lastShown >= kProgressInterval)) {
        show(kEfaturaQuerying + u' ' + QString::number(i - 1) + QStringLiteral(" / ") + n);
        lastShown = Clock::now();
      }
      const QString vergiNo = TrimControl(line);
      if (SkippedTaxNumber(vergiNo, previous)) return;
      previous = vergiNo;
      if (vergiNo.size() < 10) return;  // never asked, as the service knows no such number
      if (!givenUp && Clock::now() >= deadline) {
        givenUp = true;
        givenUpBy = kHttpTimeoutText;
      }
      if (givenUp) {
        ++unasked;
        return;
      }
      began = Clock::now();
      const EfaturaQuery query = QueryEfaturaUsers(service, vergiNo, token, &session);
      ++asked;
      if (!query.error.isEmpty()) {
        ++failed;
        lastError = query.error;
      }
      // Written in groups of records, so neither a reply's records nor the
      // file's are ever held whole.
      QString group;
      const auto write = [&] {
        const QByteArray bytes = textfile::encode1254(group);
        group.clear();
        if (rewritten.size() + bytes.size() > service.maxFileBytes)
          throw LookupStopped{EfaturaRecordsTooLargeText(service.maxFileBytes)};
        rewritten.append(bytes);
      };
      for (qsizetype u = 0; u < qsizetype(query.users.size()); ++u) {
        group += EfaturaRecord(query.users[u]) + QStringLiteral("\r\n");
        if (u % kRecordsPerWrite == kRecordsPerWrite - 1) write();
      }
      if (!group.isEmpty()) write();
      // A service that let one request time out, or took a quarter of the
      // time-out for it, would do so for each of the rest: they are given up.
      if (query.error == kHttpTimeoutText || Clock::now() - began > slow) {
        givenUp = true;
        givenUpBy = query.error == kHttpTimeoutText ? kHttpTimeoutText : kEfaturaSlowServiceText;
      }
    });
    show(kEfaturaProgress);
    // A failed query cannot be told from a tax number without users; when
    // none answered, the delivered list is kept for the next pass.
    if (failed == asked && (asked > 0 || unasked > 0))
      return kEfaturaAllFailed + (lastError.isEmpty() ? givenUpBy : lastError);
    // Renamed over the delivered list: a failed write keeps it.
    rewritten.commit();
  } catch (const LookupStopped& stop) {
    show(kEfaturaProgress);
    return stop.text;
  } catch (const std::exception& e) {
    show(kEfaturaProgress);
    return QStringLiteral("Hata : ") + QString::fromUtf8(e.what());
  }
  try {
    import(fileName, 274);
  } catch (const db::DbError& e) {
    return ImportOutcomeText(e.text());
  } catch (const std::exception& e) {
    return ImportOutcomeText(QString::fromUtf8(e.what()));
  }
  // The list is incomplete: the shop is told how much of it.
  if (failed + unasked > 0) return EfaturaUnaskedText(failed + unasked, asked + unasked);
  return {};
}

QString EfaturaKullaniciSorgula(db::Connection& conn, const QString& dataFolder,
                                const std::function<void(const QString&)>& status, const EfaturaService& service) {
  return ImportEfaturaFile(ServerImport(conn), dataFolder, status, service);
}

}  // namespace exchange
