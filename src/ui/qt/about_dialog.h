#pragma once

#include <QDialog>

namespace kvelt {

// The About box: the program icon, "Tarvel Version 1.0" and the default button "OK",
// which closes it. It has no other behaviour.
class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace kvelt
