#pragma once

#include <string_view>

#include "ui/log_display.h"
#include "ui/controls.h"

namespace kvelt {

// List 1022 "Протокол обмена." as the protocol log shows its lines there.
class ProtocolListSink : public LogListSink {
public:
    explicit ProtocolListSink(Controls& controls) : controls_(controls) {}

    void clearList() override { controls_.clearList(ProtocolList); }
    void addLine(std::string_view line) override { controls_.addLine(ProtocolList, line); }

private:
    Controls& controls_;
};

}  // namespace kvelt
