// System description; see system-info.h.
#include "platform/system-info.h"

#include <cerrno>
#include <cstring>

#include <sys/utsname.h>

namespace hlv::platform {

bool KernelDescription(std::string& text, std::string& error) {
    utsname u{};
    if (::uname(&u) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // `text` is built from uname's sysname, release, version and machine. On failure `text` is
    // left untouched and `error` gets the errno text.
    text = std::string(u.sysname) + " " + u.release + " " + u.version + " (" + u.machine + ")";
    return true;
}

} // namespace hlv::platform
