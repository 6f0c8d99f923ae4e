// The request frames sent to a meter, as they stand before the checksum trailer.

#include "link/requests.h"

#include <cstdio>
#include <cstring>

namespace kvelt {

namespace {

// Room for a frame body: the checksum digits and CR must still fit after it.
constexpr std::size_t BodyRoom = LinkState::RequestSize - 3;

// Writes bytes into the request frame from position; stops at the body's room.
class FrameWriter {
public:
    explicit FrameWriter(LinkState& link) : link_(link) {}

    FrameWriter& put(uint8_t byte) {
        if (length_ < BodyRoom) link_.requestFrame[length_++] = byte;
        return *this;
    }
    FrameWriter& put(std::string_view text) {
        for (char c : text) put(static_cast<uint8_t>(c));
        return *this;
    }
    void finish() { link_.requestLength = static_cast<int32_t>(length_); }

private:
    LinkState& link_;
    std::size_t length_ = 0;
};

// The year with as many digits as it needs, every other number with at least two.
struct DateText {
    char text[80] = {};
    std::string_view view() const { return {text, std::strlen(text)}; }
};

// "(2024-03-05)"
DateText dateField(const BrokenTime& time) {
    DateText out;
    std::snprintf(out.text, sizeof out.text, "(%lld-%02lld-%02d)", time.yearSince1900 + 1900LL,
                  time.month + 1LL, time.dayOfMonth);
    return out;
}

// "(2024-03-05,09:07:03)"
DateText dateTimeField(const BrokenTime& time) {
    DateText out;
    std::snprintf(out.text, sizeof out.text, "(%lld-%02lld-%02d,%02d:%02d:%02d)",
                  time.yearSince1900 + 1900LL, time.month + 1LL, time.dayOfMonth, time.hour,
                  time.minute, time.second);
    return out;
}

}  // namespace

void buildSignOnRequest(LinkState& link, std::string_view modemNumber) {
    FrameWriter(link).put("/?").put(modemNumber).put(Cr).finish();
}

void buildCommandRequest(LinkState& link, std::string_view command) {
    FrameWriter(link).put(Soh).put("R").put(Stx).put(command.substr(0, 3)).put(Etx).finish();
}

void buildProfileRequest(LinkState& link, const BrokenTime& day) {
    FrameWriter(link).put(Soh).put("R").put(Stx).put("2:1").put(dateField(day).view()).put(Etx).finish();
}

void buildClockSetRequest(LinkState& link, const BrokenTime& time) {
    FrameWriter(link)
        .put(Soh)
        .put("W")
        .put(Stx)
        .put("0:3")
        .put(dateTimeField(time).view())
        .put(Etx)
        .finish();
}

void buildBreakRequest(LinkState& link) {
    FrameWriter(link).put(Soh).put("B").put(Etx).finish();
}

}  // namespace kvelt
