/*
 * Keeps the controls' state in one map per kind, keyed by ControlId, and raises notifications
 * through events_ when one is set. An id without an entry reads as empty text, no lines, no
 * selection, unchecked and enabled, so the getters never add entries while the setters create them
 * on first use. The operator's actions first change the state through the same setters and then
 * notify, so a handler that reads the control back sees the new state. Dialogs answer at once from
 * values set beforehand and record what they were asked.
 */
#include "ui/headless_controls.h"

#include <algorithm>

#include "ui/list_order.h"

namespace kvelt {

namespace {

constexpr int ProgressLow = 0;
constexpr int ProgressHigh = 100;

// List box 1023 sorts its lines as text, byte by byte; every other list keeps the order added.
bool isSortedList(ControlId id) { return id == MeterList; }

bool lessAsText(const std::string& a, const std::string& b) { return sortsBeforeAsText(a, b); }

}  // namespace

// Both combo boxes start with items but no selection, so takeChosenLine stops with its message
// until an index is set for each.
HeadlessControls::HeadlessControls() {
    combos_[PortCombo].items = {"COM1", "COM2", "COM3", "COM4"};
    combos_[SpeedCombo].items = {"9600", "19200", "115200"};
}

std::string HeadlessControls::text(ControlId id) const {
    auto found = texts_.find(id);
    return found == texts_.end() ? std::string() : found->second;
}

// The text is stored before the notification, so a handler can read it back. A handler that sets
// the same control's text again comes back in here before the first call returns.
void HeadlessControls::setText(ControlId id, std::string_view text) {
    texts_[id] = std::string(text);
    if (events_) events_->textChanged(id);
}

// A fresh ListBox drops the selection together with the lines.
void HeadlessControls::clearList(ControlId id) { lists_[id] = ListBox{}; }

void HeadlessControls::addLine(ControlId id, std::string_view line) {
    ListBox& list = lists_[id];
    std::string added(line);
    if (!isSortedList(id)) {
        list.lines.push_back(std::move(added));
        return;
    }
    // The upper bound puts a line equal to existing ones after them. In a list of "20" and "30",
    // adding "10" gives index 0.
    auto place = std::upper_bound(list.lines.begin(), list.lines.end(), added, lessAsText);
    // Taken before the insertion, which may invalidate the iterator. With "30" selected at 1,
    // inserting at index 0 moves the selection to 2.
    int index = static_cast<int>(place - list.lines.begin());
    list.lines.insert(place, std::move(added));
    // The selection stays on the line it was on.
    if (list.selected >= index) ++list.selected;
}

int HeadlessControls::lineCount(ControlId id) const {
    auto found = lists_.find(id);
    return found == lists_.end() ? 0 : static_cast<int>(found->second.lines.size());
}

std::string HeadlessControls::line(ControlId id, int index) const {
    auto found = lists_.find(id);
    if (found == lists_.end() || index < 0 ||
        index >= static_cast<int>(found->second.lines.size()))
        return {};
    return found->second.lines[static_cast<std::size_t>(index)];
}

std::vector<std::string> HeadlessControls::lines(ControlId id) const {
    auto found = lists_.find(id);
    return found == lists_.end() ? std::vector<std::string>{} : found->second.lines;
}

int HeadlessControls::selectedLine(ControlId id) const {
    auto found = lists_.find(id);
    return found == lists_.end() ? -1 : found->second.selected;
}

void HeadlessControls::selectLine(ControlId id, int index) {
    ListBox& list = lists_[id];
    // An index outside the list takes the selection away, as the dialog's list boxes do.
    list.selected = index >= 0 && index < static_cast<int>(list.lines.size()) ? index : -1;
}

int HeadlessControls::selectedIndex(ControlId id) const {
    auto found = combos_.find(id);
    return found == combos_.end() ? -1 : found->second.selected;
}

// Like selectLine, takes the selection away for an index out of range; a combo box without items
// therefore stays at -1.
void HeadlessControls::setSelectedIndex(ControlId id, int index) {
    ComboBox& combo = combos_[id];
    combo.selected = index >= 0 && index < static_cast<int>(combo.items.size()) ? index : -1;
}

int HeadlessControls::itemCount(ControlId id) const {
    auto found = combos_.find(id);
    return found == combos_.end() ? 0 : static_cast<int>(found->second.items.size());
}

std::string HeadlessControls::itemText(ControlId id, int index) const {
    auto found = combos_.find(id);
    if (found == combos_.end() || index < 0 ||
        index >= static_cast<int>(found->second.items.size()))
        return {};
    return found->second.items[static_cast<std::size_t>(index)];
}

bool HeadlessControls::isChecked(ControlId id) const {
    auto found = checks_.find(id);
    return found != checks_.end() && found->second;
}

void HeadlessControls::setChecked(ControlId id, bool checked) { checks_[id] = checked; }

// The map holds the disabled state, so that a control nobody has touched counts as enabled.
bool HeadlessControls::isEnabled(ControlId id) const {
    auto found = disabled_.find(id);
    return found == disabled_.end() || !found->second;
}

void HeadlessControls::setEnabled(ControlId id, bool enabled) { disabled_[id] = !enabled; }

void HeadlessControls::progressRange(int& low, int& high) const {
    low = ProgressLow;
    high = ProgressHigh;
}

void HeadlessControls::setProgressPosition(int position) {
    progress_ = std::clamp(position, ProgressLow, ProgressHigh);
}

// The position stops at the ends of the range. A scan that starts at 0 and steps by 1 for each of
// 99 modem numbers ends at 99.
void HeadlessControls::stepProgress(int delta) {
    progress_ = std::clamp(progress_ + delta, ProgressLow, ProgressHigh);
}

// Recorded before the handler runs, so a handler that looks at messages() finds this text as the
// last one.
void HeadlessControls::showMessage(std::string_view text) {
    messages_.emplace_back(text);
    if (messageHandler_) messageHandler_(text);
}

// The same preset answer serves each question until it is changed; without one the answer is no.
bool HeadlessControls::askYesNo(std::string_view text) {
    questions_.emplace_back(text);
    if (messageHandler_) messageHandler_(text);
    return yesNoAnswer_;
}

// On a cancel chosenFolder keeps what the caller had in it.
bool HeadlessControls::browseFolder(std::string& chosenFolder) {
    if (!folderAnswer_) return false;
    chosenFolder = *folderAnswer_;
    return true;
}

// The start folder is recorded even when the operator cancels.
bool HeadlessControls::chooseFile(std::string_view startFolder, std::string& chosenFile) {
    fileStartFolders_.emplace_back(startFolder);
    if (!fileAnswer_) return false;
    chosenFile = *fileAnswer_;
    return true;
}

// Only the result is kept; the controls stay usable afterwards.
void HeadlessControls::closeWindow(CloseResult result) { closeResult_ = result; }

void HeadlessControls::leave(ControlId id) {
    if (events_) events_->focusLost(id);
}

// Only these four ids toggle; any other id just raises clicked and gets no entry in checks_.
void HeadlessControls::click(ControlId id) {
    bool isCheckBox = id == CorrectionCheck || id == ClockModeCheck || id == RatiosCheck ||
                      id == SyncModeCheck;
    if (isCheckBox) checks_[id] = !isChecked(id);
    if (events_) events_->clicked(id);
}

// An index outside the list still raises selectionChanged, with selectedLine at -1 by then.
void HeadlessControls::chooseLine(ControlId id, int index) {
    selectLine(id, index);
    if (events_) events_->selectionChanged(id);
}

void HeadlessControls::doubleClickLine(ControlId id, int index) {
    selectLine(id, index);
    if (events_) events_->doubleClicked(id);
}

}  // namespace kvelt
