#include "exchange/EfaturaLookup.h"

#include "exchange/ImportOutcomeText.h"
#include "exchange/JsonHelpers.h"
#include "exchange/MessageFileIo.h"
#include "exchange/MessageFiles.h"
#include "exchange/WinHttpRequestUnit.h"
#include "platform/Database.h"
#include "platform/TextFile1254.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QUrl>
#include <chrono>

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
  QStringList records;
  try {
    const QStringList lines = textfile::readLines(fileName);
    HttpSession session;
    const auto deadline = std::chrono::steady_clock::now() + service.lookupDeadline;
    session.SetDeadline(deadline);
    const QString token = GetEfaturaToken(service, &session);
    if (token.startsWith(QLatin1String("Hata"))) {
      show(kEfaturaProgress);
      return token;  // the file stays as delivered
    }
    const QString n = QString::number(lines.size());
    show(kEfaturaQuerying + QStringLiteral(" 1 / ") + n);
    QString previous, lastError;
    int asked = 0, failed = 0;
    bool givenUp = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i % 50 == 0) show(kEfaturaQuerying + u' ' + QString::number(i) + QStringLiteral(" / ") + n);
      const QString vergiNo = TrimControl(lines[i].left(20));
      if (vergiNo.isEmpty() || vergiNo == QLatin1String("11111111111") ||
          vergiNo == QLatin1String("22222222222") || vergiNo == previous)
        continue;
      if (vergiNo.size() >= 10 && std::chrono::steady_clock::now() >= deadline) {
        givenUp = true;  // and the rest with it
        break;
      }
      const EfaturaQuery query = QueryEfaturaUsers(service, vergiNo, token, &session);
      if (query.requested) ++asked;
      if (!query.error.isEmpty()) {
        ++failed;
        lastError = query.error;
      }
      for (const TEfaturaUser& user : query.users) records << EfaturaRecord(user);
      previous = vergiNo;
      // A service that let one request time out would let each of the rest
      // do so: they are given up, as failed queries.
      if (query.error == kHttpTimeoutText) {
        givenUp = i + 1 < lines.size();
        break;
      }
    }
    show(kEfaturaProgress);
    // A failed query cannot be told from a tax number without users; when
    // none answered, the delivered list is kept for the next pass.
    if ((asked > 0 || givenUp) && failed == asked)
      return kEfaturaAllFailed + (lastError.isEmpty() ? kHttpTimeoutText : lastError);
    // Written beside it and renamed over it: a failed write keeps the list.
    ReplaceFileContent(fileName, textfile::encode1254(records.isEmpty() ? QString()
                                                                         : records.join(QStringLiteral("\r\n")) +
                                                                               QStringLiteral("\r\n")));
  } catch (const std::exception& e) {
    show(kEfaturaProgress);
    return QStringLiteral("Hata : ") + QString::fromUtf8(e.what());
  }
  try {
    import(fileName, 274);
    return {};
  } catch (const db::DbError& e) {
    return ImportOutcomeText(e.text());
  } catch (const std::exception& e) {
    return ImportOutcomeText(QString::fromUtf8(e.what()));
  }
}

QString EfaturaKullaniciSorgula(db::Connection& conn, const QString& dataFolder,
                                const std::function<void(const QString&)>& status, const EfaturaService& service) {
  return ImportEfaturaFile(ServerImport(conn), dataFolder, status, service);
}

}  // namespace exchange
