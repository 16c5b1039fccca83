// The program entry: KovantaSelvo.
#include "Startup.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KovantaSelvo"));
  return RunProgramBlock();
}
