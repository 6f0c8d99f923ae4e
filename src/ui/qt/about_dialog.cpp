#include "ui/qt/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "ui/qt/dialog_layout.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/program_icon.h"

namespace kvelt {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setFont(dialogFont());
    DialogUnits units(font());
    setWindowTitle(QString::fromStdString(aboutCaption()));
    // A box of fixed size: a title and a close button, nothing to maximise or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(units.toPixelsX(AboutWidth), units.toPixelsY(AboutHeight));

    auto* icon = new QLabel(this);
    QRect iconRect = units.toPixels(AboutIconRect);
    icon->setGeometry(iconRect);
    icon->setPixmap(programIcon().pixmap(iconRect.size()));
    icon->setObjectName(QStringLiteral("aboutIcon"));

    auto* text = new QLabel(QString::fromStdString(aboutText()), this);
    // Never narrower or lower than its text at the font in use.
    QRect textRect = units.toPixels(AboutTextRect);
    textRect.setSize(textRect.size().expandedTo(text->sizeHint()));
    text->setGeometry(textRect);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.toPixels(AboutOkRect));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kvelt
