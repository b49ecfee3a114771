// What the program reports about the system it runs on.
#pragma once

#include <string>

namespace hlv::platform {

// "Linux 6.1.0-18-amd64 #1 SMP ... (x86_64)": the kernel's name, release, version and machine.
// False with the system's reason when it cannot be read.
bool KernelDescription(std::string& text, std::string& error);

} // namespace hlv::platform
