#pragma once

#include "ui/read_outcome.h"
#include "ui/view_outcome.h"

namespace kvelt {

// What a window shows of a command's outcome beyond the texts the handlers put into its
// controls, taken from the typed outcome alone (the Qt window: where the exchange file went).
class OutcomeView {
public:
    virtual ~OutcomeView() = default;
    // After each read: "Чтение счетчика", a double click on the meter list, a batch's meter.
    virtual void readDone(const ReadOutcome& read) = 0;
    virtual void viewDone(const ViewOutcome& view) = 0;
    virtual void rewriteDone(const RewriteOutcome& rewrite) = 0;
};

}  // namespace kvelt
