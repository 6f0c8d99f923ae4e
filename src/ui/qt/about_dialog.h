#pragma once

#include <QDialog>

namespace kvelt {

// The About box: the program icon, the program's name and version and the default button "OK",
// which closes it. It has no other behaviour.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace kvelt
