#pragma once
// Qt's own texts (the buttons of message boxes and dialogs, the folder
// browser) in Turkish, from Qt's translation catalogue "qtbase_tr".

// Installs the catalogue into the application once; false when it is not
// installed on this machine (the texts then stay English).
bool InstallTurkishQtTexts();
