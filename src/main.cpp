// The program entry: KovantaSelvo.
#include "Startup.h"
#include "platform/Translations.h"
#include "untGeneral.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  DisableCoreDumps();
  // Kept before the GUI library removes the options it understands.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  EnsureRuntimeFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KovantaSelvo"));
  InstallTurkishQtTexts();
  SetCommandLine(arguments);
  return RunProgramBlock();
}
