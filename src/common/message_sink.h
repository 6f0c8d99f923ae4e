#pragma once

#include <string_view>

namespace kvelt {

// Where the operator's messages go: a message box with one OK button in the window,
// a line on standard error in kvelt-cli, a recorder in tests. Texts are code page 1251.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns when the operator has closed the message.
    virtual void showMessage(std::string_view text) = 0;
};

}  // namespace kvelt
