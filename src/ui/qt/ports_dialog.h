#pragma once

#include <array>
#include <string>

#include <QDialog>

#include "link/port_resolution.h"

class QAction;
class QComboBox;
class QLabel;
class QTableWidget;

namespace kvelt {

class FileOps;
class MainDialog;

// "Порты": the serial devices found (device, driver, whether this user may open it, who
// holds it, by-id name), as kvelt-cli ports lists them, and for each of COM1..COM4 the
// device it is to mean: the default order, a device found, or a typed path or
// tcp:HOST:PORT. The lines of the ports file that do not count are named above the entries.
// OK saves the devices in the ports file, keeping the rest of it;
// a port that cannot be stored or a failed save is told, and the dialog stays open.
class PortsDialog : public QDialog {
public:
    PortsDialog(const PortResolver& resolver, FileOps& files, std::string portsFile, QWidget* parent = nullptr);

    QTableWidget* deviceList() const { return devices_; }
    // The entry of COM1..COM4 (index 0..3).
    QComboBox* entry(int index) const { return entries_[static_cast<std::size_t>(index)]; }

    void accept() override;

private:
    const PortResolver& resolver_;
    FileOps& files_;
    std::string portsFile_;
    QTableWidget* devices_ = nullptr;
    std::array<QComboBox*, PortNameCount> entries_{};
};

// The window's side of the port names: each item of the port box (1000) tells in its tool
// tip which device it means, and the box itself the meaning of its current item; they are
// taken each time the box shows a tool tip or opens its list (devices come and go) and after
// the ports dialog saves. The context-menu item "Порты…" opens that dialog.
class PortNamesInWindow : public QObject {
public:
    PortNamesInWindow(MainDialog& dialog, const PortResolver& resolver, FileOps& files, std::string portsFile);

    QAction* portsAction() const { return action_; }
    void openPortsDialog();
    void showMeanings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrentMeaning();

    MainDialog& dialog_;
    const PortResolver& resolver_;
    FileOps& files_;
    std::string portsFile_;
    QComboBox* combo_ = nullptr;
    QWidget* popup_ = nullptr;
    QAction* action_ = nullptr;
};

}  // namespace kvelt
