/*
 * Turns the errno of a failed open or lock into a PortFailure, and a PortFailure into the
 * operator's message. diagnoseDeviceFailure picks the cause and looks up the facts that go with it
 * in the device tree and the user database, while networkFailure takes a cause its caller has
 * already settled. PortFailureMemory stands in front of the diagnosis and remembers the holder of
 * one busy device. portFailureText words the result of either path.
 */
#include "link/port_failure.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/cp1251.h"

namespace kvelt {

namespace {

// A group without an entry in the group database is given by its number.
std::string groupName(gid_t group) {
    if (const struct group* entry = ::getgrgid(group)) return entry->gr_name;
    return std::to_string(group);
}

// The effective user is the one whose rights an open is checked against. The last resort is the
// literal "$USER", which a shell expands when the operator pastes the usermod command from the
// message.
std::string userName() {
    if (const struct passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return "$USER";
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

PortFailure diagnoseDeviceFailure(const DeviceTree& tree, const std::string& device, int error) {
    PortFailure failure;
    failure.device = device;
    failure.systemError = std::strerror(error);
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            failure.cause = PortFailureCause::Missing;
            failure.present = listSerialDeviceNodes(tree);
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            failure.cause = PortFailureCause::Permission;
            // If the device's status cannot be read, group stays empty and portFailureText leaves
            // out the usermod advice.
            if (auto status = tree.status(device)) failure.group = groupName(status->group);
            failure.user = userName();
            break;
        case EBUSY:
        // A non-blocking flock reports a lock held elsewhere with EWOULDBLOCK, so a refused lock
        // counts as busy just like a refused open.
        case EWOULDBLOCK:
            failure.cause = PortFailureCause::Busy;
            failure.holder = findDeviceHolder(tree, device);
            break;
        case ENOTTY:
        case EISDIR:
        case EINVAL:
            failure.cause = PortFailureCause::NotSerial;
            break;
        default: failure.cause = PortFailureCause::Other; break;
    }
    return failure;
}

namespace {

// Must name the same errors as the Busy cases of diagnoseDeviceFailure, since the memory's short
// cut answers with that cause without going through the switch.
bool busyError(int error) { return error == EBUSY || error == EWOULDBLOCK; }

}  // namespace

PortFailure PortFailureMemory::diagnose(const DeviceTree& tree, const std::string& device, int error) {
    // The full diagnosis runs for an error that is not busy and for the first busy failure of a
    // device; a repeat on the remembered device skips the search.
    if (!busyError(error) || busyDevice_ != device) {
        PortFailure failure = diagnoseDeviceFailure(tree, device, error);
        if (busyError(error)) {
            busyDevice_ = device;
            // A search that found nobody is remembered too, so an empty holder is not looked for
            // again. A different busy device replaces the remembered one.
            holder_ = failure.holder;
        }
        return failure;
    }
    PortFailure failure;
    failure.device = device;
    // The error text is taken from this failure; the holder alone comes from memory.
    failure.systemError = std::strerror(error);
    failure.cause = PortFailureCause::Busy;
    failure.holder = holder_;
    return failure;
}

PortFailure networkFailure(PortFailureCause cause, const std::string& device, std::string systemError) {
    PortFailure failure;
    failure.cause = cause;
    failure.device = device;
    failure.systemError = std::move(systemError);
    return failure;
}

// The text is put together in UTF-8 and converted once at the end, so the device, group and
// process names pass through the same conversion as the wording.
std::string portFailureText(const PortFailure& failure) {
    const std::string& device = failure.device;
    const std::string why = " (" + failure.systemError + ")";
    std::string text;
    switch (failure.cause) {
        case PortFailureCause::None: return {};
        case PortFailureCause::Missing:
            text = "Нет устройства " + device + why + "; " +
                   (failure.present.empty() ? std::string("последовательных устройств не найдено")
                                            : "есть: " + joined(failure.present));
            break;
        case PortFailureCause::Permission:
            text = "Нет прав на " + device + why;
            if (!failure.group.empty())
                text += "; устройство принадлежит группе " + failure.group +
                        ", добавьте пользователя в неё: sudo usermod -aG " + failure.group + " " +
                        failure.user + " (и войдите в систему заново)";
            break;
        case PortFailureCause::Busy:
            text = device + " занят другой программой";
            // A known holder takes the place of the system's error text, for example PID 1234
            // (minicom); without one the error text is shown.
            text += failure.holder ? ": PID " + std::to_string(failure.holder->pid) + " (" + failure.holder->name + ")"
                                   : why;
            break;
        case PortFailureCause::NotSerial: text = device + " не последовательный порт" + why; break;
        case PortFailureCause::Refused: text = "Сервер " + device + " отклонил соединение" + why; break;
        case PortFailureCause::Unreachable: text = "Сервер " + device + " недоступен" + why; break;
        case PortFailureCause::TimedOut: text = "Сервер " + device + " не ответил вовремя" + why; break;
        case PortFailureCause::Other: text = "Ошибка открытия " + device + why; break;
    }
    return utf8ToCp1251(text);
}

}  // namespace kvelt
