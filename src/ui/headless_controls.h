#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"

namespace kvelt {

// The window's controls held in memory, for kvelt-cli and the tests. They behave as the
// dialog's controls do: setting an edit text raises textChanged at once (even when the text
// stays the same), list 1023 keeps its lines sorted as text, every other list and the combo
// boxes keep the order added, nothing set by the program raises any other notification.
// The operator's actions (typing, leaving a field, clicking, choosing a line) are separate
// calls that raise the notifications the real controls would.
class HeadlessControls : public Controls {
public:
    using MessageHandler = std::function<void(std::string_view text)>;

    HeadlessControls();

    // Controls
    void setEvents(ControlEvents* events) override { events_ = events; }
    std::string text(ControlId id) const override;
    void setText(ControlId id, std::string_view text) override;
    void clearList(ControlId id) override;
    void addLine(ControlId id, std::string_view line) override;
    int lineCount(ControlId id) const override;
    std::string line(ControlId id, int index) const override;
    int selectedLine(ControlId id) const override;
    void selectLine(ControlId id, int index) override;
    void showLastLine(ControlId) override {}
    int selectedIndex(ControlId id) const override;
    void setSelectedIndex(ControlId id, int index) override;
    int itemCount(ControlId id) const override;
    std::string itemText(ControlId id, int index) const override;
    bool isChecked(ControlId id) const override;
    void setChecked(ControlId id, bool checked) override;
    bool isEnabled(ControlId id) const override;
    void setEnabled(ControlId id, bool enabled) override;
    void setFocus(ControlId id) override { focused_ = id; }
    void progressRange(int& low, int& high) const override;
    void setProgressPosition(int position) override;
    void stepProgress(int delta) override;
    void showMessage(std::string_view text) override;
    bool askYesNo(std::string_view text) override;
    bool browseFolder(std::string& chosenFolder) override;
    bool chooseFile(std::string_view startFolder, std::string& chosenFile) override;
    void closeWindow(CloseResult result) override;

    // The operator's actions.
    void type(ControlId id, std::string_view text) { setText(id, text); }  // raises textChanged
    void leave(ControlId id);                          // focusLost
    void click(ControlId id);                          // a check box toggles first, then clicked
    void chooseLine(ControlId id, int index);          // selects, then selectionChanged
    void doubleClickLine(ControlId id, int index);     // selects, then doubleClicked
    void chooseItem(ControlId id, int index) { setSelectedIndex(id, index); }

    // What the dialogs answer (paths in the file system's encoding). A folder or file left
    // unset means the operator cancels.
    void setYesNoAnswer(bool yes) { yesNoAnswer_ = yes; }
    void setFolderAnswer(std::optional<std::string> folder) { folderAnswer_ = std::move(folder); }
    void setFileAnswer(std::optional<std::string> file) { fileAnswer_ = std::move(file); }

    // Every message box and question goes to this handler too (kvelt-cli prints them).
    void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }

    // What the program showed and asked, in order; code page 1251.
    const std::vector<std::string>& messages() const { return messages_; }
    const std::vector<std::string>& questions() const { return questions_; }
    const std::vector<std::string>& fileDialogStartFolders() const { return fileStartFolders_; }
    void forgetMessages() {
        messages_.clear();
        questions_.clear();
    }

    int progressPosition() const { return progress_; }
    // The control the program gave the keyboard focus last, if any.
    std::optional<ControlId> focusedControl() const { return focused_; }
    std::optional<CloseResult> closeResult() const { return closeResult_; }

    // All lines of a list, in their order.
    std::vector<std::string> lines(ControlId id) const;

private:
    struct ListBox {
        std::vector<std::string> lines;
        int selected = -1;
    };
    struct ComboBox {
        std::vector<std::string> items;
        int selected = -1;
    };

    ControlEvents* events_ = nullptr;
    std::map<ControlId, std::string> texts_;
    std::map<ControlId, ListBox> lists_;
    std::map<ControlId, ComboBox> combos_;
    std::map<ControlId, bool> checks_;
    std::map<ControlId, bool> disabled_;
    int progress_ = 0;
    std::optional<ControlId> focused_;

    bool yesNoAnswer_ = false;
    std::optional<std::string> folderAnswer_;
    std::optional<std::string> fileAnswer_;
    MessageHandler messageHandler_;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
    std::vector<std::string> fileStartFolders_;
    std::optional<CloseResult> closeResult_;
};

}  // namespace kvelt
