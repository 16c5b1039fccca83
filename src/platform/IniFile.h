#pragma once
// Settings file with the rules of the Windows profile calls: section and key
// names match without regard to case; a value read loses the blanks around it
// and one pair of enclosing quotes and is at most 2,047 characters; a write
// creates the file and the section when missing. The file is kept in code
// page 1254 and readable by its owner only (it holds a database password).
#include <QString>
#include <stdexcept>

namespace ini {

struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& defaultValue = QString());

// Throws WriteError("Unable to write to <path>") when the file cannot be written.
void writeValue(const QString& path, const QString& section, const QString& key,
                const QString& value);

}  // namespace ini
