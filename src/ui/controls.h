#pragma once

#include <string>
#include <string_view>

#include "common/message_sink.h"

namespace kvelt {

// The window's controls by their dialog IDs.
enum ControlId : int {
    PortCombo = 1000,
    SpeedCombo = 1001,
    ReadButton = 1002,
    ModemEdit = 1004,
    DepthEdit = 1006,
    CorrectionCheck = 1008,
    MinCorrectionEdit = 1010,
    FolderButton = 1012,
    WorkFolderList = 1013,
    MaxCorrectionEdit = 1014,
    MeterClockList = 1015,
    ActiveImportedList = 1016,
    ActiveExportedList = 1017,
    ReactiveImportedList = 1018,
    ReactiveExportedList = 1019,
    ClockModeCheck = 1020,
    MeterNumberList = 1021,
    ProtocolList = 1022,
    MeterList = 1023,
    ScanButton = 1024,
    KtiEdit = 1025,
    KtuEdit = 1026,
    MkEdit = 1027,
    SerialEdit = 1028,
    ViewButton = 1030,
    ExchangeFileList = 1034,
    RewriteButton = 1035,
    AllMetersButton = 1036,
    RemoveButton = 1037,
    ViewKtiEdit = 1038,
    ViewKtuEdit = 1039,
    ViewMkEdit = 1040,
    ProgressBar = 1041,
    ExitButton = 1044,
    RatiosCheck = 1045,
    MeterCountEdit = 1049,
    LastReadList = 1050,
    ClockDeviationList = 1051,
    SyncModeCheck = 1053,
};

// The notifications the controls raise; the window logic implements them.
class ControlEvents {
public:
    virtual ~ControlEvents() = default;
    virtual void clicked(ControlId id) = 0;
    virtual void textChanged(ControlId id) = 0;
    virtual void focusLost(ControlId id) = 0;
    virtual void selectionChanged(ControlId id) = 0;
    virtual void doubleClicked(ControlId id) = 0;
};

// How the window closes: "Выход" gives Ok, every other way Cancel.
enum class CloseResult { Ok, Cancel };

// What the handlers need of the window. Texts are code page 1251 bytes; implementations
// convert at their edge. Setting an edit field's text raises its textChanged synchronously,
// as typing does; selecting a list line, setting a check state or a combo selection by the
// program raises nothing. List box 1023 keeps its lines sorted as text, every other list
// keeps them in the order added.
class Controls : public MessageSink {
public:
    // The window logic that receives the notifications.
    virtual void setEvents(ControlEvents* events) = 0;

    // Edit fields.
    virtual std::string text(ControlId id) const = 0;
    virtual void setText(ControlId id, std::string_view text) = 0;

    // List boxes. Line indices count from 0; selectedLine gives -1 when none is selected.
    virtual void clearList(ControlId id) = 0;
    virtual void addLine(ControlId id, std::string_view line) = 0;
    virtual int lineCount(ControlId id) const = 0;
    virtual std::string line(ControlId id, int index) const = 0;
    virtual int selectedLine(ControlId id) const = 0;
    virtual void selectLine(ControlId id, int index) = 0;
    // Scrolls the list so that its last line is in view; the selection stays.
    virtual void showLastLine(ControlId id) = 0;

    // Combo boxes; selectedIndex gives -1 when no item is selected.
    virtual int selectedIndex(ControlId id) const = 0;
    virtual void setSelectedIndex(ControlId id, int index) = 0;
    virtual int itemCount(ControlId id) const = 0;
    virtual std::string itemText(ControlId id, int index) const = 0;

    // Check boxes.
    virtual bool isChecked(ControlId id) const = 0;
    virtual void setChecked(ControlId id, bool checked) = 0;

    virtual bool isEnabled(ControlId id) const = 0;
    virtual void setEnabled(ControlId id, bool enabled) = 0;

    // Gives a control the keyboard focus.
    virtual void setFocus(ControlId id) = 0;

    // Progress bar 1041. Implementations keep the window painted while a step is shown.
    virtual void progressRange(int& low, int& high) const = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void stepProgress(int delta) = 0;

    // Message boxes titled with the program's name: showMessage (MessageSink) has one OK
    // button; askYesNo returns true for Yes.
    virtual bool askYesNo(std::string_view text) = 0;

    // The folder browser ("Выбор рабочей папки") and the file-open dialog starting in
    // startFolder. Both return false when the operator cancels. Paths are not texts: they
    // stay in the file system's encoding (UTF-8), as the system calls take them.
    virtual bool browseFolder(std::string& chosenFolder) = 0;
    virtual bool chooseFile(std::string_view startFolder, std::string& chosenFile) = 0;

    // Closes the window with the given result (the handler of "Выход").
    virtual void closeWindow(CloseResult result) = 0;
};

}  // namespace kvelt
