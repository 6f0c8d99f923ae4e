#pragma once

#include <QTranslator>

namespace kvelt {

// Qt's own texts (the buttons of message boxes, the file dialogs) in Russian, as every text of
// the window is: installs translator with Qt's Russian translations from where Qt keeps them.
// False, with nothing installed, when they are not there.
bool installRussianQtTexts(QTranslator& translator);

}  // namespace kvelt
