#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"
#include "ui/outcome_view.h"
#include "ui/read_outcome.h"
#include "ui/scan_outcome.h"
#include "ui/view_outcome.h"

namespace kvelt {

// The window logic: opens the window, routes every notification of the controls to its
// handler and closes. Besides the two references it keeps only what the last read or scan
// did; the values behind the controls live in the Workspace.
class WindowController : public ControlEvents {
public:
    WindowController(Workspace& workspace, Controls& controls);

    // The opening steps in their order: reserve the register, take the start folder, load
    // and show the settings, form the register path, apply the enabling, load the register
    // and list its meters. Registers itself as the controls' events receiver.
    void open();

    // The application's end of the window: the register is saved on Ok and on Cancel alike,
    // merged with what other programs saved meanwhile, and the meter list shows the result.
    // The settings are saved only by the commands that save them ("Выход" among them).
    // False when this run's register changes could not be saved.
    bool close(CloseResult result);

    // Notifications of the controls.
    void clicked(ControlId id) override;
    void textChanged(ControlId id) override;
    void focusLost(ControlId id) override;
    void selectionChanged(ControlId id) override;
    void doubleClicked(ControlId id) override;

    // Whether the last read ("Чтение счетчика", a double click on the meter list) or scan ran
    // its poll, whatever the result; false when a message stopped it before, or before any.
    bool lastPollRan() const { return lastPollRan_; }
    // What the last read did (a read that never ran stopped before its line).
    const ReadOutcome& lastRead() const { return lastRead_; }
    // What the last scan, view and rewrite did.
    const ScanOutcome& lastScan() const { return lastScan_; }
    const ViewOutcome& lastView() const { return lastView_; }
    const RewriteOutcome& lastRewrite() const { return lastRewrite_; }

    // Where the outcomes of the reads, views and rewrites are shown besides the controls;
    // none by default (kvelt-cli prints them itself).
    void setOutcomeView(OutcomeView* view) { outcomeView_ = view; }
    OutcomeView* outcomeView() const { return outcomeView_; }

    Workspace& workspace() { return workspace_; }
    Controls& controls() { return controls_; }

private:
    void read();

    Workspace& workspace_;
    Controls& controls_;
    bool lastPollRan_ = false;
    ReadOutcome lastRead_;
    ScanOutcome lastScan_;
    ViewOutcome lastView_;
    RewriteOutcome lastRewrite_;
    OutcomeView* outcomeView_ = nullptr;
};

}  // namespace kvelt
